/*
 * Builds the administration dialog in code, fills it from the global Datamod and turns each
 * toolbar or picker action into calls on Datamod, TAdminDM or a child dialog. Every text change
 * runs updateActions, which works out from the fields, the rights in CurrentUser and the live
 * connection what the user may start. A connection test goes through field checks, disconnect,
 * save and connect; restore disconnects, restores and reconnects. Backup and restore take the
 * database paths from Vexa.INI, not from the edits. MainConnected and MainConnectionChanged carry
 * the outcome out of the window.
 */
#include "admin/TAdminFM.h"

#include "core/ProgramFolder.h"
#include "admin/TAdminDM.h"
#include "core/TDatamod.h"
#include "admin/TUsersFM.h"
#include "admin/TfmDate.h"
#include "core/ExceptionText.h"
#include "core/qelCommon.h"
#include "platform/db/Errors.h"
#include "platform/db/GuardedWrite.h"
#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/ErrorText.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui = platform::ui;
using platform::db::Error;

namespace {

// A filter alternates a label and a pattern, separated by bars; acOperExecute chains two such
// pairs in one string.
const QString kBackupFilter = QStringLiteral("Файлы *.GBK|*.gbk");
// Must stay in upper case: serverIsLocal compares it with upper-cased text.
const QString kLocalHost = QStringLiteral("LOCALHOST");

// Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair to a
// scope covers early returns and exceptions, and callers close the scope before showing their
// result so that the message appears under the normal cursor.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The shared AdminDM is looked up on each call and wins whenever it exists. The private one is
// made on first need and lives as long as the window, so signal connections made to it stay valid
// between calls.
TAdminDM &TAdminFM::dm()
{
    if (AdminDM)
        return *AdminDM;
    // None made at start-up (a test, say): the window keeps its own.
    if (!m_ownDM)
        m_ownDM = std::make_unique<TAdminDM>();
    return *m_ownDM;
}

// buildUi must come first, because FormShow writes into the widgets it creates. FormShow runs once
// here, not each time the window is shown, so later edits are not overwritten.
TAdminFM::TAdminFM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AdminFM"));
    setWindowTitle(QStringLiteral("Работа с БД"));
    buildUi();
    FormShow();
}

// Defined here rather than in the header, where TAdminDM is only forward-declared: the unique_ptr
// needs the complete type to delete it.
TAdminFM::~TAdminFM() = default;

