// The dialog "Ведомость учета посещений" (form fmF39): the period and the
// doctors of form 039, the department and the kind of help of form 007.
// The report-table window opens it over its workbook
// (links::VisitRegisterDialog), holding it in fmF39 while it is shown; the
// builds are VisitRegisterForms.h. It keeps the doctors list it opened, and
// with it the selection of doctors, until it is freed.
#pragma once

#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "statforms/api/StatFormLinks.h"

#include <QDate>
#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TfmF39 : public QDialog
{
    Q_OBJECT
public:
    explicit TfmF39(QWidget *parent = nullptr, const links::ReportTableContext &table = {});
    ~TfmF39() override;

    QLabel *lbMessage = nullptr;
    QDateEdit *DateEhStart = nullptr;
    QDateEdit *DateEhFinish = nullptr;
    QLineEdit *EditDoctors = nullptr;
    QToolButton *bbDoctorSelect = nullptr;
    QCheckBox *cxZero = nullptr;
    QCheckBox *cxKab = nullptr;
    QCheckBox *cbSMPers = nullptr;
    QCheckBox *cxSpec = nullptr;
    QFrame *pnOtd = nullptr;
    QLineEdit *edOtdel = nullptr;
    QLabel *laOtdelName = nullptr;
    QComboBox *cbHelpKind = nullptr;
    QProgressBar *ProgBar = nullptr;
    QPushButton *bnExecute = nullptr;
    QPushButton *bnCancel = nullptr;

    void FormActivate(const QDate &today = QDate::currentDate());
    void bbDoctorSelectClick();
    bool CheckDepartment();
    void bnExecuteClick();
    // Bookmarks when there are any, else every row when all are selected.
    int SelectionCount() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pickDepartment();
    bool is039() const;

    links::ReportTableContext m_table;
    std::unique_ptr<links::DoctorsSelection> m_doctors;
    int m_reception = 0;
    bool m_activated = false;
};

// The form-039 dialog: made at start-up, replaced by the report-table
// window's own instance while that one is shown.
extern TfmF39 *fmF39;
