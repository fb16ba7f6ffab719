// "Журнал вызовов на дом": the home-visit calls over the data module's
// FcdsCallsHome, open calls of a date on, newest first; taking a call for
// the current patient, editing and closing it, the journal print and the
// coupon after a save. Mode 1 ("Закрываем вызов на дом?") offers the
// patient's newest open call, filled from the visit just saved.
#pragma once

#include "platform/ui/kit/GridWindow.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QWidget;
class TDatamod;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }

class TfmCallsHome : public platform::ui::kit::GridWindow
{
    Q_OBJECT
public:
    // `mode` 0 the journal, 1 closing the patient's call after a visit.
    TfmCallsHome(TDatamod &dm, int mode, QWidget *parent = nullptr);
    ~TfmCallsHome() override;

    const int Mode;

    void FormActivate();
    void acAddExecute();
    void acEditExecute();
    void acDelExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acFilterExecute();
    void acVrachExecute();
    void acPrintExecute();
    void acPrint2Execute();
    void acPrint3Execute();
    void dteTodayChange();
    void GoToPatient();
    void PanelEscape();
    // The coded fields' checks when left; false keeps the focus there.
    bool edDistrExit();
    bool edDocExit();
    bool edServExit();
    void edDistrDblClick();
    void edDocDblClick();
    void edServDblClick();
    void bSameClick();
    void UpdateActions() override;

    platform::db::ClientDataSet &Calls() const { return Rows(); }
    bool PanelShown() const;
    bool Adding() const;

    QToolBar *tlbOptions = nullptr;
    QAction *acAdd = nullptr, *acEdit = nullptr, *acDel = nullptr, *acExit = nullptr, *acSave = nullptr,
            *acCancel = nullptr, *acFilter = nullptr, *acVrach = nullptr, *acPrint = nullptr, *acPrint2 = nullptr,
            *acPrint3 = nullptr;
    platform::ui::NullableDateEdit *dteToday = nullptr, *dteBDay = nullptr, *dteDate = nullptr,
                                   *dteDateVis = nullptr;
    platform::ui::DataGrid *dbgCallsHome = nullptr;
    QWidget *pnlInfo = nullptr;
    QLineEdit *edLast = nullptr, *edFirst = nullptr, *edMiddle = nullptr, *edAddr = nullptr, *edReason = nullptr,
              *edTel = nullptr, *edDistr = nullptr, *edDoc = nullptr, *edReceiv = nullptr, *edServ = nullptr;
    QTimeEdit *dteTime = nullptr;
    QLabel *lbDistr = nullptr, *lbDoc = nullptr, *lbServ = nullptr;
    QComboBox *cbResult = nullptr;
    QCheckBox *cbPrintVellor = nullptr;
    QPushButton *bSame = nullptr, *bSave = nullptr, *bCancel = nullptr;

protected:
    void Showing() override;
    bool CloseQuery() override;

private:
    void buildWindow();
    void buildKeys();
    // A coded field: picked by a double click, checked by `exit` when left
    // while the panel is shown.
    void codedField(QLineEdit *edit, void (TfmCallsHome::*pick)(), bool (TfmCallsHome::*exit)());
    void printCoupon(const QVariant &callDate, const QString &doctorName);
    void openCalls(const QDate &from);
    void showPanel(bool on);
    void dropRow();
    void closePanel();
    void printJournal();
    void showCodes();
    void showTime();
    QVariant field(const char *name) const;
    void setField(const char *name, const QVariant &value);
    void ensureEditing();
    // The doctor's display name, cdsDoctor left on his row; empty when the
    // code is not in the book.
    bool locateDoctor(int code, QString *display);
    // The doctor picker over the shown panel: the picked doctor found in
    // cdsDoctor and the call put into editing.
    bool pickDoctor(QString &code, QString &display);
    bool codeFieldExit(QLineEdit *edit, QLabel *label, const char *column, const char *nameColumn, bool district);
    void fillServedFromVisit();
    void resetDistrict();
    bool mayEdit() const;

    TDatamod &m_dm;
    bool m_printChoice = false;
    bool m_shown = false;
    bool m_refused = false;  // the last save was refused by the database
    bool m_openedDoctors = false;
};
