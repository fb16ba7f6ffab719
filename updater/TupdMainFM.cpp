/*
 * Drives one update run from a small window. Activation fills in the module path and, at the first
 * one, reads the command line; a run then checks the settings file and both connections before
 * runSteps does the work. The steps go in a fixed order: work files, settling an earlier update, a
 * copy of the main database, structure, data corrections, program file. Each step commits on its
 * own, so the copy is what undoes the earlier ones when a later one fails. Failures go through
 * fail, which either posts a code and closes the window or shows a box.
 */
#include "updater/TupdMainFM.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "platform/db/Connection.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowActivation.h"
#include "platform/winmsg/PostMessage.h"
#include "updater/DataCorrections.h"
#include "updater/ProgramStore.h"
#include "updater/SafetyCopy.h"
#include "core/UnfinishedUpdate.h"
#include "updater/StructureUpdate.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

using namespace platform;

namespace {

const QString kUpdateModule = QStringLiteral("ZUNDEL.DLL");
const QString kTempFolder = QStringLiteral("TempUpd");
// A work file named here must also stand in the list in cleanUp, or it stays behind and keeps the
// temporary folder from being removed.
const QString kScriptMain = QStringLiteral("ScriptMAIN.sql");
const QString kScriptTab = QStringLiteral("ScriptTAB.sql");
const QString kResMain = QStringLiteral("ResMAIN.sql");
const QString kLineBreak = QStringLiteral("\n\r");

// Restores the cursor however the step ends.
struct HourGlass {
    // Qt keeps override cursors on a stack, so each instance takes off the one it put on, also
    // when a step throws. The steps below hold it in an inner block to get the normal cursor back
    // before an error box opens.
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
};

// Ends a run however it ends, so that a later start is accepted.
struct RunFlag {
    // Keeps a reference, so the flag must outlive this object.
    explicit RunFlag(bool &flag) : f(flag) { f = true; }
    ~RunFlag() { f = false; }
    bool &f;
};

bool writeWorkFile(const QString &path, const QByteArray &bytes, QString &error)
{
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    // Holds only the path and the reason; the caller puts in front what was being written.
    error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
    return false;
}

} // namespace

TupdMainFM::TupdMainFM(UpdaterResources resources, QWidget *parent)
    : QMainWindow(parent), m_resources(std::move(resources))
{
    buildUi();
    // Run at the first show and when a box of the window closes, with or
    // without a window manager: an unattended start must not wait for a click.
    new platform::ui::WindowActivation(this, [this] { FormActivate(); });
}

void TupdMainFM::buildUi()
{
    setObjectName(QStringLiteral("updMainFM"));
    setWindowTitle(QStringLiteral("Обновление БД"));
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *label = new QLabel(QStringLiteral("Полный путь файла Zundel.DLL с эталонной БД"), central);
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    leFileUpdate = new QLineEdit(central);
    leFileUpdate->setObjectName(QStringLiteral("leFileUpdate"));
    label->setBuddy(leFileUpdate);
    btnBrowse = new QToolButton(central);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setText(QStringLiteral("..."));
    btnBrowse->setToolTip(QStringLiteral("Укажите файл предназначенный для обновления базы"));
    row->addWidget(leFileUpdate);
    row->addWidget(btnBrowse);
    layout->addLayout(row);

    actStartUpdate = new QAction(QStringLiteral("Начать обновление"), this);
    actStartUpdate->setObjectName(QStringLiteral("actStartUpdate"));
    actStartUpdate->setToolTip(QStringLiteral("Приступить к обновлению"));
    auto *start = new QPushButton(central);
    start->setObjectName(QStringLiteral("btnStartUpdate"));
    start->setText(actStartUpdate->text());
    start->setToolTip(actStartUpdate->toolTip());
    layout->addWidget(start);
    auto *warning = new QLabel(QStringLiteral("Перед запуском сделайте копию базы данных!"), central);
    warning->setObjectName(QStringLiteral("lblWarning"));
    layout->addWidget(warning);
    prbLoad = new QProgressBar(central);
    prbLoad->setObjectName(QStringLiteral("prbLoad"));
    prbLoad->hide();
    layout->addWidget(prbLoad);
    setCentralWidget(central);

    // Panels are 0 and 1 here but 1 and 2 for callers and in the object names. The index is also
    // the stretch factor: the first keeps its width of at least 180, the second takes the
    // remaining space.
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        m_panels[i]->setMinimumWidth(i == 0 ? 180 : 50);
        statusBar()->addWidget(m_panels[i], i);
    }

    connect(actStartUpdate, &QAction::triggered, this, &TupdMainFM::actStartUpdateExecute);
    connect(start, &QPushButton::clicked, actStartUpdate, &QAction::trigger);
    // A plain push button does not follow an action's state, so it is copied at each change.
    connect(actStartUpdate, &QAction::changed, start, [start, this] { start->setEnabled(actStartUpdate->isEnabled()); });
    connect(btnBrowse, &QToolButton::clicked, this, &TupdMainFM::btnBrowseClick);
    connect(leFileUpdate, &QLineEdit::textChanged, this, &TupdMainFM::updateActions);
    // The empty field has sent no textChanged yet, so the first state is set by hand. This comes
    // after the connections, which carry the disabled state on to the button.
    updateActions();

    resize(460, 170);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TupdMainFM::IsUpdateModule(const QString &path)
{
    // Looks at the file name alone, not at whether the file exists: " /upd/zundel.dll " passes,
    // "/upd/zundel.dll.bak" and an empty path do not.
    return QFileInfo(path.trimmed()).fileName().compare(kUpdateModule, Qt::CaseInsensitive) == 0;
}

