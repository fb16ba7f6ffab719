// The morbidity dialog (form fmZabol, "Форма по заболеваемости"): the
// period and the clinic choice for the fill command of a morbidity table;
// "Выполнить" runs the table's filler (MorbidityForms.h) on the workbook of
// the open report-table window and closes. Made once after the login and
// reused; the fill command reaches it through the registry.
#pragma once

#include "platform/ui/kit/PeriodHead.h"
#include "platform/ui/kit/Window.h"

#include <QDate>

class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QGroupBox;
namespace platform::sheet { class Workbook; }

class TfmZabol : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TfmZabol(QWidget *parent = nullptr);

    // The workbook of the open table window, set by the opener.
    platform::sheet::Workbook *Book = nullptr;

    QLabel *lbMessage = nullptr;
    platform::ui::kit::PeriodHead *Head = nullptr;
    QDateEdit *DateStart = nullptr;
    QDateEdit *DateFinish = nullptr;
    QGroupBox *rgLPU = nullptr;
    QRadioButton *rbAllLpu = nullptr;      // "всех ЛПУ"
    QRadioButton *rbCurrentLpu = nullptr;  // "текущего ЛПУ"
    QPushButton *bnExecute = nullptr;
    QPushButton *bnCancel = nullptr;
    QLabel *lbProgress = nullptr;
    QProgressBar *PrBar = nullptr;

    // The default period, its text and the clinic choice (on every showing).
    void FormActivate(const QDate &today = QDate::currentDate());
    void bnExecuteClick();
    bool Running() const { return m_running; }

protected:
    void Showing() override;
    bool CloseQuery() override;

private:
    bool m_running = false;
};

extern TfmZabol *fmZabol;
