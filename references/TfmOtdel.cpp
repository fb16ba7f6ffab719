/*
 * Fits the common code-and-name book of TfmDolgBase to inpatient departments. The constructor
 * hands the base its dataset, names and messages, then adds the department's own panel fields and
 * grid columns. The grid's layout is read from Datamod's settings at the first show and written
 * back when the window closes. A load from DBF is done by TfmDolgLoad, and the list is read again
 * afterwards unless the file was refused.
 */
#include "references/TfmOtdel.h"

#include "references/TfmDolgLoad.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/ErrorText.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QVBoxLayout>

namespace ui = platform::ui;
namespace kit = platform::ui::kit;

namespace {
// Restoring and saving must name the same section, or the saved layout is not found again.
const QString kLayoutSection = QStringLiteral("OTDELS");
}

TfmOtdel::TfmOtdel(QWidget *parent)
    : TfmDolgBase(Datamod->dataSet(QStringLiteral("cdsOtdel")),
                  {QStringLiteral("OTDEL"), QStringLiteral("spIDOtdel"), QStringLiteral("STACIONAR"),
                   QStringLiteral("OTDEL"), QStringLiteral("Отделение с таким кодом уже есть в справочнике"),
                   QStringLiteral("Этот код отдела имеется в записях базы данных.\r\rУдаление невозможно."),
                   QStringLiteral("Ошибка при сохранении отделения:")},
                  parent)
{
    setObjectName(QStringLiteral("fmOtdel"));
    setWindowTitle(QStringLiteral("Отделения"));
    edName->setMaxLength(30);
    addPanelField(QStringLiteral("Код в реестре"), QStringLiteral("EXTKOD"), 0, &edExtKod);
    addPanelField(QStringLiteral("Тип отделения"), QStringLiteral("PL_BOLN"), 9, &edPlBoln);

    // The plan figures stay hidden, as in the clinic's own layout.
    gbPlan = new QGroupBox(QStringLiteral("Плановые показатели"), edCode->parentWidget());
    gbPlan->setObjectName(QStringLiteral("gbPlan"));
    auto *plan = new QFormLayout(gbPlan);
    // addPanelField puts a field into the panel's own form, and this carries it over to the plan
    // box. The label must be looked up before takeRow, which removes the row but leaves both
    // widgets alive. addRow makes a new label from the text, so the old one is deleted.
    const auto move = [plan, this](QLineEdit *e) {
        QWidget *label = panelForm()->labelForField(e);
        panelForm()->takeRow(e);
        plan->addRow(static_cast<QLabel *>(label)->text(), e);
        delete label;
    };
    addPanelField(QStringLiteral("Койки"), QStringLiteral("PL_BEDS"), 9, &edPlBeds);
    move(edPlBeds);
    addPanelField(QStringLiteral("Койко-дни"), QStringLiteral("PL_BDAYS"), 0, &edPlBdays);
    move(edPlBdays);
    addPanelField(QStringLiteral("Пациенты"), QStringLiteral("PL_PAT"), 9, &edPlPat);
    move(edPlPat);
    addPanelField(QStringLiteral("Ср.срок лечения"), QStringLiteral("SRDLIT"), 0, &edSrdlit);
    move(edSrdlit);
    panelLayout()->addWidget(gbPlan);
    gbPlan->setVisible(false);
    setEnterChain({edCode, edName, edExtKod, edPlBoln});
    // These four sit in the hidden box, so they are left out of the Enter chain above and get only
    // the Escape handling.
    for (QLineEdit *e : {edPlBeds, edPlBdays, edPlPat, edSrdlit})
        cancelOnEscape(e);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbOtdel"));
    status->addWidget(new QLabel(QStringLiteral("Территория"), status));
    layout()->addWidget(status);

    QVector<ui::DataSetGridModel::Column> columns;
    columns.append({QStringLiteral("KOD"), QStringLiteral("Код"), 60});
    columns.append({QStringLiteral("NAME"), QStringLiteral("Название"), 120});
    columns.append({QStringLiteral("PL_BOLN"), QStringLiteral("Тип"), 0});
    Grid()->gridModel()->setColumns(columns);
    Grid()->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    Grid()->horizontalHeader()->setSortIndicatorShown(true);
    Grid()->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
}

TfmOtdel::~TfmOtdel() = default;

void TfmOtdel::showEvent(QShowEvent *event)
{
    TfmDolgBase::showEvent(event);
    // A window can be shown more than once; restoring again would undo the widths the user has set
    // since.
    if (m_layoutRestored)
        return;
    m_layoutRestored = true;
    Grid()->restoreLayout(Datamod->StatIni(), kLayoutSection);
}

void TfmOtdel::done(int result)
{
    // accept and reject both end here, so an open edit panel keeps the window from closing until
    // it is saved or cancelled.
    if (Panel() != PanelState::Hidden)
        return;
    Grid()->saveLayout(Datamod->StatIni(), kLayoutSection);
    TfmDolgBase::done(result);
}

void TfmOtdel::LoadFromDbf(const QString &path)
{
    // Only the fund's own file of departments replaces the book.
    if (QFileInfo(path).fileName().toUpper() != QLatin1String("OTDELS.DBF"))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The name test ignores the folder and the letter case, so otdels.dbf gets this far, while any
    // other name has returned without a message.
    const LoadOutcome outcome = TfmDolgLoad::LoadDepartments(Datamod->SQLConnection1, path, HospitalLpuCode);
    QApplication::restoreOverrideCursor();
    if (outcome.result == LoadOutcome::Result::Refused) {
        ui::error(outcome.message);
        return;
    }
    // A failed load gets here as well as a good one, so the list shows what the table holds now
    // before the error is shown. A refused load has returned above with the list as it was.
    reopenKeepingCursor();
    if (outcome.result == LoadOutcome::Result::Failed)
        kit::showError(QString(), platform::db::Error(platform::db::ErrorKind::Database, outcome.message),
                       {QString(), QStringLiteral("  ")});
}
