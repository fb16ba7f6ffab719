/*
 * Takes an import from workbook to database. LoadSource turns the header cells of the named range
 * into source entries, the link commands move sources and destinations out of their lists into
 * pairs, and runImport walks the rows below the header, converting cells and writing them through
 * hooks that derived classes can override. Sources, destinations and links are plain pointers into
 * two owning pools, so a list has to be emptied together with the pool behind it. Linking needs a
 * loaded file, and m_imported locks the link and import commands from the start of an import until
 * it fails or another file loads.
 */
#include "references/TImportDataFM.h"
#include "core/routines/ReferenceRoutines.h"

#include "core/ApplicationHelp.h"
#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Messages.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;

namespace {

const QString kMessagesCaption = QStringLiteral("Окно сообщений");

} // namespace

TImportDataFM::TImportDataFM(QWidget *parent)
    : platform::ui::kit::Window(parent)
{
    setObjectName(QStringLiteral("ImportDataFM"));
    setWindowTitle(QStringLiteral("Импорт данных"));
    buildUi();
}

TImportDataFM::~TImportDataFM()
{
    m_range = {};
    m_reader.Quit();
}

void TImportDataFM::buildUi()
{
    BuildImportWindow(*this);
    resize(760, 420);

    connect(acLoadSource, &QAction::triggered, this, &TImportDataFM::acLoadSourceExecute);
    connect(acLink, &QAction::triggered, this, &TImportDataFM::acLinkExecute);
    connect(acDelete, &QAction::triggered, this, &TImportDataFM::acDeleteExecute);
    connect(acClear, &QAction::triggered, this, &TImportDataFM::acClearExecute);
    connect(acAddUserField, &QAction::triggered, this, &TImportDataFM::acAddUserFieldExecute);
    connect(acImport, &QAction::triggered, this, &TImportDataFM::acImportExecute);
    for (QListWidget *l : {lxSourceData, lxDestData, lxImportData})
        connect(l, &QListWidget::currentRowChanged, this, &TImportDataFM::UpdateActions);
    UpdateActions();
}

void TImportDataFM::showEvent(QShowEvent *event)
{
    platform::ui::kit::Window::showEvent(event);
    // Done at the first show rather than in the constructor: CreateDestFields is pure virtual
    // there, and a member may look at TargetDataSet, which the caller sets after construction.
    // Later shows keep the links the user has made.
    if (!m_activated) {
        m_activated = true;
        rebuildDestList();
    }
}

void TImportDataFM::refreshLists()
{
    // Refills one list with its signals blocked, so that clearing it doesn't call UpdateActions
    // while widget and data disagree; the single call at the end covers all three lists.
    const auto fill = [](QListWidget *list, const QStringList &texts, const QList<bool> &userIcon) {
        const int row = list->currentRow();
        const QSignalBlocker block(list);
        list->clear();
        for (int i = 0; i < texts.size(); ++i) {
            auto *item = new QListWidgetItem(texts[i], list);
            item->setSizeHint(QSize(0, 17));
            item->setData(Qt::UserRole, userIcon.value(i));
        }
        // Keeps the selection near where it was: with row 4 chosen and four entries left,
        // qBound(0, 4, 3) selects row 3, the new last one. No earlier selection (-1) becomes row
        // 0.
        if (list->count() > 0)
            list->setCurrentRow(qBound(0, row, list->count() - 1));
    };
    QList<bool> destUser, linkUser;
    for (const TDestData *d : m_dests)
        destUser << (d->Kind == DestKind::User);
    for (const TLinkData &l : m_links)
        linkUser << (!l.Dest || l.Dest->Kind == DestKind::User);
    fill(lxSourceData, SourceNames(), {});
    fill(lxDestData, DestCaptions(), destUser);
    fill(lxImportData, LinkTexts(), linkUser);
    UpdateActions();
}

// Replaces the destination fields, which frees the old ones. Links may still point to those, so
// LoadSource calls clearLists first. Each field has its own allocation, which keeps the pointers
// in m_dests good while the pool grows.
void TImportDataFM::rebuildDestList()
{
    m_dests.clear();
    m_destPool.clear();
    for (TDestData &d : CreateDestFields()) {
        m_destPool.push_back(std::make_unique<TDestData>(std::move(d)));
        m_dests << m_destPool.back().get();
    }
    refreshLists();
    lxDestData->setCurrentRow(m_dests.isEmpty() ? -1 : 0);
}

// Empties the pointer lists before the objects they point to. The destinations of dropped links
// aren't put back into m_dests, so LoadSource rebuilds that list afterwards.
void TImportDataFM::clearLists()
{
    m_work.clear();
    m_links.clear();
    m_sources.clear();
    m_sourcePool.clear();
}

