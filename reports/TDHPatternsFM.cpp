/*
 * Shows the stored document templates in a grid and lets the user add, rename, delete, filter,
 * edit, export, import or choose one. The data set comes from Datamod and is opened at the first
 * showing, so its filter, index and open state are shared with whoever else uses it. m_state tells
 * whether the name panel is in use, and UpdateActions derives from it, from the rows and from the
 * user's rights what is enabled. The global ProtocolMode decides what choosing a row does and
 * whether done() closes the data set, so it has to be set before the dialog runs.
 */
#include "reports/TDHPatternsFM.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/WaitCursor.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/ProtocolRoutines.h"
#include "reports/TfmEHealth.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using platform::db::ClientDataSet;
using platform::db::Error;
namespace ui = platform::ui;
using namespace reports;

TDHPatternsFM *DHPatternsFM = nullptr;

namespace {
const QString kProfessionName = QStringLiteral("PROFESSION_NAME");
// Joins the error kind and its text with a carriage return; an exception of another type gets the
// heading Exception and its what() text.
QString errorLines(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const Error *>(&e))
        return db->kindName() + QLatin1Char('\r') + db->message();
    return QStringLiteral("Exception\r") + QString::fromLocal8Bit(e.what());
}
} // namespace

TDHPatternsFM::TDHPatternsFM(QWidget *owner, TfmEHealth *editor) : QDialog(owner), m_editor(editor)
{
    setObjectName(QStringLiteral("DHPatternsFM"));
    setWindowTitle(QStringLiteral("Шаблоны документов"));
    setMinimumSize(350, 300);
    // Without Datamod the pointer stays null, which openTemplates and the row commands test for
    // before they use it.
    m_templates = Datamod ? Datamod->dataSet(QStringLiteral("FcdsDHPaterns")) : nullptr;

    auto *layout = new QVBoxLayout(this);
    auto *tools = new QToolBar(this);
    layout->addWidget(tools);
    const auto command = [&](const char *name, const QString &text, std::function<void()> run,
                             const QKeySequence &keys = {}) {
        auto *a = new QAction(text, this);
        // action() finds a command by this name, so a name changed here alone makes the lookups in
        // UpdateActions return null.
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, [run] { run(); });
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            // The action is also added to the dialog itself, so its keys work wherever in this
            // window the focus is.
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a);
        }
        tools->addAction(a);
        return a;
    };
    command("acAdd", QStringLiteral("Добавить"), [this] { AddClick(); }, QKeySequence(Qt::CTRL | Qt::Key_A));
    command("acEdit", QStringLiteral("Изменить"), [this] { RenameClick(); }, QKeySequence(Qt::CTRL | Qt::Key_E));
    command("acDel", QStringLiteral("Удалить"), [this] { DeleteClick(); }, QKeySequence(Qt::CTRL | Qt::Key_D));
    command("acEditPattern", QStringLiteral("Редактирование шаблона"), [this] { EditTemplateClick(); });
    m_specialityMenu = new QMenu(this);
    m_specialityMenu->setObjectName(QStringLiteral("pmSpeciality"));
    QAction *filter = command("acFilter", QStringLiteral("Фильтр по специальности"), [this] {
        m_specialityMenu->popup(QCursor::pos());
    });
    filter->setMenu(m_specialityMenu);
    cbFilter = new QCheckBox(this);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->setToolTip(QStringLiteral("Фильтр не задан"));
    // clicked is sent for the user's clicks and not for setChecked, so FilterBySpeciality can tick
    // the box without running FilterCheckClick.
    connect(cbFilter, &QCheckBox::clicked, this, [this](bool on) { FilterCheckClick(on); });
    tools->addWidget(cbFilter);
    auto *exportMenu = new QMenu(this);
    exportMenu->addSection(QStringLiteral("Экспортировать:"));
    auto *one = exportMenu->addAction(QStringLiteral("Выбранный шаблон"), this, [this] { ExportClick(false); });
    one->setObjectName(QStringLiteral("miExportOne"));
    auto *all = exportMenu->addAction(QStringLiteral("Все шаблоны"), this, [this] { ExportClick(true); });
    all->setObjectName(QStringLiteral("miExportAll"));
    QAction *exp = command("acExport", QStringLiteral("Экспорт"), [exportMenu] { exportMenu->popup(QCursor::pos()); });
    exp->setMenu(exportMenu);
    command("acImport", QStringLiteral("Импорт"), [this] { ImportClick(); });
    command("acExit", QStringLiteral("Выход"), [this] { ExitClick(); }, QKeySequence(Qt::CTRL | Qt::Key_X));

    dbgDHPatterns = new ui::DataGrid(this);
    dbgDHPatterns->setObjectName(QStringLiteral("dbgDHPatterns"));
    dbgDHPatterns->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDHPatterns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDHPatterns->installEventFilter(this);
    connect(dbgDHPatterns, &QAbstractItemView::doubleClicked, this, [this] { RowChosen(); });
    layout->addWidget(dbgDHPatterns, 1);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("laFooter"));
    layout->addWidget(m_footer);

    pnInput = new QWidget(this);
    pnInput->setObjectName(QStringLiteral("pnInput"));
    auto *panel = new QHBoxLayout(pnInput);
    panel->addWidget(new QLabel(QStringLiteral("Название"), pnInput));
    edName = new QLineEdit(pnInput);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(70);
    panel->addWidget(edName, 2);
    panel->addWidget(new QLabel(QStringLiteral("Специальность врача"), pnInput));
    edCode = new QLineEdit(pnInput);
    edCode->setObjectName(QStringLiteral("edCode"));
    // Digits or an empty field are all that can be typed, so toInt can fail only on an empty text
    // or on a number too large for int, and gives 0 then.
    edCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edCode));
    edCode->installEventFilter(this);
    panel->addWidget(edCode);
    laSpeciality = new QLabel(pnInput);
    laSpeciality->setObjectName(QStringLiteral("laSpeciality"));
    panel->addWidget(laSpeciality, 1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), pnInput);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отменить"), pnInput);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // QDialog makes its push buttons auto-default; with that left on, Enter in a field of the
    // panel could press one of them.
    btnSave->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    panel->addWidget(btnSave);
    panel->addWidget(btnCancel);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(edName, &QLineEdit::returnPressed, edCode, [this] { edCode->setFocus(); });
    // Sent on Enter and when the field loses the focus. hidePanel sets the state to Browsing
    // before it hides the panel, so closing the panel raises no message about the code.
    connect(edCode, &QLineEdit::editingFinished, this, [this] {
        if (m_state != State::Browsing && !edCode->text().isEmpty() && !checkCode(false))
            edCode->setFocus();
    });
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    layout->addWidget(pnInput);
    pnInput->hide();
}