void TupdMainFM::updateActions()
{
    actStartUpdate->setEnabled(IsUpdateModule(leFileUpdate->text()));
}

QString TupdMainFM::statusText(int panel) const
{
    return panel >= 1 && panel <= 2 ? m_panels[panel - 1]->text() : QString();
}

void TupdMainFM::setStatus(int panel, const QString &text)
{
    // The panel must be 1 or 2; unlike statusText, this has no range check. Handling messages
    // right after lets the text be painted before a long step blocks the window.
    m_panels[panel - 1]->setText(text);
    processMessages();
}

void TupdMainFM::processMessages()
{
    // Mouse and keyboard events stay queued until later, but other events are delivered, so code
    // of this window can be entered again in the middle of a run. m_running guards against that.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TupdMainFM::post(quint32 code)
{
    // The handle is 0 until readCommandLine has accepted one.
    winmsg::postMessage(m_callerHandle, WM_UPDATER_STATUS, code, 0);
}

void TupdMainFM::fail(UpdaterOutcome code, const QString &text)
{
    // Closing posts a second message from closeEvent, so a caller hears two codes, for example 5
    // and then 8. The text is not shown in that case. This call does not end the run: the calling
    // step has to return by itself.
    if (m_unattended) {
        post(code);
        close();
    } else {
        ui::error(text);
    }
}

void TupdMainFM::closeEvent(QCloseEvent *event)
{
    post(WindowClosing);
    QMainWindow::closeEvent(event);
}

void TupdMainFM::readCommandLine()
{
    QStringList args = m_argumentsSet ? m_arguments : QCoreApplication::arguments().mid(1);
    // The program folder option belongs to the start-up, not to the caller.
    for (int i = 0; i < args.size();) {
        // Takes out the option and its value; qMin covers the option standing last with no value.
        // The index stays where it is after a removal, because the next argument has moved into
        // that place.
        if (args[i] == QLatin1String("--home"))
            args.remove(i, qMin<qsizetype>(2, args.size() - i));
        else if (args[i].startsWith(QLatin1String("--home=")))
            args.remove(i);
        else
            ++i;
    }
    // With the arguments "--home", "C:/Prog" and "Start,1234" only the last is left here, and it
    // splits into "Start" and "1234".
    const QStringList items = args.join(QLatin1Char(' ')).split(QLatin1Char(','));
    quint64 handle = 0;
    if (items.size() >= 2 && items[0] == QLatin1String("Start") && winmsg::parseHandle(items[1], handle)) {
        // Without the module in the program folder the caller hears only the close.
        m_callerHandle = handle;
        // Relies on FormActivate having filled the field from the program folder before this is
        // read.
        m_unattended = !leFileUpdate->text().isEmpty();
    }
}

void TupdMainFM::FormActivate()
{
    // A box closing during a run activates the window again; the path must not change under the
    // running steps.
    if (m_running)
        return;
    m_programFolder = ProgramFolder();
    const QString module = FileInFolder(m_programFolder, QStringLiteral("Zundel.DLL"));
    // Without a module in the program folder the field keeps its text.
    if (QFileInfo(module).isFile())
        leFileUpdate->setText(QDir::toNativeSeparators(module));
    updateActions();
    if (m_autoStarted)
        return;
    // Set before the run starts, since the run handles messages and may bring another activation.
    m_autoStarted = true;
    readCommandLine();
    if (m_unattended)
        actStartUpdateExecute();
}

void TupdMainFM::btnBrowseClick()
{
    ui::FileRequest request;
    request.caption = QString();
    request.directory = m_programFolder.isEmpty() ? ProgramFolder() : m_programFolder;
    request.filter = QStringLiteral("Zundel.Dll|Zundel.Dll");
    request.parent = this;
    const std::optional<QString> chosen = ui::messages().chooseFile(request);
    // A cancelled dialog gives an empty path, which is treated like a wrong file: the field is
    // cleared, and that disables the start through textChanged.
    const QString path = chosen.value_or(QString());
    if (IsUpdateModule(path)) {
        leFileUpdate->setText(QDir::toNativeSeparators(path));
        return;
    }
    leFileUpdate->clear();
    if (m_unattended) {
        post(NotTheUpdateModule);
        close();
    } else {
        ui::warning(QStringLiteral("Укажите файл модуля обновления Zundel.DLL"), ui::kInformationCaption);
    }
}

QString TupdMainFM::tempFolder() const
{
    // QDir would take an empty program folder as the working directory, so actStartUpdateExecute
    // fills it in before a run.
    return QDir(m_programFolder).filePath(kTempFolder);
}

// Opens and closes a connection only to learn early whether it works; the later steps open their
// own. The failure is already reported when this returns false, so the caller only has to stop.
bool TupdMainFM::testConnection(const db::ConnectionParams &params, const QString &sentence, UpdaterOutcome code)
{
    try {
        db::Connection c;
        c.connect(params);
        c.disconnect();
        return true;
    } catch (const db::Error &e) {
        fail(code, sentence + QStringLiteral("\nСм. АДМИНИСТРИРОВАНИЕ БД в системе\n\n") + e.kindName()
                       + QLatin1Char('\n') + e.message());
        return false;
    }
}

void TupdMainFM::actStartUpdateExecute()
{
    // The window keeps handling messages during a run; a second start waits
    // for the first to end.
    if (m_running)
        return;
    RunFlag running(m_running);
    if (m_programFolder.isEmpty())
        m_programFolder = ProgramFolder();

    if (!QFileInfo(FileInFolder(m_programFolder, kWorkstationSettingsFile)).isFile()) {
        fail(NoWorkstationSettings, QStringLiteral("Не найден файл с описанием БД \n")
                                        + QDir::toNativeSeparators(QDir(m_programFolder).filePath(kWorkstationSettingsFile)));
        return;
    }
    // Read again at each start, so a corrected settings file counts without reopening the window.
    m_connections = updater::ReadUpdaterConnections(m_programFolder);
    if (!testConnection(m_connections.main, QStringLiteral("Ошибка при проверке соединения с БД статистики"),
                        MainConnectionFailed))
        return;
    // The run needs this connection to work although the steps below change only the main
    // database.
    if (!testConnection(m_connections.tab, QStringLiteral("Ошибка при проверке соединения с БД отчетов"),
                        TabConnectionFailed))
        return;
    runSteps();
}

void TupdMainFM::runSteps()
{
    // Tells the exception handler at the end whether the temporary folder was made and has to be
    // cleaned.
    bool cleanAfter = false;
    try {
        const QString temp = tempFolder();
        if (!QDir().mkpath(temp)) {
            fail(UpdateFailed, QStringLiteral("Не удалось создать папку для временных файлов ") + QDir::toNativeSeparators(temp));
            return;
        }
        cleanAfter = true;
        const QString scriptMain = QDir(temp).filePath(kScriptMain);
        QString error;
        // The second script is not tried when the first fails, so the error text belongs to the
        // file that failed.
        if (!writeWorkFile(scriptMain, m_resources.scriptMain, error)
            || !writeWorkFile(QDir(temp).filePath(kScriptTab), m_resources.scriptTab, error)) {
            fail(UpdateFailed, QStringLiteral("Не удалось записать эталонный скрипт ") + error);
            cleanUp();
            return;
        }
        // The module's content belongs to the old platform; only its presence is required.
        const QFileInfo module(leFileUpdate->text().trimmed());
        // The start button is enabled by the name alone; here the file must also exist and be
        // readable.
        if (!IsUpdateModule(module.filePath()) || !module.isFile() || !module.isReadable()) {
            fail(UpdateFailed, QStringLiteral("У вас не установлен модуль обновления данных"));
            cleanUp();
            return;
        }

        // An earlier update killed half-way is settled first, and said so.
        {
            HourGlass wait;
            const core::UnfinishedUpdate settled = core::SettleUnfinishedUpdate(m_connections.main);
            if (!settled.message.isEmpty()) {
                // A box would wait for a click, so an unattended run shows the message in the
                // status bar instead.
                if (m_unattended)
                    setStatus(2, settled.message);
                else
                    ui::information(settled.message);
            }
        }

        // Every later step that fails puts this copy back, so a failed
        // update leaves the database as it was.
        updater::SafetyCopy copy(m_connections.main);
        setStatus(2, QStringLiteral("Копия БД статистики перед обновлением"));
        {
            HourGlass wait;
            // The update has changed nothing at this point, so a failure here needs no restore.
            if (!copy.take(error, m_resources.version)) {
                fail(UpdateFailed, error);
                cleanUp();
                return;
            }
        }
        // Ends a run that fails after the structure step. The copy is discarded only once it has
        // been restored; if the restore fails it is kept, and its error is added to the text.
        const auto failRestoring = [&](const QString &text) {
            QString restoreError;
            {
                HourGlass wait;
                if (copy.restore(restoreError))
                    copy.discard();
            }
            fail(UpdateFailed, restoreError.isEmpty() ? text : text + kLineBreak + restoreError);
            cleanUp();
        };

        setStatus(2, QStringLiteral("Обновление структуры БД статистики"));
        updater::StructureUpdateResult structure;
        {
            HourGlass wait;
            // The copy is handed over so that the change script can be run again statement by
            // statement when one transaction is not enough.
            structure = updater::updateStructure(m_connections.main, scriptMain, QDir(temp).filePath(kResMain), &copy);
        }
        if (!structure.ok()) {
            // The structure update has put the copy back already where it ran
            // anything that committed.
            copy.discard();
            fail(UpdateFailed, QStringLiteral("Неудачное обновление метаданных ") + kLineBreak + structure.error);
            cleanUp();
            return;
        }

        setStatus(2, QStringLiteral("Установки начальных значений БД"));
        try {
            HourGlass wait;
            db::Connection main(QStringLiteral("STAT_MAIN"));
            main.connect(m_connections.main);
            updater::RunDataCorrections(main, [this](const QString &step) {
                // An empty step name clears the second panel; a real one goes to the first.
                if (step.isEmpty())
                    setStatus(2, QString());
                else
                    setStatus(1, step);
            });
            main.disconnect();
        } catch (const db::Error &e) {
            // Leaving the try block has already destroyed the connection, which matters because
            // the restore needs the database alone.
            failRestoring(QStringLiteral("Неудачное обновление данных ") + kLineBreak + e.message());
            return;
        }
        setStatus(1, QString());
        setStatus(2, QStringLiteral("Обновление данных БД завершилось успешно"));

        prbLoad->setValue(0);
        prbLoad->show();
        setStatus(2, QStringLiteral("Обновление версии программы"));
        bool stored = false;
        {
            HourGlass wait;
            try {
                db::Connection main(QStringLiteral("STAT_MAIN"));
                main.connect(m_connections.main);
                // Reads the bytes in place from m_resources, without a second copy of the program
                // in memory.
                QBuffer program(&m_resources.programFile);
                program.open(QIODevice::ReadOnly);
                // The bar counts in int, so size and progress are both capped at 2147483647. A
                // program of 3000000000 bytes would show a full bar from that point to the end.
                prbLoad->setMaximum(int(qMin<qint64>(program.size(), std::numeric_limits<int>::max())));
                stored = updater::StoreProgram(main, program, m_resources.version,
                                               [this](qint64 done, qint64) {
                                                   prbLoad->setValue(int(qMin<qint64>(done, prbLoad->maximum())));
                                                   processMessages();
                                               },
                                               error);
                main.disconnect();
            } catch (const db::Error &e) {
                // A thrown error and a false result from StoreProgram meet in the same branch
                // below, with the reason in the same variable.
                error = e.message();
            }
        }
        prbLoad->hide();
        if (!stored) {
            // Also takes back the structure and data changes, which were committed by the steps
            // before.
            failRestoring(QStringLiteral("Неудачное обновление программы ") + kLineBreak + error);
            return;
        }
        // From here on the update can no longer be undone from this copy.
        copy.discard();
        setStatus(2, QStringLiteral("Обновление программы завершилось успешно"));

        if (m_unattended)
            post(UpdateFinished);
        else
            ui::information(QStringLiteral("Завершение"));
        cleanUp();
        if (m_unattended)
            close();
    } catch (const std::exception &e) {
        // Cleaning comes first because fail may close the window.
        if (cleanAfter)
            cleanUp();
        fail(UpdateFailed, QString::fromUtf8(e.what()));
    }
}

void TupdMainFM::cleanUp()
{
    const QDir temp(tempFolder());
    // Only these names are deleted, so a file of another name survives together with its folder.
    // The list is wider than what runSteps writes.
    for (const char *name : {"ExecuteBlockMAIN.txt", "ibescript.dll", "ScriptMAIN.sql", "ScriptTAB.sql", "fbclient.dll",
                             "gds32.dll", "LogComp.txt", "LogScr.txt", "ResMAIN.sql", "ResTAB.sql", "LogComp_T.txt",
                             "LogScr_T.txt", "Res_T.sql"}) {
        const QString path = FileInFolder(temp.path(), QString::fromLatin1(name));
        if (QFileInfo(path).isFile())
            QFile::remove(path);
    }
    QDir().rmdir(temp.path()); // stays when other files remain
    // Covers a run that ended by an exception while the bar was showing.
    prbLoad->hide();
}
