// What the data module's dataset handlers need from the windows they keep in
// step. A window derives from its link, sets the module's pointer when it
// is created and clears it when it goes; while a pointer is null the
// handlers leave that window's part out.
#pragma once

#include "core/TDatamod.h"

#include <QDate>
#include <QString>

// The main window (patient card, status bars, action images).
struct TDatamod::MainWindowLink
{
    virtual ~MainWindowLink() = default;
    virtual void ShowPatientRefNames() = 0;
    virtual void LockForEditing() = 0;
    virtual void UnlockAfterEditing() = 0;
    virtual void SavePatient() = 0;
    // PatientCardState: 0 new patient, 1 editing, 2 viewing.
    virtual void SetPatientCardState(int state) = 0;
    // Panels are numbered from 1, as the handlers name them.
    virtual void SetHospitalPanel(int panel, const QString &text) = 0; // stbCurrentHospital
    virtual void SetMainPanel(int panel, const QString &text) = 0;     // stbMainFM
    virtual void SetActionsExistVisible(bool visible) = 0;            // imActionsExist
    virtual void SetActionImage(const QString &action, int image) = 0;
    virtual void SetActionVisible(const QString &action, bool visible) = 0;
    // Closes the window's table over the fund's full insured list
    // (full.dbf), so that the file can be looked for and opened afresh.
    virtual void CloseFullListTable() {}
};

// The visit editor and the state it shares with the handlers.
struct TDatamod::VisitEditorLink
{
    virtual ~VisitEditorLink() = default;
    int VisitState = 1;        // 1 viewing a saved visit, 2 editing it
    int VisitKind = 0;         // 0 ordinary, 1 hypertension, 2 pregnancy
    bool NewVisitPending = false;
    int PregnancyScore = 0;    // SUM_BAL of the pregnancy card
    bool PastNextDateConfirmed = false;
    virtual void SetVisitDataPanel(int panel, const QString &text) = 0; // stbVisitData
    virtual void SetMainMkbPanel(int panel, const QString &text) = 0;   // stbMainMKB
    virtual void SetIsDDImage(int image) = 0;                           // acIsDD
    // Append (not post) a row to cdsVisitsAG / FcdsVisitPREG for the visit;
    // with noCopy clear it takes the values of the patient's last one.
    virtual void AppendHypertensionCard(int visitId, bool noCopy, const QDate &nextVisitDate,
                                        const QString &mkbCode) = 0;
    virtual void AppendPregnancyVisitRecord(int visitId, bool noCopy) = 0;
    virtual void LoadVisitControls() = 0;
};

struct TDatamod::NoticeWindowLink
{
    virtual ~NoticeWindowLink() = default;
    virtual void ShowNotice() = 0;
    virtual void SetSaveEnabled(bool enabled) = 0; // bSave
};

struct TDatamod::PregnancyCardLink
{
    virtual ~PregnancyCardLink() = default;
    virtual void ShowRefNames() = 0;
    virtual void SetSaveEnabled(bool enabled) = 0; // bSave "Сохранить"
};

struct TDatamod::AnalysisResultsLink
{
    virtual ~AnalysisResultsLink() = default;
    virtual void ShowResultRecord() = 0;
};