QStringList TImportDataFM::SourceNames() const
{
    QStringList out;
    for (const TSourceData *s : m_sources)
        out << s->Name;
    return out;
}

QStringList TImportDataFM::DestCaptions() const
{
    QStringList out;
    for (const TDestData *d : m_dests)
        out << d->Caption;
    return out;
}

QStringList TImportDataFM::LinkTexts() const
{
    QStringList out;
    for (const TLinkData &l : m_links)
        out << LinkText(l);
    return out;
}

bool TImportDataFM::IsLinked(const QString &fieldName) const
{
    for (const TLinkData &l : m_links)
        if (l.Dest && l.Dest->FieldName == fieldName)
            return true;
    return false;
}

void TImportDataFM::SelectSource(int row) { lxSourceData->setCurrentRow(row); }
void TImportDataFM::SelectDest(int row) { lxDestData->setCurrentRow(row); }
void TImportDataFM::SelectLink(int row) { lxImportData->setCurrentRow(row); }

void TImportDataFM::UpdateActions()
{
    const bool free = !m_imported;
    const bool sourceChosen = lxSourceData->currentRow() >= 0 && lxSourceData->currentRow() < m_sources.size();
    const bool destChosen = lxDestData->currentRow() >= 0 && lxDestData->currentRow() < m_dests.size();
    acLink->setEnabled(sourceChosen && destChosen && free);
    acDelete->setEnabled(lxImportData->currentRow() >= 0 && lxImportData->currentRow() < m_links.size() && free);
    acClear->setEnabled(!m_links.isEmpty() && free);
    acAddUserField->setEnabled(sourceChosen && free);
    // Linking takes a destination out of m_dests, so a Required field still found there has no
    // source yet and keeps the import disabled.
    bool requiredLeft = false;
    for (const TDestData *d : m_dests)
        requiredLeft = requiredLeft || d->Required;
    acImport->setEnabled(acClear->isEnabled() && !requiredLeft);
}

void TImportDataFM::handleError(const QString &message)
{
    m_range = {};
    m_reader.Quit();
    SetBusyCursor(false);
    ui::Message box;
    box.caption = kMessagesCaption;
    box.text = message;
    box.icon = ui::MessageIcon::Error;
    box.parent = this;
    ui::messages().show(box);
}

void TImportDataFM::acLoadSourceExecute()
{
    const auto path = ChooseWorkbook();
    if (path)
        LoadSource(*path);
}

void TImportDataFM::LoadSource(const QString &path)
{
    repaint();
    edSource->clear();
    clearLists();
    rebuildDestList();
    try {
        SetBusyCursor(true);
        if (!m_reader.Open(path))
            throw EImportData(QStringLiteral("Не удалось загрузить в Excel файл [%1]").arg(path));
        const int names = m_reader.NamesCount();
        // Exactly one named range is accepted, as nothing here could tell which of several holds
        // the data; RefersToRange(1) below relies on that.
        if (names == 0)
            throw EImportData(QStringLiteral("Область импортируемых данных не определена!"));
        if (names > 1)
            throw EImportData(QStringLiteral("Область импортируемых данных определена несколько раз.\n\r"
                                             "Оставьте только одну такую область, а остальные удалите!"));
        auto range = m_reader.RefersToRange(1);
        if (!range)
            throw EImportData(m_reader.ErrorText());
        m_range = *range;
        m_rowCount = m_range.RowsCount();
        m_columnCount = m_range.ColumnsCount();
        pbImport->setValue(0);
        pbImport->setMaximum(m_rowCount + 1);
        // Columns count from 1 within the range. Blank captions are passed over, and a repeated
        // caption, whatever its case, keeps its first column: the headers Код, blank, код, Цена
        // give Код with column 1 and Цена with column 4.
        for (int column = 1; column <= m_columnCount; ++column) {
            const QString caption = m_range.Text(1, column);
            if (caption.isEmpty())
                continue;
            bool known = false;
            for (const TSourceData *s : m_sources)
                known = known || s->Name.compare(caption, Qt::CaseInsensitive) == 0;
            if (known)
                continue;
            m_sourcePool.push_back(std::make_unique<TSourceData>(TSourceData{caption, column}));
            m_sources << m_sourcePool.back().get();
        }
        refreshLists();
        lxSourceData->setCurrentRow(m_sources.isEmpty() ? -1 : 0);
        SetBusyCursor(false);
        edSource->setText(path);
        m_imported = false;
        UpdateActions();
    } catch (const EImportData &e) {
        clearLists();
        refreshLists();
        handleError(e.Message());
    }
}

