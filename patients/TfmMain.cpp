#include "patients/TfmMain.h"

#include "core/ApplicationHelp.h"
#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "patients/StatusPanelBar.h"

#include <QDate>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

TfmMain *fmMain = nullptr;

TfmMain::TfmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("ВЕРМАЛ"));
    resize(1024, 700);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    stbMainFM = new StatusPanelBar(QStringLiteral("stbMainFM"), 5, central);
    layout->addWidget(stbMainFM);
    layout->addStretch(1);
    setCentralWidget(central);

    stbCurrentHospital = new StatusPanelBar(QStringLiteral("stbCurrentHospital"), 8, this);
    setStatusBar(stbCurrentHospital);

    FormCreate();
}

TfmMain::~TfmMain()
{
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::FormCreate()
{
    // Settlement period of today: month and two-digit year (December 2026: 1226).
    SettlementPeriod = QDate::currentDate().toString(QStringLiteral("MMyy"));

    m_statIni = std::make_unique<platform::text::IniFile>(
        ProgramFile(QStringLiteral("StatVellor.INI")));
    PatientListMode = m_statIni->ReadBool(QStringLiteral("VELLOR_START"),
                                          QStringLiteral("LIST_PATIENTS"), true);
    OnePatientSearchField = m_statIni->ReadInteger(QStringLiteral("VELLOR_START"),
                                                   QStringLiteral("CURRENT_FIND"), 0);
    IsFilialWorkstation = m_statIni->ReadBool(QStringLiteral("FILIAL"),
                                              QStringLiteral("IS_FILIAL"), false);

    ApplicationHelpFile = QDir(ProgramFolder()).filePath(kHelpFileName);

    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen && screen->geometry().height() <= 600)
        move(1, 1);
    else if (screen)
        move(screen->availableGeometry().center() - rect().center());

    CallerModeCode = 0;
}

void TfmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfmMain::FormActivate()
{
    UpdateConnectionStatus();
}

void TfmMain::UpdateConnectionStatus()
{
    // The connected case (database path, last update date, current clinic)
    // joins with the data module's connections; until then the program runs
    // unconnected and says so.
    DatabaseConnected = Datamod && Datamod->IsConnected();
    if (DatabaseConnected)
        return;
    const bool pathsSet = Datamod && !Datamod->MainDatabasePath.isEmpty()
        && !Datamod->TabDatabasePath.isEmpty();
    stbMainFM->setPanelText(
        3, pathsSet ? Datamod->MainDatabasePath
                    : QStringLiteral("не задана, см. \"Администрирование БД\""));
    stbMainFM->setPanelText(4, QStringLiteral("Соединение с БД: отсутствует"));
}
