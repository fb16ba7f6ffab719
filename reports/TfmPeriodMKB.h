// The selection by ICD range ("Выборка по МКБ"): the period, an ICD-10 code
// range, a district and, when the template asks for one, a doctor, for the
// two tables the report-table window's fill command opens it on. "SQLM"
// hands the values to the table window's own run (RunSqlmFill);
// "SQLN" selects the patients itself (IcdSelection.h) by district, work
// place and work kind.
#pragma once

#include "reports/ReportFill.h"

#include <QDate>
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
namespace platform::sheet { class Workbook; }
namespace platform::ui::kit { class CodedField; }

class TfmPeriodMKB : public QDialog
{
    Q_OBJECT
public:
    explicit TfmPeriodMKB(QWidget *parent = nullptr);

    // The workbook of the open table window, set by the opener.
    platform::sheet::Workbook *Book = nullptr;

    QDateEdit *DateEhStart = nullptr;
    QDateEdit *DateEhFinish = nullptr;
    QLineEdit *edNMKB = nullptr;
    QLineEdit *edVMKB = nullptr;
    QLabel *lbUch = nullptr;
    QLineEdit *edUch = nullptr;
    QLabel *lbDoctors = nullptr;
    QLineEdit *edKodDoctor = nullptr;
    QWidget *pnVFD = nullptr;
    QLabel *laWorkP = nullptr;
    QLineEdit *edWorkP = nullptr;
    QLabel *lbWorkP = nullptr;
    QLabel *laWKind = nullptr;
    QLineEdit *edWKind = nullptr;
    QLabel *lbWKind = nullptr;
    QProgressBar *ProgrBar = nullptr;
    QPushButton *bnExecute = nullptr;
    QPushButton *bnCancel = nullptr;

    // The period, the doctor field, the captions and the "SQLN" panel (on
    // every showing).
    void FormActivate(const QDate &today = QDate::currentDate());
    void bnExecuteClick();

    // The checks of leaving a field (true: the code passes).
    bool CheckIcdBound(QLineEdit *field);
    bool CheckDistrict();
    bool CheckWorkPlace();
    bool CheckWorkKind();

    // What an "SQLM" run takes after OK.
    PeriodMkbChoice Choice() const;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    bool isSqln() const;
    void pickIcd(QLineEdit *field);
    void pickDistrict();
    void pickWorkPlace();
    void pickWorkKind();
    void icdLayout(QLineEdit *field);

    platform::ui::kit::CodedField *m_lower = nullptr;
    platform::ui::kit::CodedField *m_upper = nullptr;
    platform::ui::kit::CodedField *m_district = nullptr;
    platform::ui::kit::CodedField *m_workPlace = nullptr;
    platform::ui::kit::CodedField *m_workKind = nullptr;
    QString m_notedLayout;
    bool m_running = false;
};
