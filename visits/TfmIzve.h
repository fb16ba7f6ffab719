// "Извещение КВ": the notices of skin-venereal cases of the current patient
// (cdsNotice), listed and shown one at a time in the input panel, whose
// controls are bound to the notice's columns. A user with IZVE_EDIT starts a
// new notice on opening; opened from the visit editor (NoticeOpenMode 2) a
// new notice takes the visit's date, doctor and diagnosis and the saved one
// carries the visit's id. The window is the data module's notice link while
// it exists (the dataset's after-scroll and before-edit reach it so).
//
// TfmIzve.cpp: the window, showing, add, change, delete, save, close;
// TfmIzveFields.cpp: the pickers, the field checks and the Enter order.
#pragma once

#include "core/DatamodWindowLinks.h"
#include "core/TDatamod.h"
#include "platform/ui/kit/Window.h"

#include <QHash>
#include <QString>
#include <QVariant>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; class NullableDateEdit; }
namespace platform::ui::kit { class CodedField; }

class TfmIzve : public platform::ui::kit::Window, public TDatamod::NoticeWindowLink
{
    Q_OBJECT
public:
    explicit TfmIzve(TDatamod &dm, QWidget *owner = nullptr);
    ~TfmIzve() override;

    // The link of the data module.
    void ShowNotice() override;
    void SetSaveEnabled(bool enabled) override;

    void acAddExecute();
    void acRenameExecute();
    void acDelExecute();
    void acSaveExecute();
    void bCancelClick();
    void UpdateActions() override;

    // The doctor's short name: "S I.P.", "S I" with a first name only,
    // "S.P." with a middle name only.
    static QString DoctorShortName(const QString &last, const QString &first, const QString &middle);
    static QStringList Ways();
    static QStringList CaseOutTexts();

    // ---- Fields (TfmIzveFields.cpp); a check that refuses keeps the focus.
    bool dteDateNExit();
    void ledLPUChange();
    bool ledLPUExit();
    bool medKodMKBExit();
    bool ledPregExit();
    void ledPregEndChange();
    bool ledPregEndExit();
    bool ledLabExit();
    bool ledPlaceExit();
    bool ledProfileExit();
    bool ledObstExit();
    bool ledSpec2Exit();
    bool ledKodvrExit();
    bool BoxWayExit();
    bool dteOutExit();
    // The picker of a coded field (F3, a double click); nothing without
    // IZVE_EDIT.
    void Pick(QLineEdit *box);

    QAction *action(const QString &name) const { return m_actions.value(name); }

    // ---- Controls (the form's names)
    platform::ui::DataGrid *dbgServ = nullptr;
    QWidget *pnlInput = nullptr;
    platform::ui::NullableDateEdit *dteDateN = nullptr, *dteOut = nullptr, *dteDateSave = nullptr;
    QLineEdit *ledLPU = nullptr, *medKodMKB = nullptr, *edViewMKB = nullptr, *ledPreg = nullptr, *ledPregEnd = nullptr,
              *ledLab = nullptr, *ledPlace = nullptr, *ledProfile = nullptr, *ledObst = nullptr, *ledSpec2 = nullptr,
              *ledKodvr = nullptr;
    QLabel *laPreg = nullptr, *laPregE = nullptr, *laLab = nullptr, *laPlace = nullptr, *laProfile = nullptr,
           *lbProfile = nullptr, *laObst = nullptr, *laSpec2 = nullptr, *laSpecvr = nullptr;
    QCheckBox *cbReinf = nullptr, *cbAIDS = nullptr, *cbNas = nullptr, *cbKAOL = nullptr, *cbCont = nullptr;
    QComboBox *BoxWay = nullptr, *cbOut = nullptr;
    QGroupBox *gbContacts = nullptr;
    QLineEdit *ePpodl = nullptr, *ePobsl = nullptr, *ePvi = nullptr, *ePpre = nullptr, *ePpri = nullptr,
              *eBpodl = nullptr, *eBobsl = nullptr, *eBvi = nullptr, *eBpre = nullptr, *eBpri = nullptr;
    QPushButton *bSave = nullptr, *bCancel = nullptr;

protected:
    void Showing() override;
    bool CloseQuery() override;
    void Closed() override;

private:
    void buildActions();
    void buildLayout();
    void ConnectFields();
    void DisableInput();
    bool Editing() const;
    int PatientId() const;
    // The reference list of the data module, opened when closed.
    platform::db::ClientDataSet *Reference(const char *name);
    // The name of `code` in the list's F_KOD/F_NAME; null when the code is
    // empty, not a number or absent.
    QVariant NameOf(const char *list, const QString &code);
    QVariant MkbName(const QString &code);
    QVariant DoctorLastName(const QString &code);
    // The row put into editing (a programmatic change edits it as typing does).
    void EditRow();
    void SetField(const char *field, const QVariant &value);
    bool PlaceIsInpatient(const QString &placeName) const;
    void ShowProfile(bool shown);
    void Focus(QWidget *w);
    QWidget *SaveIfEnabled() const;
    // A coded field's box and its check and next field.
    platform::ui::kit::CodedField *Coded(QLineEdit *box, bool (TfmIzve::*check)(), QWidget *(TfmIzve::*next)());
    void ApplyDeletions();

    TDatamod &m_dm;
    platform::db::ClientDataSet *m_notice = nullptr;
    QHash<QString, QAction *> m_actions;
    bool m_saveEnabled = false;
    bool m_closed = false;
};

// The open notice window; nullptr while none is open.
extern TfmIzve *fmIzve;