// The order matters: actions are made before the rows whose buttons use them, and all edits before
// the loop that connects their textChanged signals.
void TAdminFM::buildUi()
{
    // Takes the member pointer by reference and fills it. The hint serves as both text and
    // tooltip, and the dialog owns the action through its parent.
    auto makeAction = [this](QAction *&action, const char *name, const QString &hint, void (TAdminFM::*slot)()) {
        action = new QAction(hint, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, slot);
    };
    makeAction(acCheckConnect, "acCheckConnect", QStringLiteral("Соединиться с БД "), &TAdminFM::acCheckConnectExecute);
    makeAction(acSave, "acSave", QStringLiteral("Сохранить"), &TAdminFM::acSaveExecute);
    // Replaces only the tooltip with a longer wording; the action's text stays as the short one
    // set above.
    acSave->setToolTip(QStringLiteral("Сохранить конфигурацию БД"));
    makeAction(acBackup, "acBackup", QStringLiteral("Создать резервные копии"), &TAdminFM::acBackupExecute);
    makeAction(acRestore, "acRestore", QStringLiteral("Восстановить БД из резервных копий"), &TAdminFM::acRestoreExecute);
    makeAction(acNewYear, "acNewYear", QStringLiteral("Очистка БД (Новый год)"), &TAdminFM::acNewYearExecute);
    makeAction(acOper, "acOper", QStringLiteral("Таблица кодов операций"), &TAdminFM::acOperExecute);
    makeAction(acUsers, "acUsers", QStringLiteral("Пользователи и пароли"), &TAdminFM::acUsersExecute);
    makeAction(acChangePassword, "acChangePassword", QStringLiteral("Сменить пароль пользователя БД"),
               &TAdminFM::acChangePasswordExecute);
    makeAction(acFindSQLServerPC, "acFindSQLServerPC", QStringLiteral("Поиск ПК с сервером БД"),
               &TAdminFM::acFindSQLServerPCExecute);
    makeAction(acFindDBNameMAIN, "acFindDBNameMAIN", QStringLiteral("Выбор из диалога"), &TAdminFM::acFindDBNameMAINExecute);
    makeAction(acFindDBNameTAB, "acFindDBNameTAB", QStringLiteral("Выбор из диалога"), &TAdminFM::acFindDBNameTABExecute);
    makeAction(acFindBackupPathMAIN, "acFindBackupPathMAIN", QStringLiteral("Выбор из диалога"),
               &TAdminFM::acFindBackupPathMAINExecute);
    makeAction(acFindBackupPathTAB, "acFindBackupPathTAB", QStringLiteral("Выбор из диалога"),
               &TAdminFM::acFindBackupPathTABExecute);

    auto *root = new QVBoxLayout(this);
    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tbAdmin"));
    // The picker actions are left out here; they appear as buttons beside their edits.
    for (QAction *a : {acCheckConnect, acSave, acBackup, acRestore, acNewYear, acOper, acUsers, acChangePassword})
        toolBar->addAction(a);
    root->addWidget(toolBar);

    // All the edits and their picker buttons sit in this one panel, so FormShow can lock them
    // together while the toolbar stays usable.
    pnlParams = new QWidget(this);
    pnlParams->setObjectName(QStringLiteral("pnlParams"));
    auto *form = new QFormLayout(pnlParams);
    // The object name is more than a label: checkFundFields finds the edit to focus by it, so it
    // has to match the names CheckFundFields returns.
    auto makeEdit = [this](QLineEdit *&edit, const char *name) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    auto withButton = [this](QLineEdit *edit, QAction *action) {
        auto *row = new QWidget(this);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(edit);
        auto *button = new QToolButton(row);
        // Drops the "ac" prefix: acFindDBNameMAIN gives btnFindDBNameMAIN.
        button->setObjectName(QStringLiteral("btn") + action->objectName().mid(2));
        button->setDefaultAction(action);
        // Set after setDefaultAction, which copies the action's own text onto the button.
        button->setText(QStringLiteral("…"));
        h->addWidget(button);
        return row;
    };
    makeEdit(lbeDBNameMAIN, "lbeDBNameMAIN");
    makeEdit(lbeComputerName, "lbeComputerName");
    lbeComputerName->setPlaceholderText(QStringLiteral("пусто: встроенный сервер на этом компьютере"));
    // The database account both connections log in as (the owner of the
    // databases, never the server's SYSDBA on a new installation).
    makeEdit(lbeAdminLogin, "lbeAdminLogin");
    // This value remains when there is no Datamod, since that branch of FormShow does not set the
    // login.
    lbeAdminLogin->setText(kLegacyDatabaseUser);
    makeEdit(lbeAdminPassword, "lbeAdminPassword");
    lbeAdminPassword->setEchoMode(QLineEdit::Password);
    makeEdit(lbeBackupPathMAIN, "lbeBackupPathMAIN");
    makeEdit(lbeDBNameTAB, "lbeDBNameTAB");
    makeEdit(lbeBackupPathTAB, "lbeBackupPathTAB");
    form->addRow(QStringLiteral("Основная база данных вашего ЛПУ"), withButton(lbeDBNameMAIN, acFindDBNameMAIN));
    form->addRow(QStringLiteral("Расположение сервера БД"), withButton(lbeComputerName, acFindSQLServerPC));
    form->addRow(QStringLiteral("Login"), lbeAdminLogin);
    form->addRow(QStringLiteral("Пароль"), lbeAdminPassword);
    form->addRow(QStringLiteral("Резервные копии основной базы вашего ЛПУ"),
                 withButton(lbeBackupPathMAIN, acFindBackupPathMAIN));
    form->addRow(QStringLiteral("База отчетов"), withButton(lbeDBNameTAB, acFindDBNameTAB));
    form->addRow(QStringLiteral("Файлы реестров ОМС и резервных копий БД отчетов"),
                 withButton(lbeBackupPathTAB, acFindBackupPathTAB));

    auto *fund = new QGroupBox(QStringLiteral("Доступ к БД ТФОМС: "), pnlParams);
    fund->setObjectName(QStringLiteral("gbTFOMS"));
    auto *fundForm = new QFormLayout(fund);
    makeEdit(ledUser, "ledUser");
    makeEdit(ledPsw, "ledPsw");
    makeEdit(ledPsw2, "ledPsw2");
    ledPsw->setEchoMode(QLineEdit::Password);
    ledPsw2->setEchoMode(QLineEdit::Password);
    fundForm->addRow(QStringLiteral("User"), ledUser);
    fundForm->addRow(QStringLiteral("Пароль"), ledPsw);
    fundForm->addRow(QStringLiteral("Подтверждение пароля"), ledPsw2);
    form->addRow(fund);
    makeEdit(lbeTFOMS, "lbeTFOMS");
    form->addRow(QStringLiteral("Адрес сайта ТТФОМС"), lbeTFOMS);
    root->addWidget(pnlParams);

    // findChildren sees only the edits that exist by now; one created further down would not
    // refresh the actions.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        connect(e, &QLineEdit::textChanged, this, &TAdminFM::updateActions);
    // Only these three edits mark the parameters as changed. textChanged also fires for setText,
    // so m_filling keeps FormShow's own filling from counting, while a path chosen through a
    // picker does count. The mark is not cleared when the old text is typed back.
    for (QLineEdit *e : {lbeDBNameMAIN, lbeComputerName, lbeDBNameTAB})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (!m_filling)
                m_paramsChanged = true;
        });

    pbOper = new QProgressBar(this);
    pbOper->setObjectName(QStringLiteral("pbOper"));
    pbOper->setVisible(false);
    root->addWidget(pbOper);
    lblServiceLine = new QLabel(this);
    lblServiceLine->setObjectName(QStringLiteral("lblServiceLine"));
    root->addWidget(lblServiceLine);
}

