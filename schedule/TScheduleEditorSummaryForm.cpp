/*
 * Shows a read-only grid of hourly counts for one element and day. The constructor builds the
 * widgets, fills the Summary dataset through ScheduleData and only then attaches it to the grid,
 * whose delegate picks each row's colour from the same counts. Column widths are restored on show
 * and saved on hide, and hiding also closes the dataset, so a form serves one showing.
 * ShowScheduleSummary wraps this life cycle and catches what construction throws.
 */
#include "schedule/TScheduleEditorSummaryForm.h"

#include "schedule/ScheduleData.h"
#include "schedule/ScheduleGridPainting.h"
#include "schedule/ScheduleShared.h"
#include "schedule/TScheduleEditorPeriodForm.h"

#include "core/ApplicationError.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using platform::db::ClientDataSet;

TScheduleEditorSummaryForm::TScheduleEditorSummaryForm(QWidget *owner, const QString &elementCaption,
                                                       const QDate &workDate, int elementId, ScheduleData &data)
    : QDialog(owner), ElementId(elementId)
{
    setObjectName(QStringLiteral("ScheduleEditorSummaryForm"));
    setWindowTitle(QStringLiteral("Почасовая сводка"));

    // Owned by the form through its Qt parent, like the widgets, so nothing here deletes it by
    // hand.
    Summary = new ClientDataSet(this);
    Summary->setObjectName(QStringLiteral("cdsSummary"));
    lbElement = new QLabel(elementCaption, this);
    lbElement->setObjectName(QStringLiteral("lbElement"));
    lbDate = new QLabel(ScheduleDateCaption(workDate), this);
    lbDate->setObjectName(QStringLiteral("lbDate"));

    DBGrid = new platform::ui::DataGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate calls this with the dataset and a row number to get that row's colour key.
    DBGrid->setItemDelegate(new ScheduleGridDelegate(
        DBGrid,
        [](const ClientDataSet &rows, int row) -> std::optional<ScheduleColorKey> {
            const auto value = [&](const char *field) {
                const platform::db::Field *f = rows.FindField(QString::fromLatin1(field));
                // A field absent from the dataset gives an invalid QVariant instead of a null
                // pointer access.
                return f ? rows.ValueAt(row, f->Index()) : QVariant();
            };
            return SummaryHourColor(value("PATIENTS"), value("RECEPTIONS"));
        },
        false));

    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnHelp = new QPushButton(QStringLiteral("Помощь"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbElement);
    layout->addWidget(lbDate);
    layout->addWidget(DBGrid, 1);
    layout->addLayout(buttons);

    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowScheduleHelp(objectName()); });
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, btnHelp, &QPushButton::click);

    // If this throws, the constructor is left before anything is shown, and the QDialog base
    // deletes the children made so far. The data layer is used only here, so the form keeps no
    // reference to it.
    data.OpenDoctorSummary(*Summary, elementId, workDate);
    DBGrid->setDataSet(Summary);
    // The colour callback above looks up PATIENTS and RECEPTIONS by the same names, so a renamed
    // field has to be changed in both places.
    DBGrid->gridModel()->setColumns({{QStringLiteral("HOURS"), QStringLiteral("Часы")},
                                     {QStringLiteral("PATIENTS"), QStringLiteral("Пациентов")},
                                     {QStringLiteral("RECEPTIONS"), QStringLiteral("Всего")}});
    resize(380, 320);
}

void TScheduleEditorSummaryForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The widths are fitted to the grid's client area, known once shown.
    if (Summary->Active())
        RestoreGridColumnWidths(DBGrid);
}

void TScheduleEditorSummaryForm::hideEvent(QHideEvent *event)
{
    if (Summary->Active()) {
        // Widths are saved while the dataset is still open. Closing it then makes the Active
        // checks fail, so a repeated hide saves nothing and a later show restores nothing.
        SaveGridColumnWidths(DBGrid);
        Summary->Close();
    }
    QDialog::hideEvent(event);
}

void ShowScheduleSummary(QWidget *owner, const QString &elementCaption, const QDate &workDate, int elementId,
                         ScheduleData &data)
{
    // Construction stands inside the try because the constructor runs the query. The form is a
    // local object, so it is already destroyed when the handler reports the error.
    try {
        TScheduleEditorSummaryForm form(owner, elementCaption, workDate, elementId, data);
        form.exec();
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
}
