// Program-wide state that is not a dataset (the current user, the current
// clinic, copies of the user's initial values, the modes one window passes
// to another) and the small routines many windows share. One user-interface
// thread: no locking. Everything starts as 0, false or empty.
#pragma once

#include "core/TUserInfo.h"
#include "platform/text/KeyboardLayout.h"

#include <QDate>
#include <QString>

#include <array>
#include <utility>

// ---- Program and run -------------------------------------------------------
extern bool StartupSucceeded;
extern QString ProgramVersion;
extern TUserInfo CurrentUser;
extern std::array<QString, 5> UserTypeNames;

// ---- Current clinic (OUR_HOSPITALS row of this workstation) ----------------
extern int CurrentLpuCode;
extern int CurrentLpuId;
extern QString CurrentLpuFullName;
extern QString CurrentLpuKind;
extern QString CurrentLpuShortName;
extern QString CurrentLpuInn;
extern QString CurrentLpuKpp;
extern QString CurrentLpuRegNum;
extern int HospitalLpuCode;
// Current clinic code 8 or 109 (set at the main window's activation): the
// main window takes some rights away from every user there.
extern bool ForcedRightsLpu;

// ---- Copies of the user's initial values -----------------------------------
extern bool UseWorkConditions;
extern bool ShowWorkKind;
extern QString StudyPlaceCaption;
extern QString FacultyCaption;
extern QString GroupCaption;
extern QString WorkKindCaption;
extern bool ShowPrintSetup;
extern bool IsHospitalWorkplace;
extern bool AmbulanceCallsActive;

// ---- Window modes and values passed between windows ------------------------
extern int ServicesOpenMode;
extern int NoticeOpenMode;
extern bool FundSearchRunning;
extern bool PrintCouponWithHomeCall;
extern bool VisitCostPreset;
extern int DialogUseMode;
extern QString SelectedServiceClassKey;
extern int ReportCode;
extern int ReferenceEditMode;
extern int RegistryMode;
extern QString PrintTarget;
extern QString RegistryFolder;
extern QString RegistryFileName;
extern int RecordCounter;
extern double SharedAmount;
// Billed on the second account of a registry run (the emergency calls'
// thrombolysis tariffs); the XML conversion reads it.
extern double SecondAccountSum;
// Today at the main window's activation; new visits are stamped with it.
extern QDate VisitInputDate;
extern QString KsgOperationScheme;
// The investigation dates "Запомнить" keeps for the next visit's
// "Подставить" (180 characters as in VISITS.DOCTOR_INFO); only the
// investigations window sets it, so the case cost's scheme cannot leak in.
extern QString RememberedInvestigations;
extern QString KsgCriterionKind;
extern QString KsgTariffYear;
// The wage share DZP of the last priced case's group.
extern double KsgWageShare;
extern QString ViewerTableName;
extern int TariffServicesMode;
extern int CallerModeCode;
extern int ProtocolMode;
extern bool PrescriptionPrintPending;
extern bool DiagnosisOncologyMark;
extern QString SettlementPeriod;
extern QString RegistryKindText;
extern QString PatientFilterText;
extern double ViewerRunningSum;
extern int SideColumnCount;
extern int LastThesaurusSectionCode;
// The medical organisations window's name search, upper case: cdsMOF shows
// the rows whose full name contains it (empty: all). Kept for the run.
extern QString MofNameFilter;

// ---- Main window: life cycle and patient list ------------------------------
extern int ReportKind;            // report kind a period dialog works for

// ---- Routines --------------------------------------------------------------

// True for an empty text and for blanks only.
bool IsBlank(const QString &text);

// A patient is attached when the insured-persons refresh that last found him
// (his UPDATE_DATE) is not older than the latest one (LAST_UPDATE_DATE of the
// system options); before any refresh every dated patient counts.
bool IsAttachedPatient(const QDate &updateDate, const QDate &lastUpdateDate);

// `text` with the characters from position `index` (1-based) replaced by the
// first `count` characters of `part` (fewer when `part` is shorter). A text
// shorter than index + count is first padded with blanks to index + count + 1.
void OverwriteAt(const QString &text, const QString &part, int index,
                 QString &result, int count);

// Repairs one character of DOS (code page 866) text that was read as
// Windows-1251: gives the Windows-1251 code of what the byte meant in 866.
// The bytes 0x88 and 0x98 may arrive as U+0088/U+0098 (or U+20AC for 0x88).
unsigned char DosMisreadToAnsiChar(QChar c);

// The keyboard layouts and the Latin letters of Russian keys live in
// platform/text, where the window kit's code fields reach them too.
using platform::text::kCyrillicLayout;
using platform::text::kLatinLayout;
using platform::text::LatinOfRussianKey;
using platform::text::LatinOfRussianKeys;
using platform::text::RequestedKeyboardLayout;
using platform::text::SwitchKeyboardLayout;

// ICD-10 group tests. "First three" is the first three characters of the code
// after trimming blanks; comparisons are ordinal (case matters).
bool IsHypertensionCode(const QString &code);      // I10..I15
bool IsPregnancyCode(const QString &code);         // O00..O99, Z32..Z39
bool IsCerebrovascularCode(const QString &code);   // I60..I66, I69
bool IsInjuryCode(const QString &code);            // S00..T98, code untrimmed
bool IsHighCostNosologyCode(const QString &code);  // one of 24 codes exactly

// Frees the object of every item, last to first, and empties the list.
// `List` is a list of (text, owned object pointer) pairs; no list, no work.
template <class List>
void ClearStringsObjects(List *list)
{
    if (!list)
        return;
    for (auto i = list->size(); i-- > 0;) {
        auto object = std::exchange((*list)[i].second, nullptr);
        delete object;
        list->removeAt(i);
    }
}

// Sorts list[low..high] in place with compare(owner, list, i, j) < 0, == 0,
// > 0 (a partition sort on the middle element, recursing left and looping
// right). Works on any list with swapItemsAt (QStringList, QList of pairs).
template <class List, class Compare>
void SortStringListRange(List *list, int low, int high, Compare compare,
                         void *owner)
{
    if (!list || list->isEmpty())
        return;
    while (low < high) {
        int i = low;
        int j = high;
        int pivot = (low + high) / 2;
        do {
            while (compare(owner, *list, i, pivot) < 0)
                ++i;
            while (compare(owner, *list, j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    list->swapItemsAt(i, j);
                // The pivot moved with the swap: follow it.
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (low < j)
            SortStringListRange(list, low, j, compare, owner);
        low = i;
    }
}

template <class List, class Compare>
void SortStringList(List *list, Compare compare, void *owner)
{
    if (!list || list->isEmpty())
        return;
    SortStringListRange(list, 0, int(list->size()) - 1, compare, owner);
}
