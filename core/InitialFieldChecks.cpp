/*
 * Turns what was typed or stored in a field into a cleaned code, a name, a doctor or an error
 * text, and leaves showing it to the caller. Lookups read the datasets passed in; only the doctor
 * match changes one, by opening it if needed and filtering it while it works. The name builders
 * read the dataset's current row, so the match calls them while its filter is still on. The picker
 * settings are a fixed table, built on first use and searched by column name.
 */
#include "core/InitialFieldChecks.h"

#include "platform/db/dataset/ClientDataSet.h"

using platform::db::ClientDataSet;

namespace InitialFieldChecks {

IcdCode normalizeIcd(const QString &text)
{
    IcdCode r{text.trimmed(), false};
    // The size test keeps a lone "." whole. Only one point goes: "A00.." becomes "A00." with
    // pointDropped set.
    if (r.code.size() > 1 && r.code.endsWith(QLatin1Char('.'))) {
        r.code.chop(1);
        r.pointDropped = true;
    }
    return r;
}

std::optional<QString> lookupName(const ClientDataSet &ref, const QString &codeField,
                                  const QString &nameField, const QVariant &code)
{
    if (!ref.Active())
        return std::nullopt;
    // Asking for the code too tells a missing row from a NULL name.
    const QVariant v = ref.Lookup(codeField, code, codeField + QLatin1Char(';') + nameField);
    // Two fields were asked for, so a found row comes back as a list of code and name, and
    // anything else means no row. A NULL name therefore gives an empty string, not nullopt.
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList().value(1).toString();
}

namespace {
QString text(const ClientDataSet &ds, const char *field)
{
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}
} // namespace

QString doctorLongName(const ClientDataSet &d)
{
    QString s = text(d, "F_NAME_PROFESSION") + QStringLiteral(" (") + text(d, "F_KOD_PROFESSION")
                + QStringLiteral(") ") + text(d, "F_LAST_NAME");
    const QString first = text(d, "F_FIRST_NAME"), middle = text(d, "F_MIDDLE_NAME");
    // The middle name is added only after a first name, so a row without a first name ends at the
    // last name.
    if (!first.isEmpty()) {
        s += QLatin1Char(' ') + first;
        if (!middle.isEmpty())
            s += QLatin1Char(' ') + middle;
    }
    return s;
}

QString doctorShortName(const ClientDataSet &d)
{
    QString s = text(d, "F_LAST_NAME");
    const QString first = text(d, "F_FIRST_NAME"), middle = text(d, "F_MIDDLE_NAME");
    if (!first.isEmpty())
        s += QLatin1Char(' ') + first.left(1);
    // This step writes the point after the first initial as well as its own: Ivanov, Ivan,
    // Petrovich give "Ivanov I.P.".
    if (!middle.isEmpty())
        s += QLatin1Char('.') + middle.left(1) + QLatin1Char('.');
    return s;
}

// Parses the code, narrows the dataset to it and decides by the number of rows left. choose is
// called only when there are several; an empty choose then counts as Cancelled. A dataset opened
// here stays open.
DoctorMatch matchDoctorCode(ClientDataSet &doctors, const QString &typed, const std::function<bool()> &choose)
{
    DoctorMatch m;
    bool ok = false;
    // Spaces and leading zeros don't matter: " 007 " parses to 7 and filters on F_KOD = 7. Empty
    // text fails to parse and gives NotNumber.
    const int code = typed.trimmed().toInt(&ok);
    if (!ok) {
        m.kind = DoctorMatch::NotNumber;
        return m;
    }
    if (!doctors.Active())
        doctors.Open();
    // Built from the parsed number, never from the typed text.
    doctors.SetFilter(QStringLiteral("F_KOD = ") + QString::number(code));
    doctors.SetFiltered(true);
    // Takes the filter off on every way out from here, including an exception from choose. It
    // clears the filter text rather than restoring an earlier one, so callers can't count on their
    // own filter surviving.
    struct Unfilter {
        ClientDataSet &ds;
        ~Unfilter()
        {
            ds.SetFiltered(false);
            ds.SetFilter(QString());
        }
    } unfilter{doctors};
    // Puts the dataset on a matching row, which is the one taken when there is a single match;
    // with several, choose may move it.
    doctors.First();
    const int count = doctors.RecordCount();
    if (count == 0) {
        m.kind = DoctorMatch::NotFound;
        return m;
    }
    if (count > 1 && !(choose && choose())) {
        m.kind = DoctorMatch::Cancelled;
        return m;
    }
    m.kind = DoctorMatch::Taken;
    // Everything is copied from the current row before the filter is removed, as that may change
    // which row is current.
    m.key = doctors.FieldByName(QStringLiteral("F_ID")).AsLargeInt();
    m.code = doctors.FieldByName(QStringLiteral("F_KOD")).AsInteger();
    m.longName = doctorLongName(doctors);
    m.shortName = doctorShortName(doctors);
    return m;
}

// Brings the value to a QDateTime, whatever its type, then tests validity and the lower limit.
// Null and blank values pass, so a field that must be filled needs its own check.
std::optional<QString> dateError(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    QDateTime dt;
    if (value.typeId() == QMetaType::QDate)
        dt = QDateTime(value.toDate(), QTime(0, 0));
    else if (value.typeId() == QMetaType::QDateTime)
        dt = value.toDateTime();
    else {
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return std::nullopt;
        // Date with time is tried first, then the date alone, which counts as midnight.
        // "31.02.2020" fits neither and gives the bare message.
        dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy H:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
    }
    if (!dt.isValid() || !dt.date().isValid())
        return kBadDate;
    // The limit itself is accepted: 01.01.1890 passes, while 31.12.1889 gives the message, a
    // carriage return and "31.12.1889".
    if (dt.date() < kFirstDate) {
        // The value as date-and-time text: the time only when it is not midnight.
        QString shown = dt.toString(QStringLiteral("dd.MM.yyyy"));
        if (dt.time() != QTime(0, 0))
            shown += dt.toString(QStringLiteral(" H:mm:ss"));
        return kBadDate + QLatin1Char('\r') + shown;
    }
    return std::nullopt;
}

const std::vector<PickerBook> &pickerBooks()
{
    // Built once and never changed afterwards, so the pointers pickerBook returns stay valid.
    static const std::vector<PickerBook> books = [] {
        struct Row { const char *column, *source, *table, *gen, *usageTable, *usageField; int rights;
                     const char *caption, *add, *rename; };
        // The first name is the lookup key and must be unique, while a reference table may recur:
        // HOSPITAL serves several columns, each with its own usage check. The key can differ from
        // the usage field, as STAC_PROFILK does from BED_TYPE in STACIONAR.
        const Row rows[] = {
            {"REGION_KOD", "dsRegions", "REGIONS", "spIDRegions", "PATIENT", "REGION_KOD", 0,
             "Территории", "Новая территория", "Редактирование территории"},
            {"NAS_PUNKT_KOD", "dsNPunkt", "NPUNKT", "spIDNPunkt", "PATIENT", "NAS_PUNKT_KOD", 0,
             "Населенные пункты", "Новый населенный пункт", "Изменение населенного пункта"},
            {"DISTRICT_KOD", "dsDistricts", "DISTRICTS", "spIDDistricts", "PATIENT", "DISTRICT_KOD", 0,
             "Участки", "Новый участок", "Изменение названия участка"},
            {"MY_HOSPITAL_KOD", "dsHospital", "HOSPITAL", "spIDHospital", "VISITS", "HOSPITAL_KOD", 0,
             "ЛПУ", "Новое ЛПУ", "Изменение названия ЛПУ"},
            {"PURPOSE", "dsVisitPurpopes", "VISIT_PURPOSES", "spIDVisitPurpopes", "VISITS", "PURPOSE", 1,
             "Цель посещения", "Новая цель посещения", "Изменение цели посещения"},
            {"WHERE_SERV_KOD", "dsVisitPlaceService", "VISIT_PLACE_SERVICE", "spIDVisitPlaceService",
             "VISITS", "WHERE_SERV_KOD", 1, "Место обслуживания", "Новое место обслуживания",
             "Изменение места обслуживания"},
            {"PAYMENT", "dsPaymentKind", "PAYMENT_KIND", "spIDPaymentKind", "VISITS", "PAYMENT", 1,
             "Виды оплаты", "Новый вид оплаты", "Изменение вида оплаты"},
            {"RESULT_KOD", "dsResult", "RESULTS", "spIDResult", "VISITS", "RESULT", 1,
             "Результаты визита", "Новый вид результатов визита", "Изменение названия результата визита"},
            {"OTDEL", "dsDepart", "DEPARTMENT", "spIDDepart", "DOCTORS", "KOD_DEPARTMENT", 2,
             "Выбор отделения", "Новое отделение", "Изменение названия отделения"},
            {"LPU_S", "dsHospital", "HOSPITAL", "spIDHospital", "VISITS", "HOSPITAL_KOD", 0,
             "ЛПУ", "Новое ЛПУ", "Изменение названия ЛПУ"},
            {"OUR_STAC_HOSP_KOD", "dsHospital", "HOSPITAL", "spIDHospital", "VISITS", "HOSPITAL_KOD", 0,
             "Стационар", "Новое ЛПУ", "Изменение названия ЛПУ"},
            // Bed profiles are used by the hospital stays.
            {"STAC_PROFILK", "dsProfilk", "PROFILK", "spIDProfilk", "STACIONAR", "BED_TYPE", 1,
             "Профиль койки", "Новая запись", "Изменение записи"},
            // The registry window's kinds of financing, used by the hospital stays;
            // editing always allowed.
            {"VIDFIN", "dsPaymentKind", "PAYMENT_KIND", "spIDPaymentKind", "STACIONAR", "VIDFIN", 6,
             "Виды финансирования", "Новый вид финансирования", "Изменение названия вида финансирования"},
            // The hospital stay card's referring and transferring hospitals, results
            // and trauma kinds.
            {"LPU_DIRECT", "dsHospital", "HOSPITAL", "spIDHospital", "STACIONAR", "LPU_DIRECT", 6,
             "ЛПУ", "Новое ЛПУ", "Изменение названия ЛПУ"},
            {"LPU_STAC", "dsHospital", "HOSPITAL", "spIDHospital", "STACIONAR", "LPU_STAC", 6,
             "ЛПУ", "Новое ЛПУ", "Изменение названия ЛПУ"},
            {"RESULT", "dsResult", "RESULTS", "spIDResult", "STACIONAR", "RESULT", 6,
             "Результаты", "Новый вид результата", "Изменение названия вида результата "},
            {"TRAUMA_KOD", "dsTrauma", "TRAUMA", "spIDTrauma", "STACIONAR", "TRAUMA_KOD", 1,
             "Виды травм", "Новый вид травм", "Изменение названия вида травмы"},
            {"PAY_AN", "dsPaymentKind", "PAYMENT_KIND", "spIDPaymentKind", "ANALSELF", "PAYMENT", 5,
             "Виды оплаты", "Новый вид оплаты", "Изменение названия вида оплаты"},
            // The clinic an ambulance took the patient to.
            {"SMP_HOSPITAL_KOD", "dsHospital", "HOSPITAL", "spIDHospital", "SMP_CALLS", "HOSPITAL_KOD", 0,
             "ЛПУ", "Новое ЛПУ", "Изменение названия ЛПУ"},
        };
        std::vector<PickerBook> out;
        // Values are listed in the order PickerBook declares its fields, so a new field has to be
        // placed alike in both. The captions are Cyrillic and need fromUtf8; the identifiers are
        // plain ASCII.
        for (const Row &r : rows)
            out.push_back({QString::fromLatin1(r.column), QString::fromLatin1(r.source),
                           QString::fromLatin1(r.table), QString::fromLatin1(r.gen),
                           QString::fromLatin1(r.usageTable), QString::fromLatin1(r.usageField), r.rights,
                           QString::fromUtf8(r.caption), QString::fromUtf8(r.add), QString::fromUtf8(r.rename)});
        return out;
    }();
    return books;
}

// Compares the column name exactly, case included.
const PickerBook *pickerBook(const QString &column)
{
    for (const PickerBook &b : pickerBooks())
        if (b.column == column)
            return &b;
    return nullptr;
}

} // namespace InitialFieldChecks
