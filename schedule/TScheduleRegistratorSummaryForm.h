// "Сводка записей на приём": the patient's bookings from today on; "Показать"
// leads back to the chosen one (the booking window moves there, or the
// working-day editor opens on it), and the summary closes.
#pragma once

#include <QDate>
#include <QDialog>
#include <QTime>

#include <functional>

class QLabel;
class QPushButton;
class ScheduleData;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

// A booking of the summary: element, date, start and the element's name.
struct ScheduleBooking
{
    int element = 0;
    QDate date;
    QTime start;
    QString subject;
};

class TScheduleRegistratorSummaryForm : public QDialog
{
    Q_OBJECT
public:
    // CreateSummary: the label, the list opened for the patient, "Показать"
    // enabled when it has rows. `show` is the opener's way to a booking.
    TScheduleRegistratorSummaryForm(QWidget *owner, const QString &patientCaption, int userId, int patientId,
                                    ScheduleData &data, std::function<void(const ScheduleBooking &)> show);

    int UserId = 0;
    int PatientId = 0;

    platform::db::ClientDataSet *Bookings = nullptr;
    platform::ui::DataGrid *DBGrid = nullptr;
    QLabel *lbPatient = nullptr;
    QPushButton *btnShow = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showBooking();

    std::function<void(const ScheduleBooking &)> m_show;
};
