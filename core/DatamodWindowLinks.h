// What the data module's dataset handlers need from the windows they keep in
// step: the visit editor, notice, pregnancy card and analysis results (all
// windows of later subsystems). A window derives from its link, sets the
// module's pointer when it is created and clears it when it goes; while a
// pointer is null the handlers leave that window's part out. They stay
// interfaces here rather than registry links because they share state with
// the handlers (ExistingMode, PregBaseScore ...). The main window has no
// link: it follows cdsPatient's events itself.
#pragma once

#include "core/TDatamod.h"

#include <QDate>
#include <QString>

// The visit editor and the state it shares with the handlers.
struct TDatamod::VisitEditorLink
{
    virtual ~VisitEditorLink() = default;
    int ExistingMode = 1;      // 0 new visit, 1 viewing a saved visit, 2 editing it
    int VisitKind = 0;         // 0 ordinary, 1 hypertension, 2 pregnancy
    bool NewVisitPending = false;
    int PregBaseScore = 0;     // SUM_BAL of the pregnancy card
    bool PastNextDateConfirmed = false;
    virtual void SetVisitDataPanel(int panel, const QString &text) = 0; // stbVisitData
    virtual void SetMainMkbPanel(int panel, const QString &text) = 0;   // stbMainMKB
    virtual void SetIsDDImage(int image) = 0;                           // acIsDD
    // Append (not post) a row to cdsVisitsAG / FcdsVisitPREG for the visit;
    // with noCopy clear it takes the values of the patient's last one.
    virtual void PrepareAGRegisterVisit(int visitId, bool noCopy, const QDate &nextVisitDate,
                                        const QString &mkbCode) = 0;
    virtual void PreparePregnancyVisit(int visitId, bool noCopy) = 0;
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
