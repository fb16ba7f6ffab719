// The main window. This holds what start-up relies on: its creation (the
// workstation settings it reads, the help file, its placement) and the
// connection status it shows. The patient list, the card, the menus and the
// commands join with the main-window work.
#pragma once

#include "platform/text/IniFile.h"

#include <QMainWindow>

#include <memory>

class StatusPanelBar;

class TfmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;

    // From StatVellor.INI at creation.
    bool PatientListMode = true;       // VELLOR_START/LIST_PATIENTS
    int OnePatientSearchField = 0;     // VELLOR_START/CURRENT_FIND
    bool IsFilialWorkstation = false;  // FILIAL/IS_FILIAL
    // Set by UpdateConnectionStatus.
    bool DatabaseConnected = false;

    StatusPanelBar *stbMainFM = nullptr;
    StatusPanelBar *stbCurrentHospital = nullptr;

    // Fills the status panels from the data module's connection state.
    void UpdateConnectionStatus();

protected:
    void changeEvent(QEvent *event) override;

private:
    void FormCreate();
    void FormActivate();

    std::unique_ptr<platform::text::IniFile> m_statIni;
};

extern TfmMain *fmMain;
