// The add-and-change dialog of the users window: login, schedule element,
// full name, password with its confirmation and user type of the current
// row of Datamod->cdsUsers (in insert or edit state while it is open).
#pragma once

#include <QDialog>
#include <QStringList>

class DataSource;
class QComboBox;
class QLineEdit;
class QPushButton;
namespace platform::db { class ClientDataSet; }

class TUserParamsFM : public QDialog
{
    Q_OBJECT
public:
    explicit TUserParamsFM(QWidget *parent = nullptr);
    ~TUserParamsFM() override;

    // Set by the caller before showing.
    int EditMode = 0; // 0 new user, 1 change
    QStringList ExistingLogins;
    QString OldLogin;
    // The user-type entries; an entry's position is its type id.
    void SetTypeNames(const QStringList &names);

    QLineEdit *edDBLogin = nullptr;
    QLineEdit *edRasp = nullptr;
    QLineEdit *edDBFullName = nullptr;
    // Not bound to F_PASSWORD_NAME: the column holds a hash, and an empty
    // password on a change keeps the stored one.
    QLineEdit *edDBPassword = nullptr;
    QLineEdit *edConfirmPassword = nullptr;
    QComboBox *cbDBTypeUser = nullptr;
    QPushButton *btApply = nullptr;
    QPushButton *btCancel = nullptr;
    // The schedule elements ("select * from SPS_SCHEDULE_ELEMENT").
    platform::db::ClientDataSet *Sim = nullptr;
    DataSource *dsSim = nullptr;

public slots:
    void FormShow();
    void ParamsChange();
    void btApplyClick();
    void btCancelClick();
    void cbDBTypeUserExit();
    void edRaspDblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void setTypeFromList();
    void buildKeys();
    bool m_shown = false;
};

// The open dialog while it lives: the schedule-element picker shows its dsSim.
extern TUserParamsFM *UserParamsFM;
