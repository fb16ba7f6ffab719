/*
 * Lets the user pick a kind of control from a grid and runs an external control program for it.
 * Opening the window sizes the grid, opens the Ministry table and offers its first record's object
 * and year as defaults. A run checks the input, places the control table on the chosen record,
 * checks the keys against the Ministry table, builds the parameter text and starts the program.
 * The program answers through a file, which can be shown at once or later by its own button. The
 * Ministry table belongs to the caller and must be open before a run can pass its checks.
 */
#include "reports/TfmViewCtrl.h"

#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DbfTableModel.h"
#include "platform/ui/kit/Forms.h"
#include "reports/MinistryFile.h"
#include "reports/TMyDBGrid.h"
#include "reports/TProtocolFM.h"
#include "reports/api/ReportLinks.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCursor>  // before the kit's wait cursor, which needs it

#include "platform/ui/kit/WaitCursor.h"

using platform::dbf::DbfError;
using platform::dbf::DbfTable;
using namespace reports;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {

// One shown column of the grid; the position in kColumns is the field's position in the control
// table, so the entries must keep the field order.
struct Column
{
    const char *title;
    int width;
};
const Column kColumns[] = {{"Вид", 26},      {"Форма", 40},   {"Разр", 30},    {"Книга", 34},  {"Нач.инт", 46},
                           {"Кон.инт", 46},  {"Исп.Ф1", 46},  {"Исп.Ф2", 46},  {"Исп.Ф3", 46}, {"Исп.Ф4", 46},
                           {"Исп.Ф5", 46},   {"Исп.Ф6", 46},  {"Исп.Ф7", 46}};
// Taken from the array, so adding an entry to kColumns also widens the shown range: with 13
// entries the columns from index 13 on are hidden.
constexpr int kShownColumns = int(std::size(kColumns));

// The control table's first thirteen fields under the window's titles.
class ControlTitles : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Replaces only the horizontal display text of the shown columns; other roles, row headers and
    // further columns come from the source model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kShownColumns)
            return QString::fromUtf8(kColumns[section].title);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    // Clears the editable bit whatever the source model says, so the grid cannot change the
    // control table through this model.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
    }
};

} // namespace