TDHPatternsFM::~TDHPatternsFM()
{
    // The global may point at another dialog by now; it is cleared only while it still points at
    // this one.
    if (DHPatternsFM == this)
        DHPatternsFM = nullptr;
}

QAction *TDHPatternsFM::action(const QString &name) const { return findChild<QAction *>(name); }

QString TDHPatternsFM::FooterText() const { return m_footer->text(); }

void TDHPatternsFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can come more than once for the same dialog; the flag keeps a later one from
    // reloading the list and losing the current row.
    if (!m_opened) {
        m_opened = true;
        openTemplates();
    }
}

void TDHPatternsFM::openTemplates()
{
    if (!m_templates || !Datamod)
        return;
    try {
        ClientDataSet *professions = Datamod->dataSet(QStringLiteral("cdsProfession"));
        // Opened before the templates, because the lookup column and the speciality menu take
        // their names from this set.
        if (professions && !professions->Active())
            professions->Open();
        m_templates->Close();
        // The field is added while the set is closed, and only when it is not there yet, since an
        // earlier dialog may have added it to the same set.
        if (!m_templates->FindField(kProfessionName) && professions)
            m_templates->AddLookupField(kProfessionName, platform::db::FieldType::String, 30,
                                        QStringLiteral("KOD_PROFESSION"), professions, QStringLiteral("F_KOD"),
                                        QStringLiteral("F_NAME"));
        m_templates->SetFiltered(false);
        m_templates->Open();
        // The index is created once and found again at later openings; it sorts the grid by
        // template name.
        if (!m_templates->IndexExists(QStringLiteral("TEZ_PAT_IND")))
            m_templates->AddIndex(QStringLiteral("TEZ_PAT_IND"), QStringLiteral("DISPLAY_NAME"));
        m_templates->SetIndexName(QStringLiteral("TEZ_PAT_IND"));
    } catch (const std::exception &e) {
        ui::error(errorLines(e));
        return;
    }
    buildSpecialityMenu();
    dbgDHPatterns->setDataSet(m_templates);
    dbgDHPatterns->gridModel()->setColumns({{QStringLiteral("DISPLAY_NAME"), QStringLiteral("Название"), 235},
                                            {kProfessionName, QStringLiteral("Врач"), 169}});
    m_templates->First();
    dbgDHPatterns->setFocus();
    UpdateActions();
}

