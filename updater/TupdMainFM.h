#pragma once
// The updater's window "Обновление БД": by hand the user starts the run;
// started as "Zundel Start,<handle>" it runs at once and reports its outcome
// to the caller as message 1125 (platform/winmsg), then closes.

#include "updater/UpdaterSettings.h"

#include <QByteArray>
#include <QMainWindow>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

// What Zundel carries: both reference scripts, the main program file and
// the release's version.
struct UpdaterResources {
    QByteArray scriptMain; // SCRIPTM
    QByteArray scriptTab;  // SCRIPTT (written out, not applied)
    QByteArray programFile;
    QString version;
};

inline constexpr quint32 WM_UPDATER_STATUS = 1125;

// Outcome codes posted to the caller.
enum UpdaterOutcome : quint32 {
    NoWorkstationSettings = 1,
    MainConnectionFailed = 2,
    TabConnectionFailed = 3,
    UpdateFailed = 5,
    UpdateFinished = 6,
    NotTheUpdateModule = 7,
    WindowClosing = 8,
};

class TupdMainFM : public QMainWindow {
    Q_OBJECT
public:
    explicit TupdMainFM(UpdaterResources resources, QWidget *parent = nullptr);

    // The command line after the program name ("Start,<handle>"); taken
    // from the application's arguments unless set.
    void setCommandLine(const QStringList &arguments) { m_arguments = arguments; m_argumentsSet = true; }

    // Whether a file name is the update module's ("ZUNDEL.DLL", any case).
    static bool IsUpdateModule(const QString &path);

    QString statusText(int panel) const;
    bool isUnattended() const { return m_unattended; }
    quint64 callerHandle() const { return m_callerHandle; }

public slots:
    void FormActivate();
    void actStartUpdateExecute();
    void btnBrowseClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void updateActions();
    void setStatus(int panel, const QString &text);
    void processMessages();
    // Unattended: post the code and close; by hand: the error box.
    void fail(UpdaterOutcome code, const QString &text);
    void post(quint32 code);
    void runSteps();
    bool testConnection(const platform::db::ConnectionParams &params, const QString &sentence, UpdaterOutcome code);
    QString tempFolder() const;
    void cleanUp();
    void readCommandLine();

    UpdaterResources m_resources;
    QString m_programFolder;
    QStringList m_arguments;
    bool m_argumentsSet = false;
    bool m_unattended = false;
    bool m_autoStarted = false;
    bool m_running = false;
    quint64 m_callerHandle = 0;
    updater::UpdaterConnections m_connections;

    QLineEdit *leFileUpdate = nullptr;
    QToolButton *btnBrowse = nullptr;
    QAction *actStartUpdate = nullptr;
    QProgressBar *prbLoad = nullptr;
    QLabel *m_panels[2] = {nullptr, nullptr};
};
