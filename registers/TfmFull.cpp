/*
 * Shows a large DBF list in a modal window, lets the user search it by name or policy, and
 * registers a found person as a patient. One window class serves both lists; its two subclasses
 * supply only the kind and the file path. The file is opened on first show, and the grid model
 * keeps record numbers and reads cells from the table on demand. A search fills cdsF and switches
 * the model to it, with FoundCount telling which view is active and which actions are enabled. The
 * table may be borrowed from the main window, so closing the window detaches the model and closes
 * the table.
 */
#include "registers/TfmFull.h"

#include "core/FullListFile.h"
#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/Capitals.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "registers/FullListRegistration.h"
#include "registers/FullListRoutines.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using platform::dbf::DbfTable;
using namespace registers;

namespace {

const QString kMessageCaption = QStringLiteral("Сообщение");

void errorBox(const QString &text)
{
    platform::ui::messages().show(
        platform::ui::Message{kMessageCaption, text, platform::ui::MessageIcon::Error});
}

} // namespace

namespace registers {

// The grid's rows: the whole list (the visible records of the table) or the
// found persons, under the window's columns.
class FullListModel : public QAbstractTableModel
{
public:
    // Ties a heading to the DBF field name that value() looks up, so columns may be reordered here
    // without touching the reading code.
    struct Column
    {
        QString title;
        QString field;
    };

    FullListModel(FullListKind kind, QObject *parent) : QAbstractTableModel(parent), m_kind(kind)
    {
        if (kind == FullListKind::Insured)
            m_columns = {{QStringLiteral("Фамилия"), QStringLiteral("FIRSTNAME")},
                         {QStringLiteral("Имя"), QStringLiteral("NAME")},
                         {QStringLiteral("Отчество"), QStringLiteral("SECNAME")},
                         {QStringLiteral("Дата рождения"), QStringLiteral("DATEBDAY")},
                         {QStringLiteral("Серия полиса"), QStringLiteral("SPOLICY")},
                         {QStringLiteral("Номер полиса"), QStringLiteral("NPOLICY")},
                         {QStringLiteral("Вид полиса"), QStringLiteral("VPOLIC")},
                         {QStringLiteral("Дата выдачи полиса"), QStringLiteral("DPOLICY")},
                         {QStringLiteral("Дата окончания полиса"), QStringLiteral("ENDPOLICY")},
                         {QStringLiteral("Код СМО"), QStringLiteral("CMOCOD")},
                         {QStringLiteral("Прикреп- ление ЛПУ"), QStringLiteral("SPOLREF")}};
        else
            m_columns = {{QStringLiteral("Фамилия"), QStringLiteral("FM")},
                         {QStringLiteral("Имя"), QStringLiteral("IM")},
                         {QStringLiteral("Отчество"), QStringLiteral("OT")},
                         {QStringLiteral("Серия полиса"), QStringLiteral("SER_SP")},
                         {QStringLiteral("Номер полиса"), QStringLiteral("NUM_SP")},
                         {QStringLiteral("СНИЛС"), QStringLiteral("NPSU")},
                         {QStringLiteral("Льгота"), QStringLiteral("LGOTA")},
                         {QStringLiteral("Адрес"), QStringLiteral("ADRES_PROG")}};
    }

    // The table's visible records, read once per opening (throws DbfError).
    void loadTable(DbfTable *table)
    {
        beginResetModel();
        m_table = table;
        m_records.clear();
        m_found = nullptr;
        if (table && table->isOpen()) {
            try {
                for (table->first(); !table->eof(); table->next())
                    m_records.append(table->recNo());
            } catch (...) {
                // The model is left empty and its reset is finished before rethrowing; a reset
                // without its end would leave the attached view inconsistent.
                m_table = nullptr;
                m_records.clear();
                endResetModel();
                throw;
            }
            table->first();
        }
        endResetModel();
    }
    void showTable()
    {
        beginResetModel();
        m_found = nullptr;
        endResetModel();
    }
    // Keeps the pointer and copies nothing, so the vector must outlive its use here. A later
    // change to its contents needs another reset, or the view would go on with the old row count.
    void showFound(const QVector<FoundRow> *rows)
    {
        beginResetModel();
        m_found = rows;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table has no child rows; Qt asks with a valid parent when it looks for them.
        if (parent.isValid())
            return 0;
        if (m_found)
            return m_found->size();
        // A table closed elsewhere counts as empty even though the record numbers are still held.
        return m_table && m_table->isOpen() ? m_records.size() : 0;
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns.size(); }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
            return m_columns[section].title;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return text(index.row(), m_columns[index.column()].field);
        // Display text has been answered above, so only the styling roles pay for this extra
        // lookup of the row's CODOUT.
        if (!highlighted(index.row()))
            return {};
        // A record no longer in force: aqua, bold green.
        if (role == Qt::BackgroundRole)
            return QColor(0x00, 0xFF, 0xFF);
        if (role == Qt::ForegroundRole)
            return QColor(0x00, 0x80, 0x00);
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    }

