// The fields of a patient the registries' peers write alike: identity, the
// address book's and the registration address, the work place, the
// insurer's region, the category and the clinic. Each peer reads the values
// from its own selection; this writes them.
#pragma once

#include "bench/common/RawRecord.h"

#include <QByteArray>
#include <QHash>

#include <optional>

namespace rawrecord {

// A patient's columns as the peer's selection gives them.
struct Patient
{
    Bytes lastName, firstName, middleName, gender, locality;  // LOCALITY_NAME
    std::optional<qint64> birthday;
    qint64 settlement = 0, street = 0;  // NAS_PUNKT_KOD, STREET_KOD of the address book
    qint64 house = 0, flat = 0;
    Bytes building, fullAddress;  // KORPUS_NAME, FULL_ADDRESS
    qint64 workPlace = 0;         // WORKING_PLACE_KOD
    qint64 category = 0;          // SOCIAL_STATUS_KOD
};

class PatientFields
{
public:
    explicit PatientFields(const Record &r)
        : NAME_1(r.field("NAME_1")), NAME_2(r.field("NAME_2")), NAME_3(r.field("NAME_3")),
          DAT_BORN(r.field("DAT_BORN")), POL(r.field("POL")), IS_CITY(r.field("IS_CITY")), NPREF(r.field("NPREF")),
          STRETREF(r.field("STRETREF")), DOM(r.field("DOM")), KORP(r.field("KORP")), KWAR(r.field("KWAR")),
          TPADDRES(r.field("TPADDRES")), RAB_PLACE(r.field("RAB_PLACE")), OTDEL(r.field("OTDEL")),
          SUBJECT(r.field("SUBJECT")), KATEGORY(r.field("KATEGORY")), LPU(r.field("LPU"))
    {
    }

    // NAME_1 to IS_CITY, then the address book's address (NPREF to KWAR),
    // TPADDRES and the work place's name (`workPlaces` by code).
    void identityAndAddress(Record &r, const Patient &p, const QHash<int, QByteArray> &workPlaces)
    {
        r.text(NAME_1, p.lastName);
        r.text(NAME_2, p.firstName);
        r.text(NAME_3, p.middleName);
        r.date(DAT_BORN, p.birthday);
        if (p.gender == "Мужской")
            r.text(POL, "М");
        else if (p.gender == "Женский")
            r.text(POL, "Ж");
        r.boolean(IS_CITY, p.locality == "Городская");
        if (p.settlement != 0)
            r.text(NPREF, QByteArray::number(p.settlement).rightJustified(4, '0'));
        if (p.street != 0)
            r.text(STRETREF, QByteArray::number(p.street).rightJustified(4, '0'));
        if (p.house != 0)
            r.number(DOM, p.house);
        r.text(KORP, p.building);
        if (p.flat != 0)
            r.number(KWAR, p.flat);
        if (trimmed(p.fullAddress).empty()) {
            r.text(TPADDRES, ";;Нет адреса регистрации;;");
        } else {
            m_text = ";;;;;;;;;;";
            m_text.append(p.fullAddress.data(), qsizetype(p.fullAddress.size())).append(";;;;;;;;;;");
            r.text(TPADDRES, m_text);
        }
        if (p.workPlace > 0)
            if (const auto it = workPlaces.constFind(int(p.workPlace)); it != workPlaces.constEnd())
                r.text(RAB_PLACE, *it);
    }

    // OTDEL 99, SUBJECT the region of `insurer` (`insurerRegions` by
    // code), KATEGORY (25 and 26 are 2) and LPU the clinic's four digits.
    void insurerAndCategory(Record &r, const Patient &p, qint64 insurer, const QHash<int, int> &insurerRegions,
                            const QByteArray &clinic4)
    {
        r.number(OTDEL, 99);
        if (const auto it = insurerRegions.constFind(int(insurer)); it != insurerRegions.constEnd())
            r.number(SUBJECT, *it);
        r.number(KATEGORY, p.category == 25 || p.category == 26 ? 2 : p.category);
        r.text(LPU, clinic4);
    }

private:
    Record::Field NAME_1, NAME_2, NAME_3, DAT_BORN, POL, IS_CITY, NPREF, STRETREF, DOM, KORP, KWAR, TPADDRES,
        RAB_PLACE, OTDEL, SUBJECT, KATEGORY, LPU;
    QByteArray m_text;
};

} // namespace rawrecord
