// What the parent and the desks of a many-desks run agree on: the rows the
// seed makes, the environment a desk is started with, the plants, and the
// rows the windows edit with a marker per save.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

namespace manydesks::shared {

// The shared rows: a few patients, two doctors, two schedule elements with
// a morning of slots next week.
constexpr int kPatients = 3;
constexpr int kDoctors = 2;
constexpr int kSpeciality = 5;
constexpr int kDepartment = 1;
constexpr int kPost = 1;
constexpr int kSlots = 12;
constexpr int kSlotMinutes = 15;
// The other clinic new visits refer to.
constexpr int kReferredHospital = 2;
// SYSDBA's password on the desks' server.
inline QString fbPassword() { return qEnvironmentVariable("VELLOR_FB_PASSWORD", QStringLiteral("masterkey")); }
inline QTime firstSlot() { return QTime(9, 0); }
inline QString series() { return QStringLiteral("77-АБ"); }
inline QStringList diagnoses()
{
    return {QStringLiteral("I10"), QStringLiteral("J06.9"), QStringLiteral("Z25.1"), QStringLiteral("E11.9")};
}
inline QStringList dispensaryCodes() { return {QStringLiteral("I10"), QStringLiteral("E11.9"), QStringLiteral("J45")}; }

// Each patient's rows the windows edit, made by the seed: a visit that
// passes the editor's checks with its main diagnosis and a diagnosis under
// observation, the visit's protocol, a hospital stay and an exemption; their
// keys far above what the generators give the desks' new rows.
inline int markedVisit(int patient) { return 900000 + patient; }
inline int mainDiagnosis(int patient) { return 900000 + 10 * patient; }
inline int observedDiagnosis(int patient) { return 900000 + 10 * patient + 1; }
inline int markedStay(int patient) { return 900000 + patient; }
inline int markedExemption(int patient) { return 900000 + patient; }
inline QString observedCode() { return QStringLiteral("K29.7"); }
inline QString mainCode() { return QStringLiteral("J06.9"); }
// The visit's day as seeded; the editor moves it within the last weeks.
inline QDate markedVisitDay() { return QDate::currentDate().addDays(-25); }
// The protocol's cell the desks write their marker into.
constexpr int kProtocolRow = 100, kProtocolColumn = 5;

// The rows edited with markers, one kind a window: a save writes a marker
// no other save writes into its column and records the value its window
// read there, so the parent can tell which save followed which.
struct MarkedKind
{
    const char *name;    // in the desks' reports
    const char *what;    // in the findings
};
inline constexpr MarkedKind kVisitPolicy{"visit editor", "посещение (номер полиса)"};
inline constexpr MarkedKind kNextExamination{"diagnosis editor", "диагноз (дата следующего осмотра)"};
inline constexpr MarkedKind kPatientPhone{"patient card", "карта пациента (телефон)"};
inline constexpr MarkedKind kDoctorSnils{"doctors' book", "врач (СНИЛС)"};
inline constexpr MarkedKind kProtocolText{"protocol", "протокол осмотра"};
inline constexpr MarkedKind kExpertOpinion{"stay card", "госпитализация (заключение для экспертизы)"};
inline constexpr MarkedKind kExemptionEnd{"vaccination card", "отвод от прививок (дата окончания)"};
inline constexpr MarkedKind kMarkedKinds[] = {kVisitPolicy,  kNextExamination, kPatientPhone, kDoctorSnils,
                                             kProtocolText, kExpertOpinion,   kExemptionEnd};

// Dates used as markers: one day per save, far from every real date.
inline QDate markerDay(int desk, int save) { return QDate(2040, 1, 1).addDays(desk * 2000 + save); }

// The environment of a desk.
inline constexpr const char *kEnvDesk = "VELLOR_DESK_NUMBER";
inline constexpr const char *kEnvSeconds = "VELLOR_DESK_SECONDS";
inline constexpr const char *kEnvServer = "VELLOR_DESK_SERVER";
inline constexpr const char *kEnvMain = "VELLOR_DESK_MAIN";
inline constexpr const char *kEnvTab = "VELLOR_DESK_TAB";
inline constexpr const char *kEnvReport = "VELLOR_DESK_REPORT";
// A fault planted in the desks' own saves, to see that the checks catch it.
inline constexpr const char *kEnvPlant = "VELLOR_DESK_PLANT";

} // namespace manydesks::shared