// Offers only the specialities that occur in the templates, each code once, and needs the template
// set open.
void TDHPatternsFM::buildSpecialityMenu()
{
    m_specialities.clear();
    m_specialityMenu->clear();
    ClientDataSet clone;
    // The walk runs on a clone, so the current row of the grid does not move.
    clone.CloneCursor(*m_templates, true);
    for (clone.First(); !clone.Eof(); clone.Next()) {
        const int code = clone.FieldByName(QStringLiteral("KOD_PROFESSION")).AsInteger();
        // Codes of 0 or less mean no speciality; ImportFile stores 0 for a template whose file row
        // has none.
        if (code <= 0 || std::any_of(m_specialities.begin(), m_specialities.end(),
                                     [code](const auto &s) { return s.second == code; }))
            continue;
        QString name;
        if (ClientDataSet *professions = Datamod->dataSet(QStringLiteral("cdsProfession")))
            if (professions->Locate(QStringLiteral("F_KOD"), code))
                name = professions->FieldByName(QStringLiteral("F_NAME")).AsString();
        // The name comes first in the pair, so the sort below goes by name and then by code. A
        // code without an entry in the reference list keeps an empty name and moves to the front.
        m_specialities.append({name, code});
    }
    std::sort(m_specialities.begin(), m_specialities.end());
    for (const auto &s : m_specialities) {
        QAction *a = m_specialityMenu->addAction(s.first);
        a->setData(s.second);
        // Copies for the lambda, which runs long after the loop variable is gone.
        const int code = s.second;
        const QString name = s.first;
        connect(a, &QAction::triggered, this, [this, code, name] { FilterBySpeciality(code, name); });
    }
}

void TDHPatternsFM::UpdateActions()
{
    // ImportFile switches this off while it adds rows; its scope guard switches it on again and
    // updates once at the end.
    if (!m_enabling)
        return;
    const bool browsing = m_state == State::Browsing;
    const bool open = m_templates && m_templates->Active();
    const bool rows = open && !m_templates->IsEmpty();
    const bool edit = CurrentUser.TEZAURUS_EDIT;
    action(QStringLiteral("acAdd"))->setEnabled(browsing && edit && open);
    action(QStringLiteral("acDel"))->setEnabled(browsing && edit && rows);
    action(QStringLiteral("acEdit"))->setEnabled(browsing && edit && rows);
    action(QStringLiteral("acEditPattern"))->setEnabled(browsing && rows);
    btnCancel->setEnabled(!browsing);
    btnSave->setEnabled(!browsing && edit && !edName->text().trimmed().isEmpty());
    // One speciality or none gives no choice, so the menu needs at least two.
    action(QStringLiteral("acFilter"))->setEnabled(browsing && m_specialities.size() > 1);
    // The box becomes available once a speciality from the menu has put a filter text into the
    // data set.
    cbFilter->setEnabled(browsing && open && !m_templates->Filter().isEmpty());
    // isHidden asks whether the panel itself was hidden, so the answer also holds while the dialog
    // is not yet on the screen.
    action(QStringLiteral("acExport"))->setEnabled(pnInput->isHidden() && rows);
    action(QStringLiteral("acImport"))->setEnabled(pnInput->isHidden() && open);
    // Locked while the panel is open, since saving a renamed template writes to the current row
    // and that row must not change meanwhile.
    dbgDHPatterns->setEnabled(browsing);
}