    // Takes a field name, not a column, so fields without a column can be read too. A date comes
    // out as, for example, 01.05.2011; a missing field, a bad row or an invalid date gives an
    // empty string.
    QString text(int row, const QString &field) const
    {
        const QVariant v = value(row, field);
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        return v.toString();
    }

    // Reads CODOUT through text(), so it works in both views; found rows must therefore carry that
    // field although the grid has no column for it.
    bool highlighted(int row) const
    {
        return m_kind == FullListKind::Insured && !text(row, QStringLiteral("CODOUT")).trimmed().isEmpty();
    }

private:
    // Found rows are answered from memory. Otherwise the table is moved to the row's record, so
    // painting the grid shifts the table's current record and no code may count on it staying put
    // while the grid is shown.
    QVariant value(int row, const QString &field) const
    {
        if (m_found)
            return row >= 0 && row < m_found->size() ? m_found->at(row).value(field) : QVariant();
        if (!m_table || !m_table->isOpen() || row < 0 || row >= m_records.size())
            return {};
        try {
            const int index = m_table->fieldIndex(field);
            // A field this file does not have, or a record that cannot be reached, gives a blank
            // cell.
            if (index < 0 || !m_table->go(m_records[row]))
                return {};
            if (m_table->field(index).type == platform::dbf::DbfFieldType::Date) {
                const QDate d = m_table->asDate(index);
                return d.isValid() ? QVariant(d) : QVariant();
            }
            return m_table->asString(index);
        } catch (const std::exception &) {
            // Qt calls data() while painting, and an exception must not travel through its event
            // handling, so a failed read also becomes a blank cell.
            return {};
        }
    }

    FullListKind m_kind;
    QVector<Column> m_columns;
    DbfTable *m_table = nullptr;
    // Indexed by grid row and holding record numbers. It is a snapshot from loadTable(), so later
    // changes to the file's visible records do not show until the next load.
    QVector<int> m_records;
    // Not owned. Null means the table view; non-null means the found view, even when the vector is
    // empty.
    const QVector<FoundRow> *m_found = nullptr;
};

} // namespace registers

