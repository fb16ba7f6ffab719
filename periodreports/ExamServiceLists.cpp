// The service lists of an examination record written from the card.
#include "periodreports/ExamRegistry.h"
#include "periodreports/ExamServiceRows.h"

#include "core/RegistryRules.h"
#include "core/qelCommon.h"
#include "periodreports/PeriodRun.h"

#include <vector>

namespace periodreports {

namespace {

using namespace examrows;

// Turns the fixed service tables into the service elements of an examination record and names the
// card columns those tables need. Selection and writing use the same rows: CardColumnsRead gathers
// the column names that a kind's tables mention, and writeServiceList later walks one of those
// tables for the current card. The record pass and DD_TYPE choose the table, a valid date in the
// row's date column decides whether the service exists, and WriteCaseServices appends the element.
// Column names and codes are converted to QString once per table, in textsOf.
template <size_t N>
std::pair<const ServiceRow *, size_t> list(const ServiceRow (&rows)[N])
{
    return {rows, N};
}

// UTF-8 rather than Latin-1, because some codes carry Cyrillic suffixes, as in "B03.016.002 ДД".
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A table's names and codes as texts, made once.
struct RowTexts
{
    // textsOf fills these by position, so the order here must match its initialiser. The
    // institution stays a null text for rows that name no such column.
    QString date, doctor, institution, code, prvs, v021;
};

// The cache key is the table's address, so the count matters only on the first call for a table.
// Use the returned reference only until a call for another table: inserting into the QHash may
// move its values.
const std::vector<RowTexts> &textsOf(const ServiceRow *rows, size_t count)
{
    static QHash<const ServiceRow *, std::vector<RowTexts>> made;
    std::vector<RowTexts> &texts = made[rows];
    if (texts.empty())
        for (size_t i = 0; i < count; ++i) {
            const ServiceRow &r = rows[i];
            texts.push_back({s(r.date), s(r.doctor), r.institution ? s(r.institution) : QString(), s(r.code),
                             s(r.prvs), s(r.v021)});
        }
    return texts;
}

// What the record writers, the tariffs and the run read of the card and
// its patient besides the service lists.
const char *const kCardColumns[] = {
    "AKUSHER", "AKUSHER2", "BIRTHDAY", "COMPANY_KOD", "DATE_DOK", "DATE_POL", "DAT_B_DD", "DAT_E_DD",
    "DD_STAGE", "DD_TYPE", "DOCTOR", "DOCUMENT_NAME", "DOCUMENT_NUMBER", "DOCUMENT_SERIA_NAME", "DU1", "DU2",
    "ENP", "FAKT_ADRES", "FIRST_NAME", "FULL_ADDRESS", "GENDER", "GR_FIZ", "GR_ZDR", "ID", "IDP", "IDPF",
    "IDV", "INVALID_KOD", "LAST_NAME", "MBR", "MIDDLE_NAME", "MKB1", "MKB2", "MKB3", "MR", "OBR", "OTDEL",
    "PEDIATR", "PEDIATRK", "PERIOD_R", "POLICE_DATE_BEGIN", "POLNUM", "POLSER", "PRICH_NEP", "PRIVIT",
    "PROCENT1", "REGION_KOD", "REZ_DISP", "RPERIOD", "SHKOLA", "SMO", "SNILS_KOD", "SOCIAL_STATUS_KOD",
    "SUM_SSR", "TER", "TERAP", "VORGAN", "VPOLIS", "ZAP1"
};

} // namespace

// A column read from the card must be named in kCardColumns or in one of the kind's tables.
// narrowedSelection drops the others, and columnOf throws for a name recorded as unselected. The
// sets are built on first use and then shared.
const QSet<QString> &ExamRegistryRun::CardColumnsRead(int kind)
{
    // kCardColumns, then the columns of the lists the kind's cards walk:
    // the selection holds only cards of the kind's type (adults 3, orphans
    // 1 and 2, minors 5, adults' preventive 4).
    const auto make = [](std::initializer_list<std::pair<const ServiceRow *, size_t>> lists) {
        QSet<QString> c;
        for (const char *name : kCardColumns)
            c.insert(QString::fromLatin1(name));
        // Just these three fields hold column names; code, prvs and v021 are constants. The null
        // check passes over rows without an institution column.
        for (const auto &[rows, count] : lists)
            for (size_t i = 0; i < count; ++i)
                for (const char *name : {rows[i].date, rows[i].doctor, rows[i].institution})
                    if (name)
                        c.insert(s(name));
        return c;
    };
    static const QSet<QString> adults = make({list(kAdultPrimary), list(kAdultSecondStage)});
    static const QSet<QString> orphans = make({list(kOrphans)});
    static const QSet<QString> minors = make({list(kMinors)});
    static const QSet<QString> preventive = make({list(kAdultPreventive)});
    static const QSet<QString> all = make({list(kAdultPrimary), list(kAdultPreventive), list(kOrphans),
                                           list(kAdultSecondStage), list(kMinors)});
    // An unlisted kind gets the union of the tables, so its selection is wider rather than short
    // of a column.
    switch (kind) {
    case 3: return adults;
    case 4: return orphans;
    case 5: return minors;
    case 8: return preventive;
    default: return all;
    }
}

// Gives the columns that second-stage rows name and that neither kCardColumns nor the primary
// table does, such as DUPL, DUPLK and L_DUPL. narrowedSelection keeps them out of the main select
// and lists them in m_laterColumns. For kinds other than 3 the set is empty, so nothing is put
// off.
const QSet<QString> &ExamRegistryRun::CardColumnsOfBothStages(int kind)
{
    static const QSet<QString> none;
    static const QSet<QString> adults = [] {
        QSet<QString> c;
        for (const ServiceRow &r : kAdultSecondStage)
            for (const char *name : {r.date, r.doctor, r.institution})
                if (name)
                    c.insert(s(name));
        // Without the columns every card reads.
        QSet<QString> first;
        for (const char *name : kCardColumns)
            first.insert(QString::fromLatin1(name));
        for (const ServiceRow &r : kAdultPrimary)
            for (const char *name : {r.date, r.doctor, r.institution})
                if (name)
                    first.insert(s(name));
        return c.subtract(first);
    }();
    return kind == 3 ? adults : none;
}

void ExamRegistryRun::writeServiceList()
{
    const int cardKind = Int(QStringLiteral("DD_TYPE"));
    // A pass and card type without a table leave the count at 0, and nothing is written. Pass 1
    // with DD_TYPE 4 is such a case.
    std::pair<const ServiceRow *, size_t> rows{nullptr, 0};
    if (RecordPass == 2)
        rows = list(kMinors);
    else if (RecordPass == 1 && cardKind == 3)
        rows = list(kAdultSecondStage);
    else if (RecordPass == 0 && cardKind == 3)
        rows = list(kAdultPrimary);
    else if (RecordPass == 0 && cardKind == 4)
        rows = list(kAdultPreventive);
    else if (RecordPass == 0 && (cardKind == 1 || cardKind == 2))
        rows = list(kOrphans);

    if (rows.second == 0)
        return;
    const std::vector<RowTexts> &texts = textsOf(rows.first, rows.second);
    const QDate begin = Date(QStringLiteral("DAT_B_DD"));
    const QDate newRules(2019, 5, 6);
    const QDate april2015(2015, 4, 1);
    for (size_t i = 0; i < rows.second; ++i) {
        const ServiceRow &row = rows.first[i];
        const RowTexts &t = texts[i];
        const QDate date = Date(t.date);
        // The date decides before any condition or special case: a filled doctor or institution
        // column alone produces no service.
        if (!date.isValid())
            continue;
        // Inside these cases "continue" goes on to the next row of the table, while "break" only
        // leaves the switch and lets the row be written.
        switch (row.when) {
        case When::Always: break;
        case When::StartFrom2019: if (!(begin >= newRules)) continue; break;
        // A null QDate compares below every valid one, so without isValid a card lacking a start
        // date would pass as an old one. The "from" conditions need no such check, as a null date
        // fails them.
        case When::StartBefore2019: if (!(begin.isValid() && begin < newRules)) continue; break;
        case When::DateBefore2015: if (!(date < april2015)) continue; break;
        case When::StartFrom2015: if (!(begin >= april2015)) continue; break;
        case When::StageThree: if (Int(QStringLiteral("DD_STAGE")) != 3) continue; break;
        }
        QString institution = State.OwnMoCode;
        // The own organisation stands in when the row has no institution column and also when the
        // stored value is blank.
        if (row.institution) {
            const QString stored = Text(t.institution).trimmed();
            if (!stored.isEmpty())
                institution = stored;
        }
        const QVariant doctor = Value(t.doctor);
        QString code = t.code;
        switch (row.special) {
        // Both elements take date and doctor from the smear's own row; the obstetric dates decide
        // only which speciality pair is written. The "continue" skips the general write below,
        // which would add a third element with the row's empty specialities.
        case Special::Smear:
            if (Filled(QStringLiteral("AKUSHER")))
                WriteCaseServices(institution, code, date, QStringLiteral("207"), QStringLiteral("207"), doctor);
            if (Filled(QStringLiteral("AKUSHER2")))
                WriteCaseServices(institution, code, date, QStringLiteral("8"), QStringLiteral("2"), doctor);
            continue;
        case Special::AnketaByDate:
            if (date < april2015)
                code = QStringLiteral("ANKETA");
            break;
        // The table's code remains for any other GENDER text, an empty one included.
        case Special::UltrasoundBySex:
            if (Text(QStringLiteral("GENDER")) == QStringLiteral("Женский"))
                code = QStringLiteral("A04.20.001");
            break;
        default: break;
        }
        WriteCaseServices(institution, code, date, t.prvs, t.v021, doctor);
        // Replacing only the number keeps the suffix: "A05.10.004 ДД" becomes "A05.10.006 ДД". The
        // suffix matters because the price is looked up by the full code.
        if (row.special == Special::SecondEkg) {
            QString second = code;
            second.replace(QStringLiteral("A05.10.004"), QStringLiteral("A05.10.006"));
            WriteCaseServices(institution, second, date, t.prvs, t.v021, doctor);
        }
    }
}

} // namespace periodreports
