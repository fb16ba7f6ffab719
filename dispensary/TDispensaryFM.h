// "Диспансеризация": the current patient's dispensary-observation rows over
// cdsDispensary, the editor panel that adds and edits one (the add and edit
// commands are toggles), the checked save, the guarded delete, the register
// marks kept in step, and the two prints (the extract "Выписка" and the
// control card "Д_карта").
#pragma once

#include "platform/ui/kit/Window.h"

#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDatamod;

namespace platform::ui { class DataGrid; class NullableDateEdit; }
namespace platform::ui::kit { class IcdField; }
namespace platform::sheet { class Workbook; }

class TDispensaryFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    TDispensaryFM(TDatamod &dm, QWidget *parent = nullptr);
    ~TDispensaryFM() override;

    // The chosen print kind: "Выписка" or "Карта"; empty before either
    // print button was used.
    QString PrintKind;
    // The speciality name of the row's doctor, as FillEditor found it.
    QString DoctorSpeciality;

    void UpdateActions() override;
    void FillEditor();
    void CloseEditor();
    bool CheckMkbCode();
    bool CheckDoctorCode();
    bool CheckPrivilegeCode();
    bool CheckArticle();

    void acAddDispExecute();
    void acEditDispExecute();
    void acDelDispExecute();
    void acSaveExecute();
    void acCancelExecute();
    void acPrintExecute();
    void tbPrintClick();
    void tbPrint2Click();

    // Whether the editor is shown (add or edit mode).
    bool EditorShown() const;

    // The prints' cells written into `book` (the report window's workbook).
    void FillPrint(platform::sheet::Workbook &book);

    platform::ui::DataGrid *dbgDispensary = nullptr;
    QAction *acAddDisp = nullptr, *acEditDisp = nullptr, *acDelDisp = nullptr, *acPrint = nullptr,
            *acExit = nullptr, *acSave = nullptr, *acCancel = nullptr;
    QToolButton *tbPrint = nullptr, *tbPrint2 = nullptr;
    QWidget *pnlDispInfo = nullptr, *pnPl = nullptr;
    platform::ui::NullableDateEdit *dteNextVisit = nullptr, *dteLastVisit = nullptr, *dteDispBegin = nullptr,
                                   *dteDispEnd = nullptr, *dteOOD = nullptr, *dteD_APNL = nullptr,
                                   *dteD_Break = nullptr;
    QComboBox *cbDispEndReason = nullptr, *cbGrdn = nullptr, *cbVid = nullptr;
    QLineEdit *medKodMKB = nullptr, *ledKodDoctor = nullptr, *ledKodLgota = nullptr, *edSt = nullptr;
    QLabel *laMKBName = nullptr, *laDoctorInfo = nullptr, *laSt = nullptr;
    QCheckBox *chADN = nullptr, *chKons = nullptr, *chNowSt = nullptr, *chAfterSt = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;

protected:
    void Showing() override;
    bool CloseQuery() override;
    void Closed() override;

private:
    void buildWindow();
    void buildEnterOrder();
    void openEditor(bool add);
    void endEditing();
    void pickMkb();
    void pickDoctor();
    void pickPrivilege();
    void pickArticle();
    void showDoctor(int code);
    bool psychiatric() const;
    bool saveChecks();
    void afterSave(bool add);
    void print();

    TDatamod &m_dm;
    platform::ui::kit::IcdField *m_icd = nullptr;
    int m_doctorSpeciality = 0; // the Tag of the doctor code
    bool m_closed = false;
};
