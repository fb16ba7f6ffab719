// Database administration, "Работа с БД": where the two databases live,
// the connection test and Vexa.INI, backup and restore of both databases,
// the new-year clean-up, the operation-codes load and the users window.
// Works on `Datamod` and `AdminDM`; created by the main window, shown
// modally and freed.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class TAdminDM;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

// The built-in administrator password offered when Vexa.INI holds none;
// StatVellor.INI [ADMIN] DEFAULT_DB_PASSWORD overrides it.
inline const QString kDefaultAdminPassword = QStringLiteral("pondweave");

class TAdminFM : public QDialog
{
    Q_OBJECT
public:
    explicit TAdminFM(QWidget *parent = nullptr);
    ~TAdminFM() override;

    // The main window's two marks. Connected starts as the data module's
    // state; the main window reads both after the window closes.
    bool MainConnected = false;
    bool MainConnectionChanged = false;

    QWidget *pnlParams = nullptr;
    QLineEdit *lbeDBNameMAIN = nullptr;
    QLineEdit *lbeComputerName = nullptr;
    QLineEdit *lbeAdminLogin = nullptr;
    QLineEdit *lbeAdminPassword = nullptr;
    QLineEdit *lbeBackupPathMAIN = nullptr;
    QLineEdit *lbeDBNameTAB = nullptr;
    QLineEdit *lbeBackupPathTAB = nullptr;
    QLineEdit *ledUser = nullptr;
    QLineEdit *ledPsw = nullptr;
    QLineEdit *ledPsw2 = nullptr;
    QLineEdit *lbeTFOMS = nullptr;
    QProgressBar *pbOper = nullptr;
    QLabel *lblServiceLine = nullptr;

    QAction *acCheckConnect = nullptr;
    QAction *acSave = nullptr;
    QAction *acBackup = nullptr;
    QAction *acRestore = nullptr;
    QAction *acNewYear = nullptr;
    QAction *acOper = nullptr;
    QAction *acUsers = nullptr;
    QAction *acChangePassword = nullptr;
    QAction *acFindSQLServerPC = nullptr;
    QAction *acFindDBNameMAIN = nullptr;
    QAction *acFindDBNameTAB = nullptr;
    QAction *acFindBackupPathMAIN = nullptr;
    QAction *acFindBackupPathTAB = nullptr;

    // The parameters-changed flag (main path, server or report-tables path
    // edited since the window opened, or a failed connection).
    bool ParamsChanged() const { return m_paramsChanged; }

    // The first failure of the fund-service fields: the field to focus and
    // the message; an empty message when they are in order.
    struct FieldProblem { QString field; QString message; };
    static FieldProblem CheckFundFields(const QString &user, const QString &password,
                                        const QString &confirmation);

    void updateActions();

    void acCheckConnectExecute();
    void acSaveExecute();
    void acBackupExecute();
    void acRestoreExecute();
    void acNewYearExecute();
    void acOperExecute();
    void acUsersExecute();
    void acChangePasswordExecute();
    void acFindSQLServerPCExecute();
    void acFindDBNameMAINExecute();
    void acFindDBNameTABExecute();
    void acFindBackupPathMAINExecute();
    void acFindBackupPathTABExecute();

private:
    void buildUi();
    void FormShow();
    bool checkFundFields();
    bool saveSettings();
    bool sixFieldsFilled() const;
    bool serverIsLocal() const;
    void connectionSucceeded();
    void findBackupPath(QLineEdit *field, const QString &caption);
    void findDatabase(QLineEdit *field, const QString &caption);
    void restoreOne(const QString &title, const QString &folder, const QString &database,
                    bool mainDatabase);

    TAdminDM &dm();

    std::unique_ptr<TAdminDM> m_ownDM;
    QString m_openedServerName;
    bool m_paramsChanged = false;
    bool m_filling = false;
};
