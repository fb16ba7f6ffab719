/*
 * Drives the import of patients from a workbook, leaving the data work to m_import. LoadSource
 * fills the lists, the link commands change the pairs, and acImportExecute runs the import with a
 * progress bar. After each change refreshLists rebuilds the three lists from m_import, and
 * UpdateActions decides which commands are open. The commands pass list rows straight on as
 * indexes, so the lists must match m_import whenever a command runs. Import errors end in
 * HandleImportError, which releases the import before reporting.
 */
#include "references/TFromImportFM.h"

#include "core/ApplicationHelp.h"
#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"
#include "references/TImportDataFM.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui = platform::ui;

namespace {

const QString kMessagesCaption = QStringLiteral("Окно сообщений");

void showMessage(QWidget *parent, const QString &text, ui::MessageIcon icon)
{
    ui::Message box;
    box.caption = kMessagesCaption;
    box.text = text;
    box.icon = icon;
    box.parent = parent;
    ui::messages().show(box);
}

} // namespace

// Datamod must exist before the window is made, as m_import is bound to it. The size is fixed
// before the move because the centring uses rect(): at 708 by 553 its centre is (353, 276).
TFromImportFM::TFromImportFM(QWidget *parent)
    : QDialog(parent)
    , m_import(*Datamod)
{
    setObjectName(QStringLiteral("FromImportFM"));
    setWindowTitle(QStringLiteral("Импорт данных"));
    buildUi();
    refreshLists();
    lxDestData->setCurrentRow(0);
    setFixedSize(708, 553);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The window may be closed with a workbook still loaded. After an error Release has already run,
// so it must bear being called again.
TFromImportFM::~TFromImportFM()
{
    m_import.Release();
}

void TFromImportFM::buildUi()
{
    // Must come first: the lists, actions and progress bar used below are not created in this
    // class.
    BuildImportWindow(*this);
    for (QListWidget *l : {lxSourceData, lxDestData, lxImportData})
        l->setUniformItemSizes(true);
    pbImport->setTextVisible(false);

    connect(acLoadSource, &QAction::triggered, this, &TFromImportFM::acLoadSourceExecute);
    connect(acLink, &QAction::triggered, this, &TFromImportFM::acLinkExecute);
    connect(acDelete, &QAction::triggered, this, &TFromImportFM::acDeleteExecute);
    connect(acClear, &QAction::triggered, this, &TFromImportFM::acClearExecute);
    connect(acAddUserField, &QAction::triggered, this, &TFromImportFM::acAddUserFieldExecute);
    connect(acImport, &QAction::triggered, this, &TFromImportFM::acImportExecute);
    for (QListWidget *l : {lxSourceData, lxDestData, lxImportData})
        connect(l, &QListWidget::currentRowChanged, this, &TFromImportFM::UpdateActions);
}

// Rebuilds all three lists and keeps each selection by row number, not by text. The row is read
// before clear() loses it and then clamped: row 5 in a list cut to 3 items becomes 2, and -1
// becomes 0.
void TFromImportFM::refreshLists()
{
    // The links show the second image when they make a field of their own
    // (or none), the first when they fill a patient field.
    const QIcon fieldIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon newIcon = style()->standardIcon(QStyle::SP_FileDialogNewFolder);
    const auto fill = [](QListWidget *list, const QStringList &texts, const QList<QIcon> &icons) {
        const int row = list->currentRow();
        // Keeps currentRowChanged from running UpdateActions on a half-filled list; the call at
        // the end of refreshLists makes up for it.
        const QSignalBlocker block(list);
        list->clear();
        for (int i = 0; i < texts.size(); ++i) {
            auto *item = new QListWidgetItem(texts[i], list);
            item->setSizeHint(QSize(0, 17));
            if (i < icons.size())
                item->setIcon(icons[i]);
        }
        if (list->count() > 0)
            list->setCurrentRow(qBound(0, row, list->count() - 1));
    };
    QList<QIcon> linkIcons;
    for (const TLinkData &l : m_import.Links())
        linkIcons << (!l.Dest || l.Dest->Kind == DestKind::User ? newIcon : fieldIcon);
    fill(lxSourceData, m_import.SourceNames(), {});
    fill(lxDestData, m_import.DestCaptions(), {});
    fill(lxImportData, m_import.LinkTexts(), linkIcons);
    UpdateActions();
}

// Esc and the title bar's close button both come through here, so neither can end the dialog while
// processEvents is running inside an import.
void TFromImportFM::reject()
{
    // The rows being imported stay the import's until it ends.
    if (!m_running)
        QDialog::reject();
}

void TFromImportFM::SelectSource(int row) { lxSourceData->setCurrentRow(row); }
void TFromImportFM::SelectDest(int row) { lxDestData->setCurrentRow(row); }
void TFromImportFM::SelectLink(int row) { lxImportData->setCurrentRow(row); }

// Takes the first exact match of each text. Moving the selection runs UpdateActions, so acLink is
// up to date when it is tested. A false answer can still leave the selection moved.
bool TFromImportFM::LinkByName(const QString &source, const QString &destCaption)
{
    const int s = m_import.SourceNames().indexOf(source);
    const int d = m_import.DestCaptions().indexOf(destCaption);
    if (s < 0 || d < 0)
        return false;
    SelectSource(s);
    SelectDest(d);
    if (!acLink->isEnabled())
        return false;
    acLinkExecute();
    return true;
}

QString TFromImportFM::SourceFile() const { return edSource->text(); }

// Once Imported() is true, every command set here is closed. The rows are checked against m_import
// and not against the lists, so a row past its end counts as not chosen.
void TFromImportFM::UpdateActions()
{
    const bool free = !m_import.Imported();
    const int sources = m_import.Sources().size();
    const bool sourceChosen = lxSourceData->currentRow() >= 0 && lxSourceData->currentRow() < sources;
    const bool destChosen = lxDestData->currentRow() >= 0 && lxDestData->currentRow() < m_import.Dests().size();
    const bool linkChosen = lxImportData->currentRow() >= 0 && lxImportData->currentRow() < m_import.Links().size();
    acLink->setEnabled(sourceChosen && destChosen && free);
    acDelete->setEnabled(linkChosen && free);
    acClear->setEnabled(!m_import.Links().isEmpty() && free);
    acAddUserField->setEnabled(sourceChosen && free);
    // Relies on acClear being set just above: its state already means that there are links and
    // that nothing has been imported.
    acImport->setEnabled(acClear->isEnabled() && !m_import.RequiredLeft());
    btnImport->setEnabled(acImport->isEnabled());
}

// The cursor is restored before the message, so the box doesn't appear under a busy cursor.
void TFromImportFM::HandleImportError(const QString &message)
{
    m_import.Release();
    SetBusyCursor(false);
    showMessage(this, message, ui::MessageIcon::Error);
}

void TFromImportFM::acLoadSourceExecute()
{
    const auto path = ChooseWorkbook();
    if (path)
        LoadSource(*path);
}

// The path is shown only after a successful load, so SourceFile() is empty after a failed one.
void TFromImportFM::LoadSource(const QString &path)
{
    repaint();
    edSource->clear();
    try {
        SetBusyCursor(true);
        m_import.Load(path);
        pbImport->setValue(0);
        pbImport->setMaximum(m_import.RowCount() + 1);
        refreshLists();
        // refreshLists keeps the old rows, so a newly loaded workbook is put back to the top here.
        // With no sources, -1 clears the selection.
        lxSourceData->setCurrentRow(m_import.Sources().isEmpty() ? -1 : 0);
        lxDestData->setCurrentRow(0);
        SetBusyCursor(false);
        edSource->setText(path);
    } catch (const EImportData &e) {
        refreshLists();
        HandleImportError(e.Message());
    }
    // The error path releases the import after its last refresh, so the actions are worked out
    // again.
    UpdateActions();
}

void TFromImportFM::acLinkExecute()
{
    // A direct call bypasses the disabled action, so each command tests it. This also guarantees
    // that the rows passed on are in range.
    if (!acLink->isEnabled())
        return;
    m_import.Link(lxSourceData->currentRow(), lxDestData->currentRow());
    refreshLists();
}

void TFromImportFM::acDeleteExecute()
{
    if (!acDelete->isEnabled())
        return;
    m_import.Unlink(lxImportData->currentRow());
    refreshLists();
}

void TFromImportFM::acClearExecute()
{
    if (!acClear->isEnabled())
        return;
    m_import.ClearLinks();
    refreshLists();
}

void TFromImportFM::acAddUserFieldExecute()
{
    if (!acAddUserField->isEnabled())
        return;
    m_import.AddUserField(lxSourceData->currentRow());
    refreshLists();
}

void TFromImportFM::acImportExecute()
{
    if (!acImport->isEnabled() || m_running)
        return;
    // The progress callback lets user events in, so this flag blocks a second import and the
    // closing of the window until the end.
    m_running = true;
    try {
        PatientImport::Result result;
        {
            // The lists freeze at once, before the rows are read.
            m_import.BeginImport();
            UpdateActions();
            repaint();
            // With 200 rows just loaded, the maximum goes from 201 to 251. The loop below takes
            // the bar to 2, the callback stops at the maximum, and success fills the rest.
            pbImport->setMaximum(pbImport->maximum() + 50);
            pbImport->setValue(0);
            for (int i = 0; i < 2; ++i) {
                SetBusyCursor(true);
                pbImport->setValue(pbImport->value() + 1);
                repaint();
            }
            result = m_import.Import([this] {
                pbImport->setValue(std::min(pbImport->value() + 1, pbImport->maximum()));
                QCoreApplication::processEvents();
            });
        }
        UpdateActions();
        pbImport->setValue(pbImport->maximum());
        SetBusyCursor(false);
        QString text = QStringLiteral("Данные импортированы успешно!");
        // Rows that could not even be posted are said, not dropped silently.
        if (!result.skippedRows.isEmpty())
            text += QStringLiteral("\r\r") + TImportDataFM::SkippedRowsText(result.skippedRows);
        showMessage(this, text, ui::MessageIcon::Information);
        btnClose->setFocus();
    } catch (const EImportData &e) {
        UpdateActions();
        HandleImportError(e.Message());
    } catch (const platform::db::Error &e) {
        // Database errors get a heading saying that saving the patient's data failed; other
        // exceptions show their own text.
        UpdateActions();
        HandleImportError(QStringLiteral("Ошибка при сохранении данных пациента в БД\n") + e.message());
    } catch (const std::exception &e) {
        UpdateActions();
        HandleImportError(QString::fromUtf8(e.what()));
    }
    pbImport->setValue(0);
    // Reached after success and after each handled error, once the report has been shown.
    m_running = false;
}

void RegisterPatientImport(Registry &registry)
{
    // The inner block destroys the window, and so releases the import, before the patient list is
    // told to reload. The notice goes out however the window was closed, even if nothing was
    // imported.
    registry.RegisterCommand(QStringLiteral("acFromExcel_Initial"), [&registry](QWidget *parent) {
        {
            TFromImportFM fm(parent);
            fm.exec();
        }
        // The imported patients join the main window's list.
        currentPatient().NotifyPatientsChanged();
        return true;
    });
}
