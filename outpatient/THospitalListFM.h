// "Больничный листок": the current patient's certificates of incapacity and
// sick notes over the data module's FcdsHList, one document at a time in
// bound controls, with the list panel, the checked save and the print into
// the template "Больничный".
#pragma once

#include "platform/ui/kit/GridWindow.h"

#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDatamod;

namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class Workbook; }
namespace platform::ui { class DataGrid; class NullableDateEdit; class FieldBinding; }

class THospitalListFM : public platform::ui::kit::GridWindow
{
    Q_OBJECT
public:
    THospitalListFM(TDatamod &dm, QWidget *parent = nullptr);
    ~THospitalListFM() override;

    // 1 opened from the visit editor, 0 from the stay card.
    bool FromVisit = true;
    // The remembered chair of the medical commission.
    QString Chair;

    void FcdsHospListAfterScroll();
    void FormShow();
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acListExecute();
    void acPrintExecute();
    // False when a check refused or the write failed (still editing then).
    bool acSaveExecute();
    void bCancelClick();
    // False when the representative card refused.
    bool cbDBKodExit();
    void cxDBTypeWorkClick();
    void cbVKClick();
    void dteFree1Exit();
    void dteFree2Exit();
    void dteWorkDateExit();
    void dteStacDateEndExit();
    void edDBContListNumberExit();
    void UpdateActions() override;

    // The document's cells in the template's workbook; public for the tests.
    void FillPrint(platform::sheet::Workbook &book);

    platform::db::ClientDataSet &HList() const { return Rows(); }

    QAction *acAdd = nullptr, *acEdit = nullptr, *acDel = nullptr, *acList = nullptr, *acPrint = nullptr,
            *acSave = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;
    QComboBox *cbBS = nullptr, *cbDBKod = nullptr, *cbDBKodAdd = nullptr, *cbDBSibling1 = nullptr,
              *cbRegimViolation = nullptr, *cbAnother = nullptr, *cbClosed = nullptr;
    QLineEdit *edListN = nullptr, *edPrevN = nullptr, *edKodIzm = nullptr, *edDBWorkPlace = nullptr,
              *edDBListNumber = nullptr, *edTourNumber = nullptr, *edOGRN = nullptr, *edDBCareYear1 = nullptr,
              *edDBCareMon1 = nullptr, *edDBCare1FIO = nullptr, *edDBDocAppoint1 = nullptr,
              *edDBDoctorInfo_1 = nullptr, *edDBContListNumber = nullptr, *edMKB = nullptr, *edVKPR = nullptr,
              *edVKFIO = nullptr;
    QCheckBox *cxDubl = nullptr, *cxDBTypeWork = nullptr, *cxRegistInStateBusy = nullptr,
              *cxEarlyPregRegist = nullptr, *cxInvalid = nullptr, *cbVK = nullptr;
    platform::ui::NullableDateEdit *dteDBGetDate = nullptr, *dteDate1 = nullptr, *dteDate2 = nullptr,
                                   *dteViolationDate = nullptr, *dteStacDateBegin = nullptr,
                                   *dteStacDateEnd = nullptr, *dteDirectToMSA = nullptr, *dteDocumsInMSA = nullptr,
                                   *dteExaminedInMSA = nullptr, *dteFree1 = nullptr, *dteFree2 = nullptr,
                                   *dteWorkDate = nullptr, *dteAnotherDate = nullptr;
    QLabel *laDays = nullptr;
    QWidget *pnlGrid = nullptr;
    platform::ui::DataGrid *Grid = nullptr;

protected:
    void Showing() override;

private:
    void buildWindow();
    void buildKeys();
    QComboBox *codeCombo(QWidget *parent, const char *name, const char *field,
                         const QList<QPair<int, QString>> &items);
    // A field's exit: when the focus goes on to another field, a typed date
    // taken first.
    void onExit(QWidget *field, std::function<void()> exit);
    void fillNew(const QVariant &id);
    void showDays();
    void refuse(const QString &text, QWidget *focus);
    void setField(const char *name, const QVariant &value);
    QVariant field(const char *name) const;
public:
    // The ICD-10 code's look-up: the hint, or the error box.
    void checkMkb(bool leaving);

private:
    bool mayWrite() const;

    TDatamod &m_dm;
    QList<QWidget *> m_dataControls;
    bool m_shown = false;
};
