// What the patient card asks of the database, without widgets: the
// registration address its save composes when the box is blank, the
// uniqueness of the medical card number and the patient code, and the new
// house its houses check adds. The main window (TfmMainCardEdit.cpp,
// TfmMainCardChecks.cpp) reads its boxes into these and shows the messages.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QString>
#include <QVariant>

class TDatamod;
struct AddressChoice;
namespace platform::db { class ClientDataSet; }

class PatientCardRoutines
{
public:
    explicit PatientCardRoutines(TDatamod &dm) : m_dm(dm) {}

    // "Барнаул, Ленина, 5, кор. \"А\", кв.10". The names come from the
    // reference books by the row's codes (the fund's KLADR locality and
    // street for a territory 1-100, the clinic's own books otherwise). Empty
    // when a stored code's name cannot be read, so a later save composes it
    // whole; without a locality the rest is composed (", Ленина, 5"). A
    // house or flat of 0 is written as "0"; only a blank one is left out.
    QString ComposeFullAddress(const platform::db::ClientDataSet &patient);

    // Whether a patient other than `patientId` has the medical card number
    // or the patient code; a new patient without an id compares with 0.
    // Throws platform::db::Error when the database cannot be asked.
    bool IsMedCardTaken(const QString &number, int patientId);
    bool IsPatientCodeTaken(const QString &code, int patientId);

    // Writes a new HOUSES row at once (a key from spIDHouses, the building
    // upper-cased, district 0 as NULL) and adds it to `houses` without a
    // change log. Not written: the "Ошибка при добавлении дома в таблицу
    // домов" text for the window's box (caption "Ошибка").
    platform::db::ApplyResult AddHouse(platform::db::ClientDataSet &houses, int street, int house,
                                            const QString &building, int district);

    // ---- KLADR codes: a locality has 13 digits (region 2, district 3, city
    // 3, settlement 3, actuality 2), a street 17 (its locality's first 11,
    // street 4, actuality 2).
    struct CodeRange
    {
        QString first;
        QString last;
    };
    // The KLADR region of a territory: characters 2-3 of its F_ID in
    // decimal (F_ID 122 is region 22); "00" for a territory not found.
    static QString RegionPrefix(const QVariant &territoryId);
    // The localities of a region prefix: prefix + 11 zeros ... 11 nines.
    static CodeRange LocalityRange(const QString &regionPrefix);
    // The streets of a locality: its first 11 characters + "000000" ... "999999".
    static CodeRange StreetRange(const QString &localityCode);
    // The localities the card's KLADR picker offers for a territory code of
    // the REGIONS book (cdsRegions, opened when closed).
    CodeRange TerritoryLocalityRange(int territory);

    // ---- The address search's choice composed into the card --------------
    struct FoundAddress
    {
        QString text;         // FULL_ADDRESS or FAKT_ADRES
        QString kladr;        // the locality code (registration only)
        QString kladrs;       // the street code
        QString localityName; // "Городская" or "Сельская"
    };
    // "Алтайский край, Бийский р-н, г. Бийск, с. Лесное, ул. Мира, 5, кор.
    // \"А\", кв.12": region, district, the city above a settlement of a
    // city (looked up in the choice's localities), locality, street, then
    // the house part (none for a blank house or house "0"). A region
    // without a locality stops the place there unless it is one of the
    // three federal cities, which also give the locality code region
    // number + 11 zeros and "Городская".
    static FoundAddress ComposeFoundAddress(const AddressChoice &choice);
    // ", 5, кор. \"А\", кв.12"; empty for a blank house or house "0".
    static QString HousePart(const QString &house, const QString &building, const QString &flat);
    // "Городская" for a locality beginning "г." or "пг", else "Сельская".
    static QString LocalityKind(const QString &locality);

    // ---- The patient's constant parameters --------------------------------
    // A disabled-child kind no longer applies: NARUSH and OGRAN of the
    // patient's PATIENT_CONST_PARAMS row (cdsPatientConstParams reopened
    // for him) become 0 and are written. Not written when he has no such
    // row (no text) or the write failed (the text for the window's box).
    platform::db::ApplyResult ResetDisabledChildParams(int patientId);

private:
    TDatamod &m_dm;
};
