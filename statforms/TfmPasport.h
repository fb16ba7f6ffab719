// The dialog "Паспорт участка" (form fmPasport): the period, the district
// and the doctor of the district passport's lists "LR2", "LR3", "LR4" and of
// the batch of visit coupons "ТАЛОНЫ" ("Печать пачки талонов"). The
// report-table window opens it over its workbook (links::DistrictPassportDialog);
// the fills themselves are PassportFills.h.
#pragma once

#include "core/Registry.h"
#include "statforms/api/StatFormLinks.h"
#include "statforms/PassportFills.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
namespace platform::sheet { class SheetView; }

class TfmPasport : public QDialog
{
    Q_OBJECT
public:
    TfmPasport(const links::ReportTableContext &table, QWidget *parent = nullptr);

    QDateEdit *DateEhStart = nullptr;
    QDateEdit *DateEhFinish = nullptr;
    QLineEdit *edUch = nullptr;
    QCheckBox *cxViz = nullptr;
    QFrame *pnVrach = nullptr;
    QLineEdit *edKodDoctor = nullptr;
    QLabel *laDoctorFamily = nullptr;
    QCheckBox *cbPodt = nullptr;
    QProgressBar *ProgrBar = nullptr;
    QPushButton *bnExecute = nullptr;
    QPushButton *bnCancel = nullptr;

    // The chosen doctor's F_ID (0 for none).
    int DoctorId = 0;

    void FormActivate(const QDate &today = QDate::currentDate());
    void bnExecuteClick();
    // Looks the typed district up on Enter; false when refused.
    bool CheckDistrict();
    // Looks the typed doctor code up on leaving; false when refused.
    bool CheckDoctor();

    // A coupon's print; by default the table's view prints without the
    // print dialog. Tests print to PDF files here.
    static std::function<std::optional<statforms::PrintFailure>(platform::sheet::SheetView &)> PrintHook;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pickDistrict();
    void pickDoctor();
    std::optional<statforms::PrintFailure> printCoupon();

    links::ReportTableContext m_table;
    bool m_activated = false;
};