// The table must be set on the model before FormCreate, which reads the model's column and row
// counts. The titles proxy keeps row numbers unchanged, so a grid row can be used directly on
// m_model.
TfmViewCtrl::TfmViewCtrl(TDatamod &datamod, DbfTable &medstat, QWidget *parent)
    : QDialog(parent)
    , m_dm(datamod)
    , m_medstat(medstat)
{
    setObjectName(QStringLiteral("fmViewCtrl"));
    setWindowTitle(QStringLiteral("Список видов контроля файла МЗ РФ"));
    resize(720, 460);
    auto *layout = new QVBoxLayout(this);
    DBG = new TMyDBGrid(this);
    DBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(DBG, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("paBottom"));
    auto *row = new QHBoxLayout(bottom);
    row->addWidget(kit::label(bottom, "lbOb", QStringLiteral("Объект:")));
    EditOb = kit::lineEdit(bottom, "EditOb");
    row->addWidget(EditOb, 1);
    row->addWidget(kit::label(bottom, "lbGod", QStringLiteral("Год:")));
    EditGod = kit::lineEdit(bottom, "EditGod");
    EditGod->setMaximumWidth(60);
    row->addWidget(EditGod);
    bnCtrl = kit::button(bottom, "bnCtrl", QStringLiteral("Выполнить контроль"));
    bnCancel = kit::button(bottom, "bnCancel", QStringLiteral("Отмена"));
    SpeedButton1 = new QToolButton(bottom);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setToolTip(QStringLiteral("Просмотр сообщений об ошибках"));
    row->addWidget(bnCtrl);
    row->addWidget(SpeedButton1);
    row->addWidget(bnCancel);
    layout->addWidget(bottom);
    connect(bnCtrl, &QPushButton::clicked, this, [this] { bnCtrlClick(); });
    connect(bnCancel, &QPushButton::clicked, this, [this] { bnCancelClick(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

    m_model = new ui::DbfTableModel(this);
    auto *titles = new ControlTitles(this);
    titles->setSourceModel(m_model);
    m_model->setTable(&m_dm.taCtrl);
    DBG->setModel(titles);
    FormCreate();
}

// Selects the first kind so that a run has a current row from the start. A missing or unreadable
// Ministry file is only reported: the window still opens, and object and year can be typed by
// hand.
void TfmViewCtrl::FormCreate()
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (c < kShownColumns)
            DBG->setColumnWidth(c, kColumns[c].width);
        else
            DBG->setColumnHidden(c, true);
    }
    if (m_model->rowCount() > 0)
        DBG->setCurrentIndex(DBG->model()->index(0, 0));
    m_home = ProgramFolder();
    const QString path = MinistryFolderFile(kMinistryFileName);
    if (!QFileInfo(path).isFile()) {
        ui::information(kMinistryFileMissing);
        return;
    }
    try {
        // The table is shared with the caller and may still be open from earlier use, so it is
        // closed before being opened on this path. It is opened read-only and shared, and this
        // window does not close it afterwards.
        if (m_medstat.isOpen())
            m_medstat.close();
        m_medstat.open(path, DbfTable::Access::ReadOnly, DbfTable::Share::Shared);
        m_medstat.first();
        EditOb->setText(m_medstat.asString(QStringLiteral("A2")).trimmed());
        EditGod->setText(m_medstat.asString(QStringLiteral("A1")).trimmed());
    } catch (const DbfError &) {
        ui::error(QStringLiteral("Не найден BDE"));
    }
}

// The checks run from the cheapest to the costliest, and each failure reports its reason and
// returns. Nothing on disk is touched until the input, the keys and the presence of the program
// have all been confirmed.
void TfmViewCtrl::bnCtrlClick()
{
    const QString object = EditOb->text().trimmed();
    if (object.isEmpty()) {
        ui::information(QStringLiteral("Не задан объект"));
        EditOb->setFocus();
        return;
    }
    if (EditGod->text().trimmed().isEmpty()) {
        ui::information(QStringLiteral("Не задан год"));
        EditGod->setFocus();
        return;
    }
    // Turns the typed year into a ControlYear, with the current year as reference, or into nothing
    // when the text is refused. Later steps use this result, not the typed text.
    const std::optional<ControlYear> year = ControlYearOf(EditGod->text(), QDate::currentDate().year());
    if (!year) {
        ui::information(kControlYearRefused);
        EditGod->setFocus();
        return;
    }
    if (!m_medstat.isOpen()) {
        ui::information(kMinistryFileMissing);
        return;
    }
    DbfTable &ctrl = m_dm.taCtrl;
    // Without a current cell the row is -1, which is raised to 0, the first kind.
    const int row = std::max(0, DBG->currentIndex().row());
    // The order of the tests matters: the row count is checked before recNo is asked for a row,
    // and go then moves the table to that record, which ReadControlRow reads below.
    if (!ctrl.isOpen() || m_model->rowCount() == 0 || !ctrl.go(m_model->recNo(row))) {
        ui::information(QStringLiteral("В файле CONTROL.DBF нет видов контроля"));
        return;
    }
    QString parameters;
    try {
        const ControlRow kind = ReadControlRow(ctrl);
        // An empty text means the keys are accepted; otherwise the text is the reason shown to the
        // user.
        const QString refusal = CheckControlKeys(m_medstat, kind, object, *year);
        if (!refusal.isEmpty()) {
            ui::information(refusal);
            return;
        }
        parameters = ControlParameterText(kind, object, year->fullYear);
    } catch (const DbfError &e) {
        ui::error(e.message());
        return;
    }
    const QString program = FileInFolder(m_home, kControlProgramName);
    if (!QFileInfo(program).isFile()) {
        ui::information(QStringLiteral("Не найдена подпрограмма контроля STATCTRL.EXE!"));
        return;
    }
    const QString index = MinistryFolderFile(kMinistryIndexName);
    // The index must go before the program starts. A failed removal is reported, but the run
    // continues.
    if (QFileInfo::exists(index) && !QFile::remove(index))
        ui::error(QStringLiteral("Ошибка при удалении файла MEDCTAT.NTX"));
    EditOb->setText(parameters);

    bool started = false;
    {
        // The inner block ends the wait cursor before any message box below appears.
        kit::WaitCursor wait;
        started = RunAndWait(ControlRunner(m_dm), program, parameters, m_home);
    }
    if (!started) {
        ui::error(QStringLiteral("Не удалось запустить программу контроля ") + program);
        return;
    }
    // The result is judged by this file alone: if it is absent after the run, the user is told
    // there are no errors.
    if (!QFileInfo(MinistryFolderFile(kFindingsName)).isFile()) {
        ui::information(QStringLiteral("Ошибок нет! Поздравляем!"));
        return;
    }
    if (ui::askYesNo(QStringLiteral("Протокол ошибок в файле ERR0.TXT. Показать?")) == ui::MessageButton::Yes)
        SpeedButton1Click();
}

void TfmViewCtrl::SpeedButton1Click()
{
    const QString path = MinistryFolderFile(QStringLiteral("ERR0.TXT"));
    if (!QFileInfo(path).isFile()) {
        ui::information(QStringLiteral("Файл ") + path + QStringLiteral(" с сообщениями об ошибках не найден!"));
        return;
    }
    QString error;
    // No value means the file could not be read and error holds the reason; an empty list is a
    // valid result and shows an empty protocol.
    const std::optional<QStringList> lines = ReadControlFindings(path, &error);
    if (!lines) {
        ui::error(error);
        return;
    }
    QString text;
    // Every line gets its own line end, the last one too: "a" and "b" become "a\r\nb\r\n".
    for (const QString &line : *lines)
        text += line + QStringLiteral("\r\n");
    const QString caption = QStringLiteral("Протокол ошибок");
    // A protocol viewer registered under this link takes precedence; without one the window is
    // opened directly.
    if (const auto show = registry().Link(links::ShowProtocol))
        show(caption, text);
    else
        ShowProtocolWindow(caption, text);
}

// Runs do not close the window, whatever their result, so it ends here with the rejected code.
void TfmViewCtrl::bnCancelClick()
{
    reject();
}