namespace {

// Makes the button follow the action: a click triggers it and a change of its enabled state is
// copied over. Nothing is copied at creation, which works because both start enabled. Auto-default
// is off so that Enter does not pick whichever button has focus order; btFind alone is made
// default, in actFullDBUpdate().
QPushButton *actionButton(QWidget *parent, QAction *action, const char *name)
{
    auto *b = new QPushButton(action->text(), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
    return b;
}

// A maxLength of 0 leaves Qt's own limit in place.
QLineEdit *box(QWidget *parent, const char *name, int maxLength = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

} // namespace

// Uses the given table, which must then outlive the window, or creates a private one. The
// assignment inside the initializer needs m_ownTable to be declared ahead of hdsFull, since
// members are initialized in declaration order. The file is not opened here: ListFile() is
// answered by the subclass, which does not exist yet while this constructor runs.
TfmFullList::TfmFullList(FullListKind kind, DbfTable *table, QWidget *parent)
    : platform::ui::kit::Window(parent), Kind(kind), hdsFull(table ? *table : *(m_ownTable = std::make_unique<DbfTable>()))
{
    buildWindow();
    nameBoxes();
    actFullDBUpdate();
}

// Covers a window destroyed without passing through done(), which normally closes the table.
TfmFullList::~TfmFullList()
{
    if (hdsFull.isOpen())
        hdsFull.close();
}

void TfmFullList::buildWindow()
{
    const bool insured = Kind == FullListKind::Insured;
    setObjectName(insured ? QStringLiteral("fmFull") : QStringLiteral("fmFulldlo"));
    setWindowTitle(insured ? QStringLiteral("Полный список застрахованных")
                           : QStringLiteral("Полный список федеральных льготников"));
    resize(900, 560);

    acFind = platform::ui::addWindowAction(this, "acFind", QStringLiteral("Найти"));
    acFullList = platform::ui::addWindowAction(this, "acFullList", QStringLiteral("Полный список"));
    acRegInPatients = platform::ui::addWindowAction(this, "acRegInPatients", QStringLiteral("Регистрация"),
                                                    QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(acFind, &QAction::triggered, this, [this] { acFindExecute(); });
    connect(acFullList, &QAction::triggered, this, [this] { acFullListExecute(); });
    connect(acRegInPatients, &QAction::triggered, this, [this] { acRegInPatientsExecute(); });

    auto *root = new QVBoxLayout(this);
    auto *panel = new QHBoxLayout;
    root->addLayout(panel);
    edLN = box(this, "edLN", insured ? 4 : 20);
    edFN = box(this, "edFN", insured ? 4 : 15);
    edMN = box(this, "edMN", insured ? 4 : 15);
    edSer = box(this, "edSer");
    edNum = box(this, "edNum", insured ? 0 : 12);
    const auto label = [this](const QString &text) { return new QLabel(text, this); };
    panel->addWidget(label(QStringLiteral("Фам")));
    panel->addWidget(edLN);
    panel->addWidget(label(QStringLiteral("Имя")));
    panel->addWidget(edFN);
    panel->addWidget(label(QStringLiteral("Отч")));
    panel->addWidget(edMN);
    QLabel *orLabel = label(QStringLiteral("ИЛИ"));
    orLabel->setStyleSheet(QStringLiteral("color: white; background-color: purple;"));
    panel->addWidget(orLabel);
    panel->addWidget(label(QStringLiteral("серия")));
    panel->addWidget(edSer);
    panel->addWidget(label(QStringLiteral("номер")));
    panel->addWidget(edNum);
    btFind = actionButton(this, acFind, "btFind");
    btFullList = actionButton(this, acFullList, "btFullList");
    btRegInPatients = actionButton(this, acRegInPatients, "btRegInPatients");
    panel->addWidget(btFind);
    panel->addWidget(btFullList);
    panel->addWidget(btRegInPatients);
    sbKV = new QToolButton(this);
    sbKV->setObjectName(QStringLiteral("sbKV"));
    sbKV->setAutoRaise(true);
    sbKV->setVisible(false);
    connect(sbKV, &QToolButton::clicked, this, [this] { sbKVClick(); });
    panel->addStretch(1);
    panel->addWidget(sbKV);

    dbgFullDB = new QTableView(this);
    dbgFullDB->setObjectName(QStringLiteral("dbgFullDB"));
    dbgFullDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgFullDB->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgFullDB->setSelectionMode(QAbstractItemView::SingleSelection);
    m_model = new FullListModel(Kind, this);
    dbgFullDB->setModel(m_model);
    root->addWidget(dbgFullDB, 1);

    pbKV = new QProgressBar(this);
    pbKV->setObjectName(QStringLiteral("pbKV"));
    pbKV->hide();
    root->addWidget(pbKV);

    // textChanged also fires when code clears a box, so the find button follows those changes as
    // well as typing. The actions must exist by now because the slot uses them.
    for (QLineEdit *e : {edLN, edFN, edMN, edSer, edNum})
        connect(e, &QLineEdit::textChanged, this, [this] { actFullDBUpdate(); });
    // Enter walks the boxes; from the number it goes to "Найти".
    namespace kit = platform::ui::kit;
    kit::onEnter(edLN, [this] { edFN->setFocus(); return true; });
    kit::onEnter(edFN, [this] { edMN->setFocus(); return true; });
    kit::onEnter(edSer, [this] { edNum->setFocus(); return true; });
    // The patronymic box has no handler of its own here; Enter there is left to the dialog's
    // default button, which is btFind while a search is allowed.
    kit::onEnter(edNum, [this] { btFind->setFocus(); return true; });
}

void TfmFullList::nameBoxes()
{
    namespace kit = platform::ui::kit;
    for (QLineEdit *e : {edLN, edFN, edMN}) {
        kit::capitalizeFirstLetter(e);
        kit::layoutOnEntering(e, 419);
        // Entering a name box empties it, so moving the focus back to a name means typing it
        // again.
        kit::onFocusIn(e, [e] { e->clear(); });
    }
    // A new surname drops the policy boxes, a new series the names.
    connect(edLN, &QLineEdit::textEdited, this, [this](const QString &text) {
        // textEdited fires for typing only, so the clears made here and in the policy handler
        // below do not set each other off. Length 1 marks the first letter of a new entry.
        if (text.size() == 1) {
            edSer->clear();
            edNum->clear();
        }
    });
    for (QLineEdit *e : {edSer, edNum})
        connect(e, &QLineEdit::textEdited, this, [this] {
            // The series is tested even when the number was the box edited, so a number typed with
            // an empty series leaves the names alone.
            if (edSer->text().size() == 1) {
                edLN->clear();
                edFN->clear();
                edMN->clear();
            }
        });
    if (Kind != FullListKind::Insured)
        return;
    // The insured list keeps four letters of each name: a full box moves on.
    connect(edLN, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The fourth letter moves the focus on, and the next box is emptied as it is entered.
        if (text.size() >= 4)
            edFN->setFocus();
    });
    connect(edFN, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.size() >= 4)
            edMN->setFocus();
    });
}