// Takes the chosen entries out of their lists, so neither can be linked twice. A negative destRow
// makes a link with no Dest, which counts as a link but writes nothing on import.
void TImportDataFM::linkPair(int sourceRow, int destRow)
{
    TLinkData link;
    link.Source = sourceRow >= 0 ? m_sources.takeAt(sourceRow) : nullptr;
    link.Dest = destRow >= 0 ? m_dests.takeAt(destRow) : nullptr;
    m_links << link;
    refreshLists();
}

void TImportDataFM::acLinkExecute()
{
    if (!acLink->isEnabled())
        return;
    linkPair(lxSourceData->currentRow(), lxDestData->currentRow());
}

void TImportDataFM::acDeleteExecute()
{
    const int row = lxImportData->currentRow();
    if (!acDelete->isEnabled() || row < 0 || row >= m_links.size())
        return;
    const TLinkData link = m_links.takeAt(row);
    if (link.Source)
        m_sources << link.Source;
    if (link.Dest)
        m_dests << link.Dest;
    refreshLists();
}

void TImportDataFM::acClearExecute()
{
    if (!acClear->isEnabled())
        return;
    // Links are undone from the last to the first, so entries come back in reverse: with links
    // made from sources A, B and C, m_sources gains C, B, A at its end.
    while (!m_links.isEmpty()) {
        const TLinkData link = m_links.takeLast();
        if (link.Source)
            m_sources << link.Source;
        if (link.Dest)
            m_dests << link.Dest;
    }
    refreshLists();
}

void TImportDataFM::acAddUserFieldExecute()
{
    const int row = lxSourceData->currentRow();
    if (!acAddUserField->isEnabled() || row < 0 || row >= m_sources.size())
        return;
    const QString name = m_sources[row]->Name;
    for (int i = 0; i < m_dests.size(); ++i) {
        if (m_dests[i]->Kind == DestKind::User && m_dests[i]->Caption.compare(name, Qt::CaseInsensitive) == 0) {
            linkPair(row, i);
            return;
        }
    }
    linkPair(row, -1);
}

void TImportDataFM::AppendRow()
{
    TargetDataSet->Append();
}

void TImportDataFM::WriteField(const TDestData &dest, const QVariant &value)
{
    TargetDataSet->FieldByName(dest.FieldName).SetValue(value);
}

platform::ui::Message TImportDataFM::ImportedBox() const
{
    QString text = QStringLiteral("Данные импортированы успешно!");
    if (!m_skippedRows.isEmpty())
        text += QStringLiteral("\r\r") + SkippedRowsText(m_skippedRows);
    ui::Message box;
    box.caption = kMessagesCaption;
    box.text = text;
    box.icon = ui::MessageIcon::Information;
    return box;
}

QString TImportDataFM::SkippedRowsText(const QList<int> &rows)
{
    QStringList numbers;
    for (int r : rows)
        numbers << QString::number(r);
    return QStringLiteral("Не загружено строк: %1 (строки листа: %2).").arg(rows.size()).arg(numbers.join(QStringLiteral(", ")));
}

void TImportDataFM::acImportExecute()
{
    if (!acImport->isEnabled() || !TargetDataSet)
        return;
    if (!CheckRequiredLinks())
        return;
    try {
        runImport();
    } catch (const std::exception &e) {
        SetBusyCursor(false);
        // Unlocks the commands, drops the working list and undoes the rows gathered in the
        // dataset. The dataset may be closed here if opening it was what failed, hence the Active
        // check.
        m_imported = false;
        m_work.clear();
        pbImport->setValue(0);
        if (TargetDataSet->Active())
            TargetDataSet->CancelUpdates();
        UpdateActions();
        const auto *importError = dynamic_cast<const EImportData *>(&e);
        const auto *dbError = dynamic_cast<const platform::db::Error *>(&e);
        handleError(importError ? importError->Message()
                    : dbError   ? dbError->message()
                                : QString::fromUtf8(e.what()));
    }
}