// Fills the form from Datamod, or from built-in defaults when there is none, then takes the state
// that later edits are measured against. The setText calls already trigger updateActions on a
// half-filled form, so the call at the end is the one that settles the actions.
void TAdminFM::FormShow()
{
    m_filling = true;
    TDatamod *dm = Datamod;
    // Only a truly empty value falls back; one made of spaces is kept.
    const auto orDefault = [](const QString &value, const QString &fallback) {
        return value.isEmpty() ? fallback : value;
    };
    if (dm) {
        lbeDBNameMAIN->setText(dm->MainDatabasePath);
        // An empty server name in an existing Vexa.INI is the embedded engine;
        // a workstation without the file starts from the local server.
        const bool settingsExist = QFileInfo(dm->VexaIni().fileName()).isFile();
        lbeComputerName->setText(settingsExist ? dm->ServerName : orDefault(dm->ServerName, kDefaultServerName));
        lbeAdminLogin->setText(orDefault(dm->DatabaseUser, kLegacyDatabaseUser));
        lbeAdminPassword->setText(orDefault(
            dm->AdminPassword,
            dm->StatIni().ReadString(QStringLiteral("ADMIN"), QStringLiteral("DEFAULT_DB_PASSWORD"),
                                     kDefaultAdminPassword)));
        lbeBackupPathMAIN->setText(dm->BackupPathMain);
        lbeDBNameTAB->setText(dm->TabDatabasePath);
        lbeBackupPathTAB->setText(dm->BackupPathTab);
        ledUser->setText(dm->FundServiceUser);
        ledPsw->setText(dm->FundServicePassword);
        // The confirmation gets the stored password too, so a form nobody touched passes
        // CheckFundFields.
        ledPsw2->setText(dm->FundServicePassword);
        lbeTFOMS->setText(orDefault(dm->FundServiceAddress, kDefaultFundServiceAddress));
        MainConnected = dm->IsConnected();
    } else {
        lbeComputerName->setText(kDefaultServerName);
        lbeAdminPassword->setText(kDefaultAdminPassword);
        lbeTFOMS->setText(kDefaultFundServiceAddress);
    }
    // Taken from the edit after any fallback, so serverIsLocal compares with what the user first
    // saw. It has to be set before the final updateActions, which relies on it for the database
    // pickers.
    m_openedServerName = lbeComputerName->text();
    m_paramsChanged = false;
    m_filling = false;
    pnlParams->setEnabled(CurrentUser.DB_PLACE_EDIT);
    updateActions();
}

// Tests five edits. The login is not among them; saveSettings checks it separately and tells the
// user what is wrong.
bool TAdminFM::sixFieldsFilled() const
{
    // The server may stay empty: the embedded engine on this computer.
    for (const QLineEdit *e : {lbeAdminPassword, lbeDBNameMAIN, lbeDBNameTAB, lbeBackupPathMAIN, lbeBackupPathTAB})
        if (IsBlank(e->text()))
            return false;
    return true;
}

// Compares names without regard to case and does not query the network. If the window opened with
// "SRV1", then "srv1" and "localhost" give true and "SRV2" gives false. The result decides whether
// the database pickers are enabled and whether a backup folder is browsed or typed.
bool TAdminFM::serverIsLocal() const
{
    const QString server = lbeComputerName->text().toUpper();
    return server == m_openedServerName.toUpper() || server == kLocalHost;
}