FullListQuery TfmFullList::query() const
{
    return TrimmedQuery(edLN->text(), edFN->text(), edMN->text(), edSer->text(), edNum->text());
}

// Derives the enabled actions from FoundCount, the open table and the typed query, so it must be
// called after any of these changes. Searching is possible only from the full list; returning to
// it and registering are possible only from a found view.
void TfmFullList::actFullDBUpdate()
{
    const bool find = FoundCount == 0 && hdsFull.isOpen() && FindAllowed(Kind, query());
    acFind->setEnabled(find);
    btFind->setDefault(find);
    acFullList->setEnabled(FoundCount > 0);
    acRegInPatients->setEnabled(FoundCount > 0);
}

void TfmFullList::showEvent(QShowEvent *event)
{
    platform::ui::kit::Window::showEvent(event);
    // Qt sends a show event on every showing, but the file is loaded on the first one only.
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TfmFullList::FormActivate()
{
    if (Kind == FullListKind::Insured)
        // The bulk registration writes patients: clinic 26's editors only.
        sbKV->setVisible(CurrentLpuCode == 26 && CurrentUser.PAT_EDIT);
    FoundCount = 0;
    cdsF.clear();
    // The model lets go of the table before it is closed and pointed at another file.
    m_model->loadTable(nullptr);
    if (hdsFull.isOpen())
        hdsFull.close();
    const QString path = ListFile();
    // An empty path leaves the window open with an empty grid and searching disabled.
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        hdsFull.setDatabaseName(info.absolutePath() + QLatin1Char('/'));
        hdsFull.setTableName(info.fileName());
        try {
            // The hourglass lives inside the try block, so it is gone before the error box
            // appears. Reading the record numbers is in the same block, so a failure there is
            // reported as a failed opening too.
            platform::ui::kit::WaitCursor wait;
            hdsFull.open(DbfTable::Access::ReadOnly, DbfTable::Share::Shared);
            m_model->loadTable(&hdsFull);
        } catch (const std::exception &) {
            if (hdsFull.isOpen())
                hdsFull.close();
            m_model->loadTable(nullptr);
            errorBox(QStringLiteral("Ошибка открытия файла DBF"));
        }
    }
    actFullDBUpdate();
}

