// "Настроечные параметры системы": the own clinics (the main clinic and its
// branches), their details and the number generator of preferential
// prescriptions. Use mode 2 makes the chosen clinic the current one; use
// mode 1 only returns the chosen row of cdsOurHospitals to the opener.
#pragma once

#include <QColor>
#include "platform/ui/kit/Window.h"

#include <QDialog>

#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QWidget;
namespace platform::ui { class DataGrid; }
namespace platform::db { class ClientDataSet; }
namespace platform::ui::kit { class CodedField; }

class TOptionsFM : public platform::ui::kit::Window
{
    Q_OBJECT
public:
    explicit TOptionsFM(QWidget *parent = nullptr);
    ~TOptionsFM() override;

    int UseMode = 2;  // 1 pick for the opener, 2 choose the current clinic
    int EditMode = 2; // 0 adding, 1 editing, 2 browsing

    QAction *acAddHospital = nullptr;
    QAction *acDelHospital = nullptr;
    QAction *acSaveHosp = nullptr;
    QAction *acCancelHosp = nullptr;
    QAction *acSelectHospital = nullptr;
    QAction *acExit = nullptr;
    QAction *acHelpHosp = nullptr;

    platform::ui::DataGrid *grHospitals = nullptr;
    QWidget *pnDetails = nullptr;
    QLineEdit *edKod = nullptr;     // F_KOD
    QLineEdit *edName = nullptr;    // F_NAME ("ОГРН")
    QLineEdit *edNumR = nullptr;    // F_NUM_R, shows the generator's value
    QComboBox *cbVid = nullptr;     // F_VID

    // How the grid draws a row: the current clinic red and bold; the
    // selected cell olive on the main clinic's row (key below 1).
    struct RowLook
    {
        bool current = false;
        QColor selectedBackground;
    };
    static RowLook HospitalRowLook(const platform::db::ClientDataSet &hospitals, int row);

    void FormActivate();
    void acAddHospitalExecute();
    void acDelHospitalExecute();
    void acSaveHospExecute();
    void acCancelHospExecute();
    void acSelectHospitalExecute();
    void acExitExecute();
    void updateActions();

protected:
    void Showing() override;
    // Only a browsing window closes.
    bool CloseQuery() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    void attachHandlers();
    void detachHandlers();
    void markCurrent();
    void makeRowCurrent();
    QLineEdit *boundEdit(const QString &field, QWidget *parent);
    // Enter's order, the capital first letter and the leave checks.
    void setUpFieldKeys();
    // The leave check of a field; false (after its message) when refused.
    bool checkLeftField(QObject *field);
    std::vector<platform::ui::kit::CodedField *> m_leaveChecks; // owned by their boxes

    platform::db::ClientDataSet *m_hospitals = nullptr;
    int m_startCode = 0;
    bool m_codeChanged = false;
    qint64 m_generator = 0;
};
