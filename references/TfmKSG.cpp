/*
 * Shows the rows of the shared dataset cdsStandart in a grid and replaces them from a DBF file the
 * user chooses. The constructor ties the grid to the data module's dataset, and the window works
 * without rows when there is no data module. An import goes from acExcelExecute to LoadFile, which
 * has TariffRoutines do the writing while a progress bar advances, and then reopens the dataset.
 * The other buttons lead to the reference viewer, told what to show through a global, and to the
 * rates window.
 */
#include "references/TfmKSG.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/WaitCursor.h"
#include "references/TariffOpeners.h"
#include "references/TariffRoutines.h"
#include "references/TfmKSGview.h"
#include "references/TfmTarif.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;

TfmKSG *fmKSG = nullptr;

namespace {

const QString kSection = QStringLiteral("KSG");

} // namespace

TfmKSG::TfmKSG(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmKSG"));
    setWindowTitle(QStringLiteral("Клинико-статистические группы"));
    m_ds = Datamod ? Datamod->dataSet(QStringLiteral("cdsStandart")) : nullptr;

    acExcel = ui::addWindowAction(this, "acExcel", QStringLiteral("Импорт из DBF"));
    acExit = ui::addWindowAction(this, "acExit", QStringLiteral("Выход"), QKeySequence(Qt::CTRL | Qt::Key_X));
    // Reloading the groups edits a tariff table.
    acExcel->setEnabled(CurrentUser.REF_REGISTER_EDIT);

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto *load = new QPushButton(acExcel->text(), this);
    load->setObjectName(QStringLiteral("btExcel"));
    // QDialog lets Enter press an auto-default button; switching this off on each button here
    // keeps Enter in the grid from starting an import or opening a window.
    load->setAutoDefault(false);
    // The button copies the action's state once, so it must come after the rights check on acExcel
    // above.
    load->setEnabled(acExcel->isEnabled());
    connect(load, &QPushButton::clicked, acExcel, &QAction::trigger);
    buttons->addWidget(load);
    const std::pair<const char *, const char *> viewers[] = {
        {"KSG2COMB", "KSG2COMB"}, {"УК", "KSGUK"}, {"KSKP", "KSGKSK"}, {"SCHM_LEK", "KSGSCHM"}, {"DZP ", "KSGDZP"}};
    for (const auto &[caption, key] : viewers) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QStringLiteral("sb") + QString::fromLatin1(key));
        b->setAutoDefault(false);
        // The key is captured as its own QString because the loop variables are gone by the time
        // the button is clicked.
        connect(b, &QPushButton::clicked, this, [this, k = QString::fromLatin1(key)] { OpenViewer(k); });
        buttons->addWidget(b);
    }
    sbKsgspr = new QPushButton(QStringLiteral("Тариф и коэф"), this);
    sbKsgspr->setObjectName(QStringLiteral("sbKsgspr"));
    sbKsgspr->setAutoDefault(false);
    connect(sbKsgspr, &QPushButton::clicked, this, &TfmKSG::sbKsgsprClick);
    buttons->addWidget(sbKsgspr);
    buttons->addStretch();
    layout->addLayout(buttons);

    grid = new ui::DataGrid(this);
    grid->setObjectName(QStringLiteral("dbgKSG"));
    layout->addWidget(grid, 1);
    pbLoad = new QProgressBar(this);
    pbLoad->setObjectName(QStringLiteral("pbLoad"));
    pbLoad->setTextVisible(false);
    pbLoad->hide();
    layout->addWidget(pbLoad);
    resize(820, 540);

    if (m_ds) {
        grid->setDataSet(m_ds);
        ui::DataSetGridModel::Column date{QStringLiteral("DATEV"), QStringLiteral("Дата")};
        grid->gridModel()->setColumns({{QStringLiteral("COD_KSG"), QStringLiteral("Код")},
                                       {QStringLiteral("NAME"), QStringLiteral("Название")},
                                       {QStringLiteral("KP"), QStringLiteral("Коэфф")},
                                       date,
                                       {QStringLiteral("V006"), QStringLiteral("V006")},
                                       {QStringLiteral("NOT_KUS"), QStringLiteral("NOT_KUS")}});
        SortOnlyBy(grid, {QStringLiteral("COD_KSG"), QStringLiteral("NAME")});
        grid->horizontalHeader()->setSortIndicatorShown(true);
        // Sections count from 0, so 1 is NAME, one of the two columns passed to SortOnlyBy.
        grid->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    }
    connect(acExcel, &QAction::triggered, this, &TfmKSG::acExcelExecute);
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
}

TfmKSG::~TfmKSG()
{
    if (fmKSG == this)
        fmKSG = nullptr;
}

void TfmKSG::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The layout is restored at the first show only, so showing the window again keeps the user's
    // changes. A set m_ds also means Datamod existed at construction, which StatIni below relies
    // on.
    if (m_activated || !m_ds)
        return;
    m_activated = true;
    grid->restoreLayout(Datamod->StatIni(), kSection);
}

void TfmKSG::done(int result)
{
    // accept, reject and closing the window all end here, so the layout is saved whichever way the
    // user leaves.
    if (m_ds)
        grid->saveLayout(Datamod->StatIni(), kSection);
    QDialog::done(result);
}

void TfmKSG::reopen()
{
    try {
        m_ds->Close();
        m_ds->Open();
    } catch (const std::exception &e) {
        ui::error(kit::messageText(e), kit::applicationTitle());
    }
}

void TfmKSG::acExcelExecute()
{
    if (!acExcel->isEnabled())
        return;
    const auto path = ui::openFile(acExcel->text(), ProgramFolder(), QStringLiteral("Файлы *.DBF|*.dbf"));
    if (path)
        LoadFile(*path);
}

void TfmKSG::LoadFile(const QString &path)
{
    // Checked again although acExcel is disabled without the right, because LoadFile is public and
    // can be called with a path directly.
    if (!m_ds || !CurrentUser.REF_REGISTER_EDIT)
        return;
    platform::dbf::DbfTable table;
    try {
        table.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + kit::messageText(e), ui::kErrorCaption);
        return;
    }
    TariffRoutines routines(*Datamod);
    routines.RecordDone = [this] {
        pbLoad->setValue(pbLoad->value() + 1);
        // Lets the bar repaint during the load while user input is held back, so no click can
        // start a second import midway.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // QProgressBar shows a busy indicator for the range 0 to 0; an empty file therefore gets 0 to
    // 1.
    pbLoad->setRange(0, std::max(1, table.recordCount()));
    pbLoad->setValue(0);
    pbLoad->show();
    TariffLoadResult result;
    {
        // The inner block ends the wait cursor before an error message can appear.
        kit::WaitCursor busy;
        result = routines.LoadKsgGroups(table, path);
    }
    table.close();
    // Done after a failed load too, so the grid shows what the table now holds.
    reopen();
    pbLoad->hide();
    if (result.outcome == TariffLoadResult::Failed)
        ui::error(result.error, kit::applicationTitle());
}

void TfmKSG::OpenViewer(const QString &key)
{
    // Must be set first: the viewer reads this global in its constructor and again when it is
    // activated.
    ViewerTableName = key;
    ShowReferenceViewer(this);
}

void TfmKSG::sbKsgsprClick()
{
    OpenKsgRates(this);
}