void TfmFullList::acFindExecute()
{
    // The state is worked out afresh, so a trigger that arrives with a stale enabled action is
    // turned away.
    actFullDBUpdate();
    if (!acFind->isEnabled())
        return;
    cdsF.clear();
    FoundCount = 0;
    {
        platform::ui::kit::WaitCursor wait;
        try {
            cdsF = SearchFullList(hdsFull, Kind, query());
        } catch (const std::exception &) {
            // A record the file cannot give ends the search with what it found.
        }
        FoundCount = static_cast<int>(cdsF.size());
    }
    if (FoundCount > 0) {
        m_model->showFound(&cdsF);
        dbgFullDB->setCurrentIndex(m_model->index(0, 0));
        dbgFullDB->setFocus();
        actFullDBUpdate();
        return;
    }
    errorBox(QStringLiteral("Таких пациентов нет!"));
    // With nothing found the grid still shows the full list; this call clears the boxes and
    // returns the focus to the surname for another try.
    acFullListExecute();
}

// Returns from the found view to the whole list and empties the boxes.
void TfmFullList::acFullListExecute()
{
    FoundCount = 0;
    // The model must leave cdsF before it is cleared below, otherwise it would report rows that no
    // longer exist.
    m_model->showTable();
    try {
        if (hdsFull.isOpen())
            hdsFull.first();
    } catch (const std::exception &) {
    }
    if (m_model->rowCount() > 0)
        dbgFullDB->setCurrentIndex(m_model->index(0, 0));
    cdsF.clear();
    for (QLineEdit *e : {edLN, edFN, edMN, edSer, edNum})
        e->clear();
    edLN->setFocus();
    actFullDBUpdate();
}

// The pointer goes into cdsF and holds only until that vector changes. With no current cell the
// first found row is taken; in the full-list view the result is null, so registration works on
// found persons only.
const FoundRow *TfmFullList::currentFound() const
{
    if (FoundCount == 0 || cdsF.isEmpty())
        return nullptr;
    const int row = dbgFullDB->currentIndex().isValid() ? dbgFullDB->currentIndex().row() : 0;
    return row >= 0 && row < cdsF.size() ? &cdsF[row] : nullptr;
}

// Checks the policy, then asks if someone already holds it, then opens a new patient card and
// fills it from the row. An unusable policy or a "no" ends it with the window still open and the
// found rows intact.
void TfmFullList::acRegInPatientsExecute()
{
    const FoundRow *current = currentFound();
    if (!current)
        return;
    // Copied because the boxes and the card below may run event loops, while the pointer depends
    // on cdsF staying unchanged.
    const FoundRow row = *current;
    const std::optional<PolicyKey> policy = RegistrationPolicy(Kind, row);
    if (!policy) {
        errorBox(UnusablePolicyMessage());
        return;
    }
    std::optional<QString> holder;
    try {
        if (!Datamod)
            throw std::runtime_error("no data module");
        holder = PolicyHolder(Datamod->SQLConnection1, *policy);
    } catch (const std::exception &) {
        errorBox(UnusablePolicyMessage());
        return;
    }
    if (holder) {
        const platform::ui::Message question{platform::ui::kConfirmCaption, PolicyHolderQuestion(*holder),
                                             platform::ui::MessageIcon::None,
                                             platform::ui::MessageButton::Yes | platform::ui::MessageButton::No,
                                             platform::ui::MessageButton::No};
        if (platform::ui::messages().show(question) != platform::ui::MessageButton::Yes)
            return;
    }
    if (const auto addPatient = registry().Link(links::AddPatientCard))
        if (const std::optional<links::NewPatientCard> card = addPatient(); card && card->patient)
            FillNewPatient(Kind, row, *card->patient, card->showDate);
    // Reached whether or not a card came back, so giving up on the card closes this window as
    // well.
    acFullListExecute();
    accept();
}