// ---- adding, renaming, deleting ---------------------------------------------------

void TDHPatternsFM::AddClick()
{
    if (!action(QStringLiteral("acAdd"))->isEnabled())
        return;
    // No row is appended yet; SaveClick does that, so leaving the panel needs no clean-up of a
    // half-filled template.
    m_state = State::Adding;
    edName->clear();
    edCode->clear();
    laSpeciality->clear();
    pnInput->show();
    edName->setFocus();
    UpdateActions();
}

void TDHPatternsFM::RenameClick()
{
    if (!action(QStringLiteral("acEdit"))->isEnabled())
        return;
    m_state = State::Renaming;
    edName->setText(m_templates->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
    const auto &code = m_templates->FieldByName(QStringLiteral("KOD_PROFESSION"));
    edCode->setText(code.IsNull() ? QString() : QString::number(code.AsInteger()));
    // A stored code that the reference list no longer has is dropped from the field without a
    // message; saving then writes an empty speciality.
    if (!edCode->text().isEmpty() && !checkCode(true)) {
        edCode->clear();
        laSpeciality->clear();
    }
    pnInput->show();
    edName->setFocus();
    UpdateActions();
}

bool TDHPatternsFM::checkCode(bool quiet)
{
    // Cleared first, so the name of an earlier code never stands beside one that was not found.
    laSpeciality->clear();
    // The speciality is optional, so an empty field passes.
    if (edCode->text().trimmed().isEmpty())
        return true;
    ClientDataSet *professions = Datamod ? Datamod->dataSet(QStringLiteral("cdsProfession")) : nullptr;
    if (professions && professions->Active() && professions->Locate(QStringLiteral("F_KOD"), edCode->text().toInt())) {
        laSpeciality->setText(professions->FieldByName(QStringLiteral("F_NAME")).AsString());
        return true;
    }
    if (!quiet)
        ui::error(QStringLiteral("Такой специальности код отсутствует в справочнике"));
    return false;
}

void TDHPatternsFM::PickSpeciality()
{
    if (m_state == State::Browsing || !CurrentUser.TEZAURUS_EDIT)
        return;
    // When the user picks nothing, both fields keep what they had; the focus goes to the save
    // button either way.
    if (const auto picked = registry().Pick(QStringLiteral("PROFESSION"), this)) {
        edCode->setText(picked->code);
        laSpeciality->setText(picked->name);
    }
    btnSave->setFocus();
}

void TDHPatternsFM::hidePanel()
{
    // Set before the panel is hidden, because the code field checks its text on losing the focus
    // unless the state is Browsing.
    m_state = State::Browsing;
    edName->clear();
    edCode->clear();
    laSpeciality->clear();
    pnInput->hide();
    // A disabled widget cannot take the focus, so the grid is enabled here and not left to
    // UpdateActions at the end.
    dbgDHPatterns->setEnabled(true);
    dbgDHPatterns->setFocus();
    UpdateActions();
}

bool TDHPatternsFM::SaveClick()
{
    if (m_state == State::Browsing || !CurrentUser.TEZAURUS_EDIT || edName->text().trimmed().isEmpty())
        return false;
    // Checked again at saving, since the check in the field itself only returns the focus and does
    // not stop a save.
    if (!edCode->text().trimmed().isEmpty()) {
        ClientDataSet *professions = Datamod->dataSet(QStringLiteral("cdsProfession"));
        if (!professions || !professions->Locate(QStringLiteral("F_KOD"), edCode->text().toInt())) {
            ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
            edCode->setFocus();
            return false;
        }
        laSpeciality->setText(professions->FieldByName(QStringLiteral("F_NAME")).AsString());
    }
    const bool adding = m_state == State::Adding;
    // The row changes run inside the guarded call, so an error in one of them is reported there.
    // On false the panel stays open with the typed text for another try.
    const bool ok = ui::kit::applyGuarded(*m_templates, QStringLiteral("Ошибка при сохранении шаблона"), [&] {
        if (adding) {
            auto *gen = Datamod->storedProc(QStringLiteral("FspID_DHPaterns"));
            // The procedure supplies the new key, so it runs before the row is appended; if it
            // fails, no empty row has been added.
            gen->ExecProc();
            m_templates->Append();
            m_templates->FieldByName(QStringLiteral("ID_DH_PATTERNS")).SetValue(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
        } else {
            m_templates->Edit();
        }
        m_templates->FieldByName(QStringLiteral("DISPLAY_NAME")).SetValue(edName->text());
        auto &code = m_templates->FieldByName(QStringLiteral("KOD_PROFESSION"));
        // An empty field is stored as null and not as 0; the speciality menu leaves out both.
        if (edCode->text().trimmed().isEmpty())
            code.Clear();
        else
            code.SetValue(edCode->text().toInt());
        m_templates->Post();
    });
    if (!ok)
        return false;
    hidePanel();
    return true;
}

void TDHPatternsFM::CancelClick()
{
    // Adding and renaming do not touch the data set before saving, so this matters only when a row
    // is still being edited.
    if (m_templates && m_templates->Active())
        m_templates->Cancel();
    hidePanel();
}

void TDHPatternsFM::DeleteClick()
{
    if (!action(QStringLiteral("acDel"))->isEnabled())
        return;
    if (!ui::confirm(QStringLiteral("Вы действительно хотите удалить шаблон?"), ui::kConfirmCaption, ui::MessageButton::No))
        return;
    ui::kit::applyGuarded(*m_templates, QStringLiteral("Ошибка при удалении шаблона"), [this] { m_templates->Delete(); });
    // Deleting the last row has to switch off the commands that need a current row.
    UpdateActions();
}

// ---- filter -----------------------------------------------------------------------

void TDHPatternsFM::FilterBySpeciality(int code, const QString &name)
{
    // Code 12 gives the filter KOD_PROFESSION = 12. The text stays in the data set when the filter
    // is switched off, which lets the check box turn it on again.
    m_templates->SetFilter(QStringLiteral("KOD_PROFESSION = ") + QString::number(code));
    m_templates->SetFiltered(true);
    // Kept for FilterCheckClick, which shows the name again in the footer when the filter is
    // switched back on.
    m_filterName = name;
    cbFilter->setChecked(true);
    cbFilter->setToolTip(QStringLiteral("Отключить фильтр"));
    m_footer->setText(name);
    UpdateActions();
}

void TDHPatternsFM::FilterCheckClick(bool on)
{
    m_templates->SetFiltered(on);
    m_footer->setText(on ? m_filterName : QString());
    cbFilter->setToolTip(on ? QStringLiteral("Отключить фильтр") : QStringLiteral("Включить фильтр"));
    UpdateActions();
}

// ---- the editor and the choosing modes --------------------------------------------

void TDHPatternsFM::EditTemplateClick()
{
    if (!m_templates || !m_templates->Active() || m_templates->IsEmpty())
        return;
    // ProtocolMode is global and the editor runs in a mode of its own. It is put back afterwards
    // because RowChosen and done() still depend on the mode this list was opened in.
    const int listMode = ProtocolMode;
    // Remembered because closing and reopening the set loses the current row.
    const int id = m_templates->FieldByName(QStringLiteral("ID_DH_PATTERNS")).AsInteger();
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors are stacked, so each may be removed only once; a second restore would
        // take away a cursor set by someone else. The flag lets both calls below use the same
        // lambda.
        bool cursorBack = false;
        const auto resetCursor = [&cursorBack] {
            if (!cursorBack) {
                cursorBack = true;
                QGuiApplication::restoreOverrideCursor();
            }
        };
        links::ProtocolEditorCall call;
        call.mode = ProtocolTemplate;
        TfmEHealth editor(call, this);
        // Fires once the event loop inside exec() runs, so the wait cursor covers the building of
        // the editor. With the editor as context the call is dropped if the editor is destroyed
        // first.
        QTimer::singleShot(0, &editor, resetCursor);
        editor.exec();
        // Takes the cursor back if exec() returned before the timer fired; otherwise it does
        // nothing.
        resetCursor();
    }
    ProtocolMode = listMode;
    try {
        // Reopened to show what the editor has stored, then placed on the same template again.
        m_templates->Close();
        m_templates->Open();
        m_templates->Locate(QStringLiteral("ID_DH_PATTERNS"), id);
    } catch (const std::exception &e) {
        ui::error(errorLines(e));
    }
    UpdateActions();
}

void TDHPatternsFM::storeEditorWorkbook()
{
    // The editor passed to the constructor goes before the global one; with neither there is
    // nothing to store and the list stays open.
    TfmEHealth *editor = m_editor ? m_editor : fmEHealth;
    if (!editor || !m_templates || m_templates->IsEmpty())
        return;
    const int id = m_templates->FieldByName(QStringLiteral("ID_DH_PATTERNS")).AsInteger();
    const QByteArray block = editor->book().WriteToBlob();
    try {
        StoreTemplateBlock(Datamod->SQLConnection1, id, block,
                           m_templates->FieldByName(QStringLiteral("PATTERN_BLOB")).OldValue());
    } catch (const platform::db::Error &failure) {
        // The list stays open on what is stored now; the editor keeps its text.
        ui::error(platform::db::errorText(QString(), failure, {QString(), QStringLiteral("  ")}));
        try {
            // The reload also renews the old value of PATTERN_BLOB, which the next attempt hands
            // to StoreTemplateBlock along with the new block.
            m_templates->Close();
            m_templates->Open();
            m_templates->Locate(QStringLiteral("ID_DH_PATTERNS"), id);
        } catch (const std::exception &e) {
            ui::error(errorLines(e));
        }
        return;
    }
    // Set before done(), which reads ProtocolMode to decide whether the data set is closed.
    ProtocolMode = ProtocolVisit;
    done(QDialog::Accepted);
}

void TDHPatternsFM::RowChosen()
{
    // A row can be chosen only while browsing, so a double click or Enter during adding or
    // renaming has no effect.
    if (!m_templates || !m_templates->Active() || m_templates->IsEmpty() || m_state != State::Browsing)
        return;
    switch (ProtocolMode) {
    case ProtocolTemplate:
        EditTemplateClick();
        break;
    case ProtocolStoreTemplate:
        storeEditorWorkbook();
        break;
    case ProtocolChooseTemplate:
        // In this mode done() leaves the data set open, so the caller can still read the chosen
        // template from it.
        done(QDialog::Accepted);
        break;
    default:
        break;
    }
}

void TDHPatternsFM::ExitClick() { done(QDialog::Accepted); }

// Common exit of the dialog: QDialog's accept and reject end here too, so the clean-up runs
// whichever way it is closed.
void TDHPatternsFM::done(int result)
{
    // In the modes below ProtocolChooseTemplate a row being edited is dropped and the set closed;
    // from that mode on it stays open.
    if (m_templates && ProtocolMode < ProtocolChooseTemplate) {
        m_templates->Cancel();
        m_templates->Close();
    }
    // The set is shared, so a filter left on would hide templates from its next user.
    if (m_templates && m_templates->Active())
        m_templates->SetFiltered(false);
    // Reset after the test above has used it; the next opening of the list has to set its mode
    // again.
    ProtocolMode = ProtocolVisit;
    QDialog::done(result);
}

void TDHPatternsFM::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // With the panel open Escape only leaves the panel; a second Escape closes the dialog.
        if (m_state != State::Browsing)
            CancelClick();
        else
            done(QDialog::Rejected);
        return;
    }
    // Handled here while browsing so that it chooses a row and does not go on to QDialog, where
    // Enter looks for a default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_state == State::Browsing) {
        RowChosen();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TDHPatternsFM::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The grid would see Enter before the dialog does, so it is caught here; returning true
        // keeps keyPressEvent from choosing the row a second time.
        if (watched == dbgDHPatterns && enter) {
            RowChosen();
            return true;
        }
        // Moving the focus makes the code field check its text, so a wrong code brings the focus
        // back instead of leaving it on the save button.
        if (watched == edCode && enter && btnSave->isEnabled()) {
            btnSave->setFocus();
            return true;
        }
        if (watched == edCode && key->key() == Qt::Key_F3) {
            PickSpeciality();
            return true;
        }
    }
    if (watched == edCode && event->type() == QEvent::MouseButtonDblClick) {
        PickSpeciality();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- template files ----------------------------------------------------------------

QString TDHPatternsFM::ExportClick(bool all)
{
    if (!m_templates || !m_templates->Active() || m_templates->IsEmpty())
        return {};
    const QString folder = PatternsFolder();
    QString path = QDir(folder).filePath(kAllTemplatesFile);
    const QString name = m_templates->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
    // Reports the error and returns an empty path, which tells the caller that nothing was
    // exported.
    const auto fail = [&](const QString &file, const QString &why) {
        ui::error(QStringLiteral("Ошибка при создании файла ") + file + QStringLiteral(":\r\r") + why,
                  ui::kit::applicationTitle());
        return QString();
    };
    if (!all) {
        // A template name that gives no usable file name ends the export before a folder or a file
        // is created.
        const auto one = TemplateFilePath(folder, name);
        if (!one)
            return fail(name + QStringLiteral(".bin"),
                        errorKindName(platform::db::ErrorKind::File)
                            + QStringLiteral("\rНедопустимое имя файла"));
        path = *one;
    }
    try {
        // Lives inside the try block, so the wait cursor is gone before a success or error message
        // appears.
        ui::kit::WaitCursor wait;
        if (!QDir().mkpath(folder))
            throw Error(platform::db::ErrorKind::File, QStringLiteral("Не удалось создать папку ") + folder);
        QVector<TemplateRow> rows;
        const auto rowOf = [](ClientDataSet &ds) {
            TemplateRow r;
            r.id = ds.FieldByName(QStringLiteral("ID_DH_PATTERNS")).Value();
            r.name = ds.FieldByName(QStringLiteral("DISPLAY_NAME")).Value();
            r.kodPattern = ds.FieldByName(QStringLiteral("KOD_PATTERN")).Value();
            r.speciality = ds.FieldByName(QStringLiteral("KOD_PROFESSION")).Value();
            // A null block leaves the bytes empty, and ImportFile skips empty ones, so a template
            // without contents is not given an empty block.
            if (!ds.FieldByName(QStringLiteral("PATTERN_BLOB")).IsNull())
                r.blob = ds.FieldByName(QStringLiteral("PATTERN_BLOB")).AsBytes();
            return r;
        };
        if (all) {
            ClientDataSet clone;
            // The clone drops the filter and the index, so all templates go into the file even
            // while the grid shows one speciality, and the grid keeps its row.
            clone.CloneCursor(*m_templates, true);
            clone.SetFiltered(false);
            clone.SetIndexName(QString());
            for (clone.First(); !clone.Eof(); clone.Next())
                rows.append(rowOf(clone));
        } else {
            rows.append(rowOf(*m_templates));
        }
        WriteTemplateFile(path, rows);
    } catch (const std::exception &e) {
        return fail(path, errorLines(e));
    }
    ui::information(QStringLiteral("Успешное завершение экспорта шаблонов документов, файл :\r\r") + path,
                    ui::kit::applicationTitle());
    return path;
}

void TDHPatternsFM::ImportClick()
{
    // Starts in the program folder as long as the folder for exported templates does not exist.
    const QString folder = QDir(PatternsFolder()).exists() ? PatternsFolder() : ProgramFolder();
    const auto path = ui::openFile(QStringLiteral("Импорт"), folder, QStringLiteral("Файлы *.BIN|*.bin"));
    if (path)
        ImportFile(*path);
}

bool TDHPatternsFM::ImportFile(const QString &path)
{
    if (!m_templates || !m_templates->Active())
        return false;
    m_enabling = false;
    // Runs on every way out, after a failure too; otherwise the commands would stay as they were
    // before the import.
    auto restore = qScopeGuard([this] {
        m_enabling = true;
        UpdateActions();
    });
    try {
        // The whole file is read before the transaction begins, so an unreadable one changes no
        // template.
        const QVector<TemplateRow> rows = ReadTemplateFile(path);
        // One transaction for the whole file: a failure leaves the templates as they were.
        const auto failure = platform::db::runGuarded(Datamod->SQLConnection1, [&] {
            auto *gen = Datamod->storedProc(QStringLiteral("FspID_DHPaterns"));
            for (const TemplateRow &r : rows) {
                // Each row gets a new key and the id from the file is not used, so importing a
                // file twice adds its templates twice.
                gen->ExecProc();
                m_templates->Append();
                m_templates->FieldByName(QStringLiteral("ID_DH_PATTERNS"))
                    .SetValue(gen->ParamByName(QStringLiteral("F_ID")).AsInteger());
                m_templates->FieldByName(QStringLiteral("DISPLAY_NAME")).SetValue(r.name);
                const QString code = r.speciality.toString().trimmed();
                bool number = true;
                // An empty code gives 0 and 12 gives 12; a text such as 12a throws and ends the
                // import of the whole file.
                const int speciality = code.isEmpty() ? 0 : code.toInt(&number);
                if (!number)
                    throw Error(platform::db::ErrorKind::Conversion,
                                QStringLiteral("'") + code + QStringLiteral("' is not a valid integer value"));
                m_templates->FieldByName(QStringLiteral("KOD_PROFESSION")).SetValue(speciality);
                if (!r.blob.isEmpty())
                    m_templates->FieldByName(QStringLiteral("PATTERN_BLOB")).SetValue(r.blob);
                m_templates->Post();
            }
            // Rows posted so far are pending changes of the data set; this sends them to the
            // database while the transaction is still open.
            platform::db::applyChangesOrThrow(*m_templates);
        });
        if (failure) {
            // The transaction covers the database but not the rows already added to the data set,
            // so these are taken out as well. The error is then thrown on to the handler below,
            // which shows it.
            platform::db::dropPendingRow(*m_templates);
            m_templates->CancelUpdates();
            throw *failure;
        }
    } catch (const std::exception &e) {
        // Also reached when reading the file fails, before a row was added, so the state is tested
        // before a row is cancelled.
        if (m_templates->State() != platform::db::DataSetState::Browse)
            m_templates->Cancel();
        m_templates->CancelUpdates();
        ui::error(QStringLiteral("Ошибка при импорте из файла ") + path + QStringLiteral(" :\r\r") + errorLines(e),
                  ui::kit::applicationTitle());
        return false;
    }
    return true;
}