// Recomputes every state from scratch, so it may be called at any time. Text changes call it by
// signal; code that opens or closes the connection has to call it itself, because nothing here
// listens for that.
void TAdminFM::updateActions()
{
    const bool six = sixFieldsFilled();
    // Datamod may be null, and a null one counts as not connected. The acChangePassword condition
    // below relies on this: its && chain reaches Datamod->DatabaseUser only after connected has
    // proved true.
    const bool connected = Datamod && Datamod->IsConnected();
    acCheckConnect->setEnabled(six && CurrentUser.DB_PLACE_EDIT);
    acSave->setEnabled(acCheckConnect->isEnabled());
    acBackup->setEnabled(six && CurrentUser.RESTORE && connected);
    acRestore->setEnabled(acBackup->isEnabled());
    acNewYear->setEnabled(six && CurrentUser.Login.toUpper() == QStringLiteral("ADMIN"));
    // This and the users action depend on rights alone, so they stay available while the
    // connection fields are incomplete.
    acOper->setEnabled(CurrentUser.DB_UPDATE);
    acUsers->setEnabled(CurrentUser.USERS_VIEW);
    // The server's SYSDBA password is the server administrator's, never
    // the program's to change.
    acChangePassword->setEnabled(six && CurrentUser.DB_PLACE_EDIT && connected
                                 && Datamod->DatabaseUser.compare(kLegacyDatabaseUser, Qt::CaseInsensitive) != 0);
    // The file dialog browses this computer, so it is offered only while serverIsLocal holds; for
    // another server the path is typed by hand.
    acFindDBNameMAIN->setEnabled(serverIsLocal());
    acFindDBNameTAB->setEnabled(serverIsLocal());
}

// Works on plain strings without touching the widgets. The order of the tests decides which
// problem is named first: with no user, password "x" and no confirmation the answer is ledPsw2,
// and ledUser is named only once the confirmation is filled. Three blank fields are in order,
// because the fund account is optional.
TAdminFM::FieldProblem TAdminFM::CheckFundFields(const QString &user, const QString &password,
                                                 const QString &confirmation)
{
    if (!IsBlank(user) && IsBlank(password))
        return {QStringLiteral("ledPsw"), QStringLiteral("Не задан пароль!")};
    if (!IsBlank(password) && IsBlank(confirmation))
        return {QStringLiteral("ledPsw2"), QStringLiteral("Введите подтверждение пароля!")};
    if (!IsBlank(password) && IsBlank(user))
        return {QStringLiteral("ledUser"), QStringLiteral("Введите имя пользователя!")};
    // Compared trimmed, as saveSettings also trims the password: "x " and "x" match. This also
    // catches a confirmation typed without any password.
    if (password.trimmed() != confirmation.trimmed())
        return {QStringLiteral("ledPsw2"), QStringLiteral("Пароль не совпадает с подтверждением!")};
    return {};
}

// Shows the first problem and moves the focus to its edit. Callers stop on false without a message
// of their own.
bool TAdminFM::checkFundFields()
{
    const FieldProblem problem = CheckFundFields(ledUser->text(), ledPsw->text(), ledPsw2->text());
    if (problem.message.isEmpty())
        return true;
    ui::warning(problem.message);
    // The lookup is by object name; if nothing has that name the focus stays where it is.
    if (auto *field = findChild<QLineEdit *>(problem.field))
        field->setFocus();
    return false;
}

// Stores the whole form through Datamod and reports its own failures, so callers only need the
// result. It does not connect or disconnect anything.
bool TAdminFM::saveSettings()
{
    // The check below and the stored value both use this normalised form: " owner " becomes
    // "OWNER".
    const QString user = lbeAdminLogin->text().trimmed().toUpper();
    if (!IsPlainDatabaseUserName(user)) {
        ui::warning(QStringLiteral("Имя пользователя БД: латинские буквы, цифры и знак подчёркивания, не более 31 знака"));
        lbeAdminLogin->setFocus();
        return false;
    }
    // SaveConnectionSettings has no parameter for the login, so it must be on Datamod before the
    // call.
    Datamod->DatabaseUser = user;
    // All values but the administrator password are trimmed; that one goes as typed. Mind the
    // order of these string arguments: the fund password comes before the fund user, and a swap
    // would still compile.
    if (Datamod->SaveConnectionSettings(lbeDBNameMAIN->text().trimmed(), lbeDBNameTAB->text().trimmed(),
                                        lbeBackupPathMAIN->text().trimmed(), lbeBackupPathTAB->text().trimmed(),
                                        lbeComputerName->text().trimmed(), QStringLiteral("TCP"),
                                        lbeAdminPassword->text(), ledPsw->text().trimmed(),
                                        ledUser->text().trimmed(), lbeTFOMS->text().trimmed()))
        return true;
    ui::error(QStringLiteral("Настройки соединения не сохранены:\n") + Datamod->LastSettingsError());
    return false;
}