void TfmFullList::sbKVClick()
{
    // The rights may have changed since the window opened (a quick re-login).
    if (Kind != FullListKind::Insured || CurrentLpuCode != 26 || !CurrentUser.PAT_EDIT || !Datamod
        || !hdsFull.isOpen())
        return;
    FoundCount = 0;
    cdsF.clear();
    // cdsF is empty at this point, so the grid shows no rows and repaints during the run do not
    // read the table.
    m_model->showFound(&cdsF);
    actFullDBUpdate();
    // At least 1, because Qt shows a range of 0 to 0 as a busy indicator instead of progress.
    pbKV->setRange(0, std::max(1, hdsFull.recordCount()));
    pbKV->setValue(0);
    pbKV->show();
    BulkRegistrationHost host;
    host.progress = [this](int done, int total) {
        // Redraws only at multiples of 250 and at the end: for a total of 1100 the values 250,
        // 500, 750, 1000 and 1100 pass. User input is held back while events are processed, so no
        // click can start another action in mid-run.
        if (done % 250 == 0 || done == total) {
            pbKV->setValue(done);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    };
    host.tenThousands = [this](int inserted) { sbKV->setText(QString::number(inserted)); };
    BulkRegistrationOutcome outcome;
    {
        platform::ui::kit::WaitCursor wait;
        outcome = BulkRegisterFullList(Datamod->SQLConnection1, hdsFull.filePath(), host);
    }
    pbKV->hide();
    if (outcome.error)
        errorBox(*outcome.error);
    // Runs after success and after an error alike, bringing back the full list that was hidden for
    // the run.
    acFullListExecute();
}

int TfmFullList::GridRowCount() const
{
    return m_model->rowCount();
}

QString TfmFullList::GridText(int row, const QString &field) const
{
    return m_model->text(row, field);
}

bool TfmFullList::GridRowHighlighted(int row) const
{
    return m_model->highlighted(row);
}

// Escape works in two steps: from found rows it goes back to the full list, and from there it
// closes the window.
void TfmFullList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (FoundCount > 0)
            acFullListExecute();
        else
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// accept() and reject() both end here, so the table is released on either path. The model is
// detached first, then the table closed, and the insured list also drops the filter so that a
// borrowed table goes back without it.
void TfmFullList::done(int result)
{
    m_model->loadTable(nullptr);
    if (hdsFull.isOpen())
        hdsFull.close();
    if (Kind == FullListKind::Insured)
        hdsFull.clearFilter();
    platform::ui::kit::Window::done(result);
}

// ---- The two windows --------------------------------------------------------

TfmFull::TfmFull(DbfTable *table, QWidget *parent) : TfmFullList(FullListKind::Insured, table, parent) {}

// Looks the file up at activation and explains a missing one itself; the caller then only has to
// handle the empty path.
QString TfmFull::ListFile()
{
    QString tried;
    const QString path = FindFullListFile(Datamod ? Datamod->BackupPathTab : QString(), &tried);
    if (path.isEmpty())
        platform::ui::information(FullListMissingMessage(tried), kMessageCaption);
    return path;
}

TfmFulldlo::TfmFulldlo(const QString &path, DbfTable *table, QWidget *parent)
    : TfmFullList(FullListKind::Privileged, table, parent), m_path(path)
{
}

// The path is returned unchecked; a file that cannot be opened is reported by FormActivate().
QString TfmFulldlo::ListFile()
{
    return m_path;
}

namespace {

// Null when the main window offers no table, in which case the list window creates its own.
DbfTable *mainDbfTable()
{
    const auto link = registry().Link(links::MainDbfTable);
    return link ? link() : nullptr;
}

} // namespace

void ShowFullList(QWidget *parent)
{
    QString tried;
    // Checked before the window is built, so a missing file gives one message and no empty window.
    // The window looks the file up again when it is first shown.
    if (FindFullListFile(Datamod ? Datamod->BackupPathTab : QString(), &tried).isEmpty()) {
        platform::ui::information(FullListMissingMessage(tried), kMessageCaption);
        return;
    }
    std::unique_ptr<TfmFull> window;
    {
        // Covers construction only. exec() blocks until the window closes, so the hourglass must
        // end before it; the file reading sets its own.
        platform::ui::kit::WaitCursor wait;
        window = std::make_unique<TfmFull>(mainDbfTable(), parent);
    }
    window->exec();
}

void ShowFederalPrivilegedList(QWidget *parent, const QString &path)
{
    std::unique_ptr<TfmFulldlo> window;
    {
        platform::ui::kit::WaitCursor wait;
        window = std::make_unique<TfmFulldlo>(path, mainDbfTable(), parent);
    }
    window->exec();
}
