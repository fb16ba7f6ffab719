/*
 * Shows one patient's bookings in a modal list and lets the user jump to one of them or print them
 * all. The constructor builds the widgets and reads the list once; showBooking copies the current
 * row into a ScheduleBooking, hands it to the caller's callback and closes the dialog. Hiding
 * closes the dataset, so a dialog that has been hidden has no rows left and a new one must be
 * built for the next use.
 */
#include "schedule/TScheduleRegistratorSummaryForm.h"

#include "schedule/ScheduleCommands.h"
#include "schedule/ScheduleData.h"
#include "schedule/ScheduleGridPainting.h"
#include "schedule/SchedulePrint.h"
#include "schedule/ScheduleShared.h"

#include "core/CurrentPatient.h"

#include "core/ApplicationError.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/kit/Keys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using platform::db::ClientDataSet;

// The print handler keeps a reference to data, so data must outlive the dialog. The show callback
// may be empty; showBooking then just closes the window.
TScheduleRegistratorSummaryForm::TScheduleRegistratorSummaryForm(QWidget *owner, const QString &patientCaption,
                                                                 int userId, int patientId, ScheduleData &data,
                                                                 std::function<void(const ScheduleBooking &)> show)
    : QDialog(owner), UserId(userId), PatientId(patientId), m_show(std::move(show))
{
    setObjectName(QStringLiteral("ScheduleRegistratorSummaryForm"));
    setWindowTitle(QStringLiteral("Сводка записей на приём"));

    Bookings = new ClientDataSet(this);
    Bookings->setObjectName(QStringLiteral("cdsSummary"));
    lbPatient = new QLabel(patientCaption, this);
    lbPatient->setObjectName(QStringLiteral("lbPatient"));
    DBGrid = new platform::ui::DataGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setItemDelegate(new ScheduleGridDelegate(
        DBGrid,
        [](const ClientDataSet &rows, int row) -> std::optional<ScheduleColorKey> {
            // Any value other than "0" counts as blocked, empty text included.
            return ScheduleRowText(rows, row, QStringLiteral("BLOCKED")) != QLatin1String("0")
                     ? ScheduleColorKey::Lock
                     : ScheduleColorKey::Busy;
        },
        true));
    DBGrid->setDataSet(Bookings);
    DBGrid->gridModel()->setColumns({{QStringLiteral("WORK_DATE"), QStringLiteral("Дата")},
                                     {QStringLiteral("START_TIME"), QStringLiteral("Начало")},
                                     {QStringLiteral("END_TIME"), QStringLiteral("Конец")},
                                     {QStringLiteral("SUBJECT"), QStringLiteral("Врач / Кабинет")}});

    btnShow = new QPushButton(QStringLiteral("Показать"), this);
    btnShow->setObjectName(QStringLiteral("btnShow"));
    btnPrint = new QPushButton(QStringLiteral("Печать"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnHelp = new QPushButton(QStringLiteral("Помощь"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnShow);
    buttons->addWidget(btnPrint);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbPatient);
    layout->addWidget(DBGrid, 1);
    layout->addLayout(buttons);

    connect(btnShow, &QPushButton::clicked, this, &TScheduleRegistratorSummaryForm::showBooking);
    connect(btnPrint, &QPushButton::clicked, this, [this, &data] {
        // The patient of the main window, as its summary heads it.
        const CurrentPatient &patient = currentPatient();
        // Without a current patient nothing is read, and the printout gets an empty name and a
        // null date. The date is also null when ReadPatient returns nothing.
        const auto read = patient.Key() > 0 ? data.ReadPatient(patient.Key()) : std::nullopt;
        ShowPrinted(PrintScheduleList(this, ScheduleSummaryPrint(patient.Key() > 0 ? patient.FullName() : QString(), read ? read->birthday : QDate(), *Bookings)));
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowScheduleHelp(objectName()); });
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // F1 goes through the button, so key and button share one help handler.
    connect(f1, &QShortcut::activated, btnHelp, &QPushButton::click);
    platform::ui::kit::onDoubleClick(DBGrid->viewport(), [this] {
        // On an empty list the button is disabled, and a double click does nothing.
        if (btnShow->isEnabled())
            btnShow->click();
        return true;
    });

    // The list is read only here, so the state given to btnShow below stays right while the dialog
    // is open. An exception leaves the constructor, and the dialog is never shown.
    data.OpenPatientSummary(*Bookings, patientId);
    btnShow->setEnabled(!Bookings->IsEmpty());
    resize(560, 360);
}

void TScheduleRegistratorSummaryForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (Bookings->Active())
        RestoreGridColumnWidths(DBGrid);
}

void TScheduleRegistratorSummaryForm::hideEvent(QHideEvent *event)
{
    closeScheduleList(DBGrid, *Bookings);
    QDialog::hideEvent(event);
}

void TScheduleRegistratorSummaryForm::showBooking()
{
    if (!Bookings->Active() || Bookings->IsEmpty())
        return;
    // The values are copied out while Bookings is open, because accept hides the dialog and
    // hideEvent then closes the list.
    ScheduleBooking booking;
    booking.element = Bookings->FieldByName(QStringLiteral("ID_ELEMENT")).Value().toInt();
    booking.date = Bookings->FieldByName(QStringLiteral("WORK_DATE")).AsDate();
    booking.start = Bookings->FieldByName(QStringLiteral("START_TIME")).AsTime();
    booking.subject = scheduleText(*Bookings, QStringLiteral("SUBJECT"));
    // The callback moves the lists of the calling window and may throw. The error is shown here
    // and the dialog still closes, so the exception does not escape from the button's slot.
    try {
        if (m_show)
            m_show(booking);
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
    accept();
}