// Shared ending of the connection test and of the reconnect after a restore. MainConnectionChanged
// is only ever raised in this class, so a change noted earlier survives later successes. Answering
// Yes closes the window through accept.
void TAdminFM::connectionSucceeded()
{
    if (m_paramsChanged)
        MainConnectionChanged = true;
    MainConnected = true;
    updateActions();
    if (ui::askYesNo(QStringLiteral("Успешное соединение с БД.\nЗакончить администрирование ?"),
                     ui::kInformationCaption, ui::MessageButton::Yes, ui::MessageIcon::Information)
        == ui::MessageButton::Yes)
        accept();
}

// The fields are checked before anything is touched, so a bad fund password leaves the current
// connection open. After that the old connections close, the settings are saved and the new ones
// open. errorText and ok live outside the inner block because the result is shown after the wait
// cursor is gone.
void TAdminFM::acCheckConnectExecute()
{
    if (!checkFundFields())
        return;
    QString errorText;
    bool ok = false;
    {
        WaitCursor wait;
        if (MainConnected || Datamod->IsConnected()) {
            Datamod->DisconnectDatabases();
            MainConnected = false;
        }
        // The databases are already disconnected at this point, so the actions that need a
        // connection must be refreshed before leaving.
        if (!saveSettings()) {
            updateActions();
            return;
        }
        // The backup paths come first here and the database paths near the end, unlike in
        // SaveConnectionSettings.
        ok = Datamod->ConnectDatabases(lbeBackupPathMAIN->text().trimmed(), lbeBackupPathTAB->text().trimmed(),
                                       lbeComputerName->text().trimmed(), QStringLiteral("TCP"),
                                       lbeAdminPassword->text(), lbeDBNameMAIN->text().trimmed(),
                                       lbeDBNameTAB->text().trimmed(), errorText, false);
        // A failed attempt counts as a change even if no field was edited, since the connection
        // the main window had is gone. Disconnecting again drops anything the attempt may have
        // left open.
        if (!ok) {
            m_paramsChanged = true;
            MainConnectionChanged = true;
            Datamod->DisconnectDatabases();
            MainConnected = false;
        }
    }
    if (ok) {
        connectionSucceeded();
        return;
    }
    updateActions();
    ui::error(errorText);
}

// Saves without testing or dropping the current connection. The result is not used because
// saveSettings has already told the user.
void TAdminFM::acSaveExecute()
{
    if (checkFundFields())
        saveSettings();
}