void TImportDataFM::runImport()
{
    m_skippedRows.clear();
    // The rows are gathered in the dataset alone; the table is replaced
    // only once they were all read.
    if (!TargetDataSet->Active())
        TargetDataSet->Open();
    TargetDataSet->EmptyDataSet();
    // Set before the loop, not after it: UpdateActions then disables the commands, so a click
    // handled by processEvents below can't link, unlink or start a second import.
    m_imported = true;
    UpdateActions();
    repaint();

    // Unlinked destinations are added with no source, so each row gets a value for them too.
    // m_links itself stays as the user made it.
    m_work = m_links;
    for (const TDestData *d : m_dests)
        m_work << TLinkData{nullptr, d};

    // Keeps the bar from filling up during the row loop. After loading a range of 10 rows the
    // maximum goes from 11 to 61; two steps here and nine data rows bring the bar to 11, and it
    // jumps to 61 once the table is replaced.
    pbImport->setMaximum(pbImport->maximum() + 50);
    pbImport->setValue(0);
    for (int i = 0; i < 2; ++i) {
        SetBusyCursor(true);
        pbImport->setValue(pbImport->value() + 1);
        repaint();
    }

    for (int row = 2; row <= m_rowCount; ++row) {
        // Stands outside the row's try: an exception here ends the whole import, while one from
        // FinishRow or Post costs only this row.
        AppendRow();
        bool failed = false;
        try {
            for (const TLinkData &link : m_work) {
                if (!link.Dest)
                    continue; // a column without a field of its own: nothing to write it to
                const TDestData &dest = *link.Dest;
                try {
                    // A destination without a source is given an empty cell, so its Conversion
                    // still runs and decides what an empty value becomes.
                    platform::excel::CellValue cell = link.Source ? m_range.Value(row, link.Source->Column)
                                                                  : platform::excel::CellValue::fromText(QString());
                    QVariant value = dest.Conversion ? dest.Conversion(cell, dest.Default) : dest.Default;
                    // A limit above 0 turns the value into text and cuts it; 0 leaves the type
                    // alone. A date is formatted first: 5 March 2020 becomes 05.03.2020, ten
                    // characters, which a limit of 25 keeps whole.
                    if (dest.MaxLength > 0) {
                        QString text = value.typeId() == QMetaType::QDate ? value.toDate().toString(QStringLiteral("dd.MM.yyyy"))
                                                                          : value.toString();
                        value = text.left(dest.MaxLength);
                    }
                    WriteField(dest, value);
                } catch (const std::exception &) {
                    // A value that can't be converted or written is replaced by the field's
                    // default. If the default is refused too, the exception reaches the outer try
                    // and the row is skipped.
                    WriteField(dest, dest.Default);
                }
            }
            FinishRow();
            TargetDataSet->Post();
        } catch (const std::exception &) {
            failed = true;
        }
        if (failed) {
            // The failed row may still be open for insert; cancelling it keeps the half-filled row
            // out of the dataset before the next one is appended.
            if (TargetDataSet->State() == platform::db::DataSetState::Insert)
                TargetDataSet->Cancel();
            m_skippedRows << row;
        }
        pbImport->setValue(pbImport->value() + 1);
        QApplication::processEvents();
    }

    if (WritesDatabase() && !ReplaceTable()) {
        SetBusyCursor(false);
        m_imported = false;
        m_work.clear();
        pbImport->setValue(0);
        TargetDataSet->Close();
        TargetDataSet->Open();
        UpdateActions();
        return;
    }
    pbImport->setValue(pbImport->maximum());
    SetBusyCursor(false);

    // A member that only gathers the rows says nothing yet: its caller
    // says they are stored once they are (ImportedBox).
    if (m_imported && WritesDatabase()) {
        ui::Message box = ImportedBox();
        box.parent = this;
        ui::messages().show(box);
    }
    btnClose->setFocus();
    pbImport->setValue(0);
}

bool TImportDataFM::ReplaceTable()
{
    auto &connection = Datamod->SQLConnection1;
    // Deleting the old rows and writing the new ones share this transaction, so an exit before
    // commit() doesn't leave the table emptied.
    platform::db::TransactionGuard guard(connection);
    if (!routines::ShowWriteError(ReferenceRoutines(*Datamod).ClearReferenceTable(TargetTableName)))
        return false; // its own message was shown; the guard rolls back
    TargetDataSet->ApplyUpdates(-1);
    // Rows the database refused stay in the log: keep the old book then
    // rather than leave it short of them.
    if (const int refused = TargetDataSet->ChangeCount(); refused > 0) {
        guard.rollback();
        ui::Message box;
        box.caption = kMessagesCaption;
        box.text = QStringLiteral("База данных не приняла строк: %1. Справочник оставлен без изменений.").arg(refused);
        box.icon = ui::MessageIcon::Error;
        box.parent = this;
        ui::messages().show(box);
        return false;
    }
    guard.commit();
    // Merged only after the commit, because until then the log has to show which rows were
    // refused.
    TargetDataSet->MergeChangeLog();
    return true;
}