// Backs up the statistics database and then the reports database as two independent steps:
// cancelling or failing one still offers the other.
void TAdminFM::acBackupExecute()
{
    TAdminDM &admin = dm();
    try {
        TAdminDM::DeleteOldScheduleLog(Datamod->SQLConnection1, QDate::currentDate());
    } catch (const Error &e) {
        // Housekeeping only: the backups still run.
        platform::db::showDatabaseError(QStringLiteral("Ошибка при очистке журнала расписания"), e);
    }
    // Progress lines arrive while BackupDatabase is blocking, so events are pumped by hand to
    // repaint the label; user input is held back so that no other action starts in the middle. The
    // connection is kept in order to be cut at the end, otherwise a second backup would handle
    // each line twice.
    const auto connection = connect(&admin, &TAdminDM::serviceLine, this, [this](const QString &line) {
        lblServiceLine->setText(ServiceLineText(line));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // databasePath serves only to propose a file name. The database that is backed up is read from
    // Vexa.INI under section.
    struct Step {
        QString title, databasePath, folder, section, done;
    };
    const Step steps[] = {
        {QStringLiteral("Выбор файла резервной копии БД статистики"), lbeDBNameMAIN->text().trimmed(),
         lbeBackupPathMAIN->text().trimmed(), QStringLiteral("STAT_MAIN"),
         QStringLiteral("Резервная копия БД медстатистики успешно создана: ")},
        {QStringLiteral("Выбор файла резервной копии БД отчетов"), lbeDBNameTAB->text().trimmed(),
         lbeBackupPathTAB->text().trimmed(), QStringLiteral("STAT_TAB"),
         QStringLiteral("Резервная копия БД отчетов успешно создана: ")},
    };
    for (const Step &step : steps) {
        const std::optional<QString> file =
            ui::saveFile(step.title, step.folder, kBackupFilter,
                         ProposedBackupFileName(step.databasePath, QDate::currentDate()), QStringLiteral("gbk"));
        if (!file)
            continue;
        try {
            // Declared inside the try block, so the normal cursor is back before the handler shows
            // its message.
            WaitCursor wait;
            const QString database =
                Datamod->VexaIni().ReadString(step.section, QStringLiteral("Database"), QString());
            admin.BackupDatabase(TAdminDM::ServiceParams(Datamod->ServerName, Datamod->DatabaseUser, lbeAdminPassword->text(),
                                                         database),
                              *file);
        } catch (const Error &e) {
            ui::error(platform::ui::kit::errorText(QStringLiteral("Ошибка при создании резервной копии БД: "), e,
                                                   {QStringLiteral("\n"), QStringLiteral(" ")}));
            // Skips the success message below and goes on to the next database.
            continue;
        }
        ui::information(step.done + QLatin1Char('\n') + *file);
    }
    disconnect(connection);
    lblServiceLine->clear();
}

// Restores one database from a file the user picks. It leaves the databases disconnected, and
// acRestoreExecute reconnects once both calls are over.
void TAdminFM::restoreOne(const QString &title, const QString &folder, const QString &database,
                          bool mainDatabase)
{
    const std::optional<QString> file = ui::openFile(title, folder.trimmed(), kBackupFilter);
    if (!file)
        return;
    // Disconnecting waits until a file is chosen, so cancelling the dialog costs nothing. On the
    // second call the connections are usually closed already and this is skipped.
    if (MainConnected || Datamod->IsConnected()) {
        Datamod->DisconnectDatabases();
        MainConnected = false;
    }
    // Lets the closed file dialog disappear and the window repaint before the long blocking call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    RestoreResult result;
    {
        WaitCursor wait;
        result = dm()
                     .RestoreDatabase(TAdminDM::ServiceParams(Datamod->ServerName, Datamod->DatabaseUser,
                                                              lbeAdminPassword->text(), database),
                                      *file);
    }
    // RestoreDatabase reports these three endings in its result; errorKind and errorMessage are
    // used for Failed alone.
    switch (result.outcome) {
    case RestoreResult::Outcome::NoDirectAccess:
        ui::error(mainDatabase
                      ? QStringLiteral("Нет прямого доступа к БД или работают другие польз-ли \n"
                                       "Восстановление невозможно\n\nВосстановление невозможно")
                      : QStringLiteral("Нет прямого доступа к БД или работают другие польз-ли.\n"
                                       "Восстановление невозможно"));
        break;
    case RestoreResult::Outcome::Restored:
        ui::information(mainDatabase ? QStringLiteral("Успешное завершение восстановления БД медстатистики")
                                     : QStringLiteral("Успешное завершение восстановления БД отчетов"));
        break;
    case RestoreResult::Outcome::Failed:
        ui::error(mainDatabase ? QStringLiteral("Ошибка при восстановлении БД из резервной копии\n\n")
                                     + result.errorKind + QLatin1Char('\n') + result.errorMessage
                               : QStringLiteral("Ошибка при восстановлении БД из резервной копии: \n")
                                     + result.errorKind + QLatin1Char(' ') + result.errorMessage);
        break;
    }
}

// Offers a restore of each database in turn, then reconnects once. The paths are read from
// Vexa.INI up front, so the restore and the reconnect work on the same files even if the edits
// show something else.
void TAdminFM::acRestoreExecute()
{
    const QString mainPath = Datamod->VexaIni().ReadString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), {});
    const QString tabPath = Datamod->VexaIni().ReadString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), {});
    // Has to be the same object that restoreOne gets from dm(), or the progress lines would not
    // reach the label.
    const auto connection = connect(&dm(), &TAdminDM::serviceLine, this, [this](const QString &line) {
        lblServiceLine->setText(ServiceLineText(line));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    restoreOne(QStringLiteral("Выбор файла резервной копии БД статистики"), lbeBackupPathMAIN->text(), mainPath, true);
    restoreOne(QStringLiteral("Выбор файла резервной копии БД отчетов"), lbeBackupPathTAB->text(), tabPath, false);
    disconnect(connection);
    lblServiceLine->clear();

    // A live connection here means no file was chosen in either dialog, as restoreOne disconnects
    // once it has one; there is nothing to reconnect.
    if (Datamod->IsConnected()) {
        updateActions();
        return;
    }
    QString errorText;
    bool ok = false;
    {
        WaitCursor wait;
        ok = Datamod->ConnectDatabases(lbeBackupPathMAIN->text().trimmed(), lbeBackupPathTAB->text().trimmed(),
                                       lbeComputerName->text().trimmed(), QStringLiteral("TCP"),
                                       lbeAdminPassword->text(), mainPath, tabPath, errorText, false);
        if (!ok)
            Datamod->DisconnectDatabases();
    }
    if (ok) {
        connectionSucceeded();
        return;
    }
    MainConnected = false;
    updateActions();
    ui::error(errorText);
}

// Changes the password of the account the program logs in with. The new password is fully checked
// before anything changes, then goes to the server, and only then into the form, Datamod and the
// saved settings, so a refusal by the server leaves the stored password as it was.
void TAdminFM::acChangePasswordExecute()
{
    const QString user = Datamod->DatabaseUser;
    // Repeats the condition from updateActions, because this public method can also be called
    // without the action.
    if (user.compare(kLegacyDatabaseUser, Qt::CaseInsensitive) == 0)
        return;
    ui::InputRequest request;
    request.caption = QStringLiteral("Пароль пользователя БД");
    request.prompt = QStringLiteral("Новый пароль пользователя ") + user;
    request.parent = this;
    request.secret = true;
    const std::optional<QString> first = ui::messages().inputText(request);
    // An empty first answer is treated like a cancel. The same request is then reused with a new
    // prompt, so the second input is hidden as well.
    if (!first || first->isEmpty())
        return;
    request.prompt = QStringLiteral("Повторите новый пароль");
    const std::optional<QString> second = ui::messages().inputText(request);
    if (!second)
        return;
    if (*first != *second) {
        ui::warning(QStringLiteral("Пароли не совпадают"));
        return;
    }
    // The converted bytes are not needed; the call is made for the flag that tells whether every
    // character fits the code page.
    bool encodable = false;
    platform::text::toCp1251(*first, &encodable);
    if (!encodable) {
        ui::warning(QStringLiteral("Пароль содержит символ, которого нет в кодировке Windows-1251"));
        return;
    }
    // The embedded engine takes the user name without a password, so there
    // the new one is only stored; through a server the account's own
    // password changes in the server's security database first.
    if (!Datamod->ServerName.trimmed().isEmpty()) {
        WaitCursor wait;
        if (!platform::db::guardedWrite(Datamod->SQLConnection1, QStringLiteral("Пароль пользователя БД не изменён"),
                                        [&] { TAdminDM::ChangeOwnPassword(Datamod->SQLConnection1, *first); }))
            return;
    }
    // saveSettings reads the password from this edit, so it must be filled first. It saves the
    // whole form and also reassigns Datamod->DatabaseUser, which is why the message below uses the
    // copy of the name taken at the start.
    lbeAdminPassword->setText(*first);
    Datamod->AdminPassword = *first;
    if (saveSettings())
        ui::information(QStringLiteral("Пароль пользователя БД ") + user + QStringLiteral(" изменён"));
}

// Asks for a date and passes it to NewYearCleanup. Cancelling the prompt or giving an invalid date
// ends here, before the database is touched.
void TAdminFM::acNewYearExecute()
{
    TfmDate prompt(this);
    if (prompt.exec() != QDialog::Accepted)
        return;
    const QDate date = prompt.Date();
    if (!date.isValid()) {
        ui::error(QStringLiteral("Неправильный формат даты"));
        return;
    }
    bool ok = false;
    {
        WaitCursor wait;
        ok = platform::db::guardedWrite(Datamod->SQLConnection1, QStringLiteral("Ошибка при очистке БД"),
                                        [&] { TAdminDM::NewYearCleanup(Datamod->SQLConnection1, date); });
    }
    if (ok)
        ui::information(QStringLiteral("Выполнено!\nРекомендуем выполнить операции создания резервной копии БД "
                                       "и восстановления."));
}

// Loads the operation codes from a DBF file. Every question and file check comes before
// LoadOperationCodes, so backing out at any of them leaves the existing table unchanged.
void TAdminFM::acOperExecute()
{
    const QString sentence = QStringLiteral("Ошибка при загрузке таблицы кодов операций");
    platform::db::Connection &connection = Datamod->SQLConnection1;
    bool deleteOld = false;
    try {
        // True when at least one row has KOD above zero. Since declining the question below
        // returns, a true value that reaches load.deleteOld has been confirmed by the user.
        deleteOld = connection.scalar(QStringLiteral("SELECT COUNT(*) from STAC_OPER_USL where KOD>0")).toLongLong() > 0;
    } catch (const Error &e) {
        platform::db::showDatabaseError(sentence, e);
        return;
    }
    if (deleteOld && ui::askYesNo(QStringLiteral("Таблица уже загружена. Будете перезагружать?"))
                         != ui::MessageButton::Yes)
        return;

    const std::optional<QString> file = ui::openFile(QStringLiteral("Таблица кодов операций"), ProgramFolder(),
                                                     QStringLiteral("Файлы *.DBF|*.dbf|Файлы *.GBK|*.gbk"));
    if (!file)
        return;
    platform::dbf::DbfTable table;
    try {
        // Opened only to prove that the file is a readable DBF and to get its record count for the
        // progress bar.
        table.open(*file, platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const platform::dbf::DbfError &e) {
        ui::error(QStringLiteral("Не удалось открыть файл DBF.") + e.message());
        return;
    }
    // Only the file name counts, not the folder or the letter case; the constant has to be in
    // upper case for a match.
    if (QFileInfo(*file).fileName().toUpper() != kOperationCodesFileName) {
        ui::warning(QStringLiteral("Таблица кодов операций загружается только из файла ") + kOperationCodesFileName);
        return;
    }

    pbOper->setValue(0);
    // A first estimate, replaced by the total that the progress callback reports. With zero
    // records Qt shows a busy indicator, as minimum and maximum are then equal to 0.
    pbOper->setMaximum(table.recordCount());
    table.close(); // the load reads the file itself
    pbOper->setVisible(true);
    TAdminDM::OperationCodesLoad load;
    load.deleteOld = deleteOld;
    load.progress = [this](int done, int total) {
        pbOper->setMaximum(total);
        pbOper->setValue(done);
    };
    // There are two kinds of failure: a returned text is a refusal, shown after the cursor is
    // restored, and an exception is shown by its handler. After an exception refused is still
    // empty and ok still false, so the user gets one message and no success note.
    QString refused;
    bool ok = false;
    {
        WaitCursor wait;
        try {
            refused = TAdminDM::LoadOperationCodes(connection, *file, QDate::currentDate(), load);
            ok = refused.isEmpty();
        } catch (const Error &e) {
            platform::db::showDatabaseError(sentence, e);
        } catch (const std::exception &e) {
            // Other exceptions are wrapped in an Error so that they reach the user through the
            // same display; Error itself is caught first and keeps its own kind.
            platform::db::showDatabaseError(sentence, Error(platform::db::ErrorKind::Database, ExceptionMessage(e)));
        }
    }
    pbOper->setVisible(false);
    if (!refused.isEmpty())
        ui::error(refused);
    if (ok)
        ui::information(QStringLiteral("Таблица соответствия кодов услуг и операций загружена!"));
}

void TAdminFM::acUsersExecute()
{
    TUsersFM users(this);
    users.exec();
}

// An empty answer is valid and selects the embedded server, so only a cancelled prompt leaves the
// field alone. A changed name marks the parameters as changed and re-evaluates the database
// pickers through textChanged.
void TAdminFM::acFindSQLServerPCExecute()
{
    // A host name typed in place of browsing the network neighbourhood.
    const std::optional<QString> host =
        ui::inputText(QStringLiteral("Выбор компьютера, на котором располагается сервер БД"),
                      QStringLiteral("Имя компьютера (пусто: встроенный сервер)"), lbeComputerName->text());
    if (host)
        lbeComputerName->setText(host->trimmed());
}

// Browses for the folder when serverIsLocal holds; otherwise the path belongs to another computer
// and is typed. A cancelled or blank answer keeps the old value, and whatever is stored ends with
// a separator.
void TAdminFM::findBackupPath(QLineEdit *field, const QString &caption)
{
    std::optional<QString> path;
    if (serverIsLocal())
        path = ui::chooseFolder(caption, field->text());
    else
        path = ui::inputText(caption, QStringLiteral("Папка на компьютере ") + lbeComputerName->text(),
                             field->text());
    if (!path || path->trimmed().isEmpty())
        return;
    QString folder = path->trimmed();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        // A server's folder keeps the separators it was typed with.
        folder += folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                                          : QLatin1Char('/');
    field->setText(folder);
}

void TAdminFM::acFindBackupPathMAINExecute()
{
    findBackupPath(lbeBackupPathMAIN, QStringLiteral("Выбор папки с резервными копиями БД статистики"));
}

void TAdminFM::acFindBackupPathTABExecute()
{
    findBackupPath(lbeBackupPathTAB, QStringLiteral("Выбор папки с резервными копиями БД отчетов"));
}

// The dialog opens in the program's folder, not at the current path. Setting the field counts as
// an edit, so a different file marks the parameters as changed.
void TAdminFM::findDatabase(QLineEdit *field, const QString &caption)
{
    if (const std::optional<QString> file = ui::openFile(caption, ProgramFolder(), QStringLiteral("Файлы *.GDB|*.gdb")))
        field->setText(*file);
}

void TAdminFM::acFindDBNameMAINExecute()
{
    findDatabase(lbeDBNameMAIN, QStringLiteral("Выбор файла БД статистики"));
}

void TAdminFM::acFindDBNameTABExecute()
{
    findDatabase(lbeDBNameTAB, QStringLiteral("Выбор файла БД отчетов"));
}
