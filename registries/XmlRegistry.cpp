/*
 * Turns the rows of an open DBF table into an XML registry file, one ZAP element per row, with a
 * header of account sums in front. The run opens a writer, writes the header, walks the table and
 * commits the file at the end. For each row the patient is read from the database first, then the
 * case; the case step loads the oncology row and the joined visit dates, and the later blocks read
 * these from shared members, so the order of the calls matters. Three rules about diagnosis,
 * payment and team codes need no database and stand apart as static functions. Problems inside the
 * run are thrown and turned into one message box in one place.
 */
#include "registries/XmlRegistry.h"

#include "core/KsgGrouping.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Value.h"
#include "platform/db/Errors.h"
#include "platform/dbf/DbfTable.h"
#include "platform/xml/XmlLineFile.h"
#include "platform/xml/XmlText.h"
#include "registries/RegistryRun.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>

#include <memory>
#include <stdexcept>

using platform::db::Params;
using platform::db::QueryResult;
using platform::dbf::DbfTable;

namespace registries {

namespace {

// Latin-1 is enough for field, column and element names, which are plain ASCII here. Cyrillic text
// must not pass through it: such literals use QStringLiteral, or fromUtf8 as in oneOf.
QString L(const char *name) { return QString::fromLatin1(name); }

// A run that stops with its message; no file is written.
struct Stop
{
    // Shown to the user as it stands, so it must be a complete Russian sentence. The type has no
    // base class, so a handler for std::exception would not catch it; execute has a handler of its
    // own for it.
    QString message;
};

// An invalid date gives an empty text, which AddXmlLine then treats as "no element". Callers can
// therefore pass an unset DBF date without testing it first.
QString dateText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

// Fills with zeros on the left and does not cut longer text. 35 with width 4 becomes 0035, and an
// empty text becomes 0000, which the header relies on for MO_PODR.
QString pad(const QString &text, int width) { return text.rightJustified(width, QLatin1Char('0')); }

// A database value as the system writes it: dates "yyyy-mm-dd", numbers in
// their shortest form with `separator`, NULL empty.
QString valueText(const QVariant &v, QChar separator = QLatin1Char('.'))
{
    if (!v.isValid() || v.isNull())
        return {};
    // The date types are tested before the general toString fallback, so that a timestamp loses
    // its time part and both kinds come out in the same ten-character form.
    if (v.metaType() == QMetaType::fromType<QDate>())
        return dateText(v.toDate());
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return dateText(v.toDateTime().date());
    QString text;
    if (v.metaType() == QMetaType::fromType<platform::db::Numeric>()) {
        text = v.value<platform::db::Numeric>().toString();
    } else if (v.metaType() == QMetaType::fromType<double>() || v.metaType() == QMetaType::fromType<float>()) {
        // Fixed notation with six decimals avoids exponents in the XML. The surplus zeros go
        // below: 1.5 is first 1.500000 and ends as 1.5.
        text = QString::number(v.toDouble(), 'f', 6);
    } else {
        // Integers and texts leave here, before the zero trimming, so a code such as 10.50 held as
        // text keeps its last zero.
        return v.toString().trimmed();
    }
    // Trailing zeros may go only after a decimal point; without this test 100 would shrink to 1. A
    // number such as 2.000000 loses its zeros and then the bare point, giving 2.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative value, for example -0.0000001, is rounded to -0.000000 and trimmed to -0;
    // the sign is dropped so that zero has one spelling.
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    // The separator is swapped last because the trimming above looks for a point. The weight in
    // writeOncology is the one value asked for with a comma.
    return text.replace(QLatin1Char('.'), separator);
}

// One row of a query by column name.
struct DbRow
{
    // Not owned. The QueryResult must outlive the row and stay where it is, which is why results
    // needed across methods are members of Impl and not locals.
    const QueryResult *result = nullptr;
    int index = -1;
    bool valid() const { return result && index >= 0 && index < result->rows.size(); }
    // With no row behind it the value is an invalid QVariant, so s gives an empty text, i gives 0
    // and isNull is true. Code that reads the patient or the oncology row can therefore run when
    // the query found nothing.
    QVariant v(const char *column) const { return valid() ? result->value(index, L(column)) : QVariant(); }
    bool isNull(const char *column) const
    {
        const QVariant x = v(column);
        return !x.isValid() || x.isNull();
    }
    QString s(const char *column) const { return valueText(v(column)); }
    qint64 i(const char *column) const { return v(column).toLongLong(); }
    QDate d(const char *column) const { return v(column).toDate(); }
};

bool oneOf(int value, std::initializer_list<int> values)
{
    for (int x : values)
        if (x == value)
            return true;
    return false;
}

bool oneOf(const QString &value, std::initializer_list<const char *> values)
{
    // The list may hold Cyrillic literals, hence UTF-8 here and not the Latin-1 of L.
    for (const char *x : values)
        if (value == QString::fromUtf8(x))
            return true;
    return false;
}

// Plain text comparison with both ends included, not a comparison of numbers. Z12.3 lies between
// Z12 and Z12.9, while a longer Z12.95 sorts after Z12.9 and falls outside.
bool between(const QString &value, const char *low, const char *high)
{
    return value >= QString::fromLatin1(low) && value <= QString::fromLatin1(high);
}

const QString kCase = QStringLiteral(" ОБР");

} // namespace

// ---- Rules without the database -----------------------------------------

bool XmlRegistry::DiseaseCode(const QString &mkb)
{
    // Text order puts the codes beginning with A to Y before Z00, and an empty code too, so a
    // record with no diagnosis counts as a disease. The listed Z codes below are the exceptions to
    // the rest of the Z chapter.
    if (mkb < QStringLiteral("Z00") || mkb.startsWith(QLatin1Char('U')))
        return true;
    // The codes stand end to end without separators and are searched as a substring, so each new
    // entry must be a full code of the same letter, two digits, point and digit form.
    static const QString listed = QStringLiteral(
        "Z03.1Z03.4Z03.5Z08.0Z08.1Z08.2Z08.7Z09.0Z09.1Z09.2Z09.4Z11.0Z13.0Z13.1Z13.5Z13.6Z47.0Z47.8Z48.0Z51.0"
        "Z51.1Z51.2Z54.0Z54.1Z54.2Z54.4Z54.7Z71.2");
    if (!mkb.isEmpty() && listed.contains(mkb))
        return true;
    return between(mkb, "Z12", "Z12.9") || between(mkb, "Z35", "Z35.9") || between(mkb, "Z36", "Z36.9")
           || between(mkb, "Z43", "Z43.9") || between(mkb, "Z45", "Z45.9") || between(mkb, "Z49", "Z49.9")
           || between(mkb, "Z98", "Z98.9");
}

// True for every code beginning with C, for D00 to D09, and for D45 to D47. It decides whether
// writeCase looks for a ZNO row, whether writeOncology may write its block and whether a stay gets
// a C_ZAB.
bool XmlRegistry::OncologyCode(const QString &mkb)
{
    if (mkb.startsWith(QLatin1Char('C')) || mkb.startsWith(QStringLiteral("D0")))
        return true;
    // Cutting to three characters makes the range independent of the subcode: D47.9 becomes D47
    // and is in, D48.0 becomes D48 and is out.
    const QString three = mkb.left(3);
    return three >= QStringLiteral("D45") && three < QStringLiteral("D48");
}

// A chain of rules in which a later match overwrites an earlier one, so the order is part of the
// result. For kind a012 a service A04 gives 28, B01 without the mark gives 29 and B01 with the
// mark gives 30. A kind that matches nothing keeps 0.
QString XmlRegistry::PaymentMethod(const QString &kind, const QString &tag, const QString &service, int hospital)
{
    // These hospital codes switch several kinds to another method: c021 gives 44 for hospital 61
    // but 33 for hospital 10, and a111 gives 44 or 29 in the same way.
    const bool own = oneOf(hospital, {61, 65, 81, 115});
    const bool mark = service.contains(kCase);
    const bool b01 = service.left(3) == QStringLiteral("B01");
    QString idsp = QStringLiteral("0");
    auto kindIn = [&](std::initializer_list<const char *> kinds) { return oneOf(kind, kinds); };
    if (kindIn({"c041", "c042"}))
        idsp = QStringLiteral("32");
    if (own && kindIn({"c021", "c031", "a061", "a041", "a111", "a121"}))
        idsp = QStringLiteral("44");
    if (kind == QStringLiteral("a161"))
        idsp = QStringLiteral("44");
    if (!own && kindIn({"c021", "c031"}))
        idsp = QStringLiteral("33");
    if (kindIn({"c012", "c022"}))
        idsp = QStringLiteral("33");
    // Depends on the tag, not on the kind, and overrides the c kinds above. A rule further down
    // would still replace it if the kind matched one of its lists.
    if (tag == QStringLiteral("смп"))
        idsp = QStringLiteral("24");
    if (!b01
        && kindIn({"a012", "a021", "a031", "a022", "a052", "a081", "a151", "a152", "a251", "a252", "a212", "a221"}))
        idsp = QStringLiteral("28");
    if (mark && b01 && kindIn({"a012", "a021", "a031", "a022", "a011"}))
        idsp = QStringLiteral("30");
    if (kindIn({"a141", "a142", "a171", "a172"}))
        idsp = QStringLiteral("30");
    if (!mark && b01 && kindIn({"a012", "a021", "a031", "a022", "a011"}))
        idsp = QStringLiteral("29");
    if (kindIn({"a042", "a051", "a062", "a091", "a101"}))
        idsp = QStringLiteral("29");
    if (!own && kindIn({"a111", "a121"}))
        idsp = QStringLiteral("29");
    if (!own && kind == QStringLiteral("a061"))
        idsp = QStringLiteral("31");
    if ((kind == QStringLiteral("a041") && !own) || kind == QStringLiteral("a032"))
        idsp = QStringLiteral("29");
    if (kind == QStringLiteral("a071"))
        idsp = QStringLiteral("29");
    return idsp;
}

// Expects the code already padded to four digits, as writeCase passes it; an unpadded 80 would not
// be found. 0080 becomes 0079, and a code without an entry comes back unchanged.
QString XmlRegistry::MobileTeamCode(const QString &code)
{
    static const QHash<QString, QString> recoded = {
        {"0080", "0079"}, {"0068", "0067"}, {"0076", "0075"}, {"0086", "0085"}, {"0177", "0231"},
        {"0229", "0231"}, {"0088", "0087"}, {"0212", "0087"}, {"0084", "0083"}, {"0074", "0073"},
        {"0064", "0063"}, {"0109", "0103"}, {"0082", "0081"}, {"0070", "0069"}, {"0066", "0065"},
    };
    return recoded.value(code, code);
}

// ---- The run ---------------------------------------------------------------

struct XmlRegistry::Impl
{
    // The data module and the table are kept by reference and must outlive this object. The input
    // is moved in, so it is this object's own copy.
    Impl(TDatamod &dm, DbfTable &table, XmlRegistryInput input)
        : dm(dm), t(table), in(std::move(input)), nomenclature(dm.SQLConnection1)
    {
    }

    TDatamod &dm;
    DbfTable &t;
    XmlRegistryInput in;
    void tell(const platform::ui::Message &box) const
    {
        // Without a callback the message goes to the log, so a run without a window still leaves a
        // trace of why it stopped.
        if (in.showBox)
            in.showBox(box);
        else
            qWarning().noquote() << box.caption << ':' << box.text;
    }
    KsgGrouping nomenclature;
    // Exists from the start of execute until the commit or the failure. The output helpers use it
    // without a test, so the write methods may be called only from within that run.
    std::unique_ptr<platform::xml::XmlLineWriter> out;

    // The record's selectors and carried values.
    QString tag, kind;
    // Counted from 1 and equal to 0 while the header is written. It numbers CODE_STR, ends the
    // ID_SL of the case and tells the user in error messages which row stopped the run.
    int record = 0;
    int patientId = 0;
    // Kept as a member because patient points into it; it is replaced for each record together
    // with that row.
    QueryResult patientResult;
    DbRow patient;
    bool disease = false;
    QueryResult oncologyResult;
    DbRow oncology;
    // The joined visits found by writeCase. writeServices turns the dates into extra services and
    // writeOutpatientBlock writes the count, so both must run after that search. Zero means that
    // no search was made or nothing was found.
    int visitCount = 0;
    QList<QDate> visitDates;
    // Set by writeCase when at least two visits were joined, and read by writePurpose, which then
    // treats the case as a completed one with purpose 3.0 or 3.1.
    bool caseMarker = false;

    struct Doctor
    {
        // Tells a doctor absent from the database from one whose columns are empty. Both are
        // cached, so an unknown code costs one query per object and not one per record.
        bool found = false;
        QString snils, okato, department;
        int profession = 0;
    };
    struct Profession
    {
        bool found = false;
        QString kodd, v021;
    };
    // These caches last as long as the object and are not refreshed between records, so a change
    // of a doctor or profession in the database during the run may go unseen.
    QHash<qint64, Doctor> doctors;
    QHash<qint64, Profession> professions;
    QHash<QString, QString> nomenclatureCodes;

    // ---- Output
    void line(const QString &text) { out->WriteLine(text); }
    void AddXmlLine(const QString &name, const QString &value)
    {
        // An empty value sends an empty text to the writer instead of an element with nothing in
        // it. Callers use this to leave an optional element out without a condition of their own.
        line(value.isEmpty() ? QString() : platform::xml::XmlElementLine(name, value));
    }
    void AddXmlLine(const char *name, const QString &value) { AddXmlLine(L(name), value); }
    void tagged(const char *name, const QString &value)
    {
        // Unlike AddXmlLine this writes the element even when the value is empty, so DATA,
        // FILENAME and CONTACT are present in each header.
        line(QStringLiteral("<%1>%2</%1>").arg(L(name), platform::xml::XmlText(value)));
    }

    // ---- DBF fields; a missing one stops the run
    int index(const char *name) const
    {
        // Looked up by name at each access, so the order of the fields in the DBF does not matter.
        // The exception ends the whole run, since a registry with a field left out would be of no
        // use.
        const int i = t.fieldIndex(L(name));
        if (i < 0)
            throw Stop{QStringLiteral("В файле DBF нет поля %1. Формирование XML невозможно!").arg(L(name))};
        return i;
    }
    // For a field that some DBF layouts lack. It must be asked before s, i, d or b, because those
    // stop the run when the name is unknown.
    bool has(const char *name) const { return t.fieldIndex(L(name)) >= 0; }
    QString s(const char *name) const { return t.asString(index(name)).trimmed(); }
    // A number field's text with a point.
    QString amount(const char *name) const { return s(name).replace(QLatin1Char(','), QLatin1Char('.')); }
    qint64 i(const char *name) const { return t.asInteger(index(name)); }
    QDate d(const char *name) const { return t.asDate(index(name)); }
    QString ds(const char *name) const { return dateText(d(name)); }
    bool b(const char *name) const { return t.asBool(index(name)); }

    QueryResult query(const QString &sql, const Params &params) { return dm.SQLConnection1.query(sql, params); }

    // A key text of the DBF (the patient's, the visit's) as a number for
    // binding; anything else stops the run.
    qint64 key(const char *name, const QString &text)
    {
        // An empty text fails the conversion too, so callers whose key may be empty test for that
        // first and choose 0 or an empty QVariant themselves.
        bool ok = false;
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw Stop{QStringLiteral("В записи %1 файла DBF поле %2 содержит «%3» вместо числа. "
                                      "Формирование XML невозможно!")
                           .arg(record)
                           .arg(L(name), text)};
        return value;
    }

    // By value: a later look-up may grow the cache.
    Doctor doctor(qint64 kod)
    {
        auto it = doctors.find(kod);
        if (it != doctors.end())
            return *it;
        Doctor doc;
        const QueryResult r = query(QStringLiteral("select F_SNILS, F_OKATO, F_KOD_DEPARTMENT, F_KOD_PROFESSION "
                                                   "from DOCTORS_GET where F_KOD = :PKOD"),
                                    Params{{QStringLiteral("PKOD"), kod}});
        if (!r.rows.isEmpty()) {
            const DbRow row{&r, 0};
            doc.found = true;
            doc.snils = row.s("F_SNILS");
            doc.okato = row.s("F_OKATO");
            doc.department = row.s("F_KOD_DEPARTMENT");
            doc.profession = static_cast<int>(row.i("F_KOD_PROFESSION"));
        }
        // The entry is stored even when no row came back, with found false, so that the same
        // unknown code is not asked again.
        return *doctors.insert(kod, doc);
    }
    Profession profession(qint64 kod)
    {
        auto it = professions.find(kod);
        if (it != professions.end())
            return *it;
        Profession p;
        const QueryResult r = query(QStringLiteral("select F_KODD, F_V021 from PROFESSION_GET where F_KOD = :PKOD"),
                                    Params{{QStringLiteral("PKOD"), kod}});
        if (!r.rows.isEmpty()) {
            const DbRow row{&r, 0};
            p.found = true;
            p.kodd = row.s("F_KODD");
            p.v021 = row.s("F_V021");
        }
        return *professions.insert(kod, p);
    }
    QString nomenclatureCode(const QString &service)
    {
        auto it = nomenclatureCodes.find(service);
        if (it != nomenclatureCodes.end())
            return *it;
        // The key is the service text exactly as given, so a code with the mark and the same code
        // without it are two entries and two look-ups.
        return *nomenclatureCodes.insert(service, nomenclature.FindNomenclatureServiceCode(service));
    }
    // The doctor of KODVR's SNILS, for CODE_MD.
    QString recordDoctorSnils() { return doctor(i("KODVR")).snils; }

    // ---- The command
    std::optional<QString> execute();
    void header(const QString &fileName);
    void writeRecord();
    void writePatient();
    void writeCase();
    void writeReferral();
    void writeDiagnoses();
    void writeServices();
    void writeOncology();
    void writeCovid();
    void writePurpose();
    void writeOutpatientBlock();
    void writeHospitalBlock();
    void writeDepartments();
    void writeCallBlock();

    struct Device
    {
        QString date, code, serial;
    };
    // One CLS_MUSL element in the making. writeServices fills it in several different ways and
    // writeService prints it, so the defaults here are what a service gets when its source says
    // nothing: quantity 1, not the main one, not external.
    struct Service
    {
        QString usl, uslF;
        // Forces the USL_F call even with an empty code. It is set for operations, whose second
        // code comes from the DBF text and may be absent.
        bool uslFAlways = false;
        QString dat, datOut;
        QString zabor, naz; // main service only, when not empty
        // No value leaves SUMV_USL out altogether, while the text 0 writes it as zero. Most
        // operations of a stay carry no sum of their own.
        std::optional<QString> sum;
        QString krat = QStringLiteral("1"), osn = QStringLiteral("0"), ext = QStringLiteral("0");
        std::optional<std::pair<QString, QString>> uslPrvs;
        QList<Device> devices;
        // When false the whole MR_USL_N block is left out, as for a consultation service whose
        // doctor or profession is not in the database.
        bool worker = true;
        QString prvs, prvs21, codeMd;
    };
    void writeService(const Service &s);
    // USL_PRVS/PRVS from the DBF's PRVS and PRVS21, CODE_MD the record's doctor.
    void recordSpecialty(Service &s)
    {
        s.uslPrvs = std::make_pair(s_prvs(), s_prvs21());
        s.prvs = s_prvs();
        s.prvs21 = s_prvs21();
        s.codeMd = recordDoctorSnils();
    }
    QString s_prvs() const { return s("PRVS"); }
    QString s_prvs21() const { return s("PRVS21"); }
    QList<Device> devices(const QString &service);
};

// Runs the whole conversion and returns the path of the file, or nothing after a message box. The
// globals ViewerRunningSum and RegistryFileName change here only once the commit has succeeded, so
// a failed run leaves those two as they were.
std::optional<QString> XmlRegistry::Impl::execute()
{
    tag = RegistryKindText;
    const QString dbfName = t.tableName().isEmpty() ? RegistryFileName : t.tableName();
    // The first four characters of the file name steer most of the choices below. A table named
    // a0120501.dbf gives kind a012 and the output a0120501.xml. The kinds are compared in lower
    // case, so the case of the name matters.
    kind = dbfName.left(4);
    // The extension is looked for without regard to case. A name that lacks it is used whole as
    // the base name.
    const int dot = dbfName.indexOf(QStringLiteral(".DBF"), 0, Qt::CaseInsensitive);
    const QString baseName = dot >= 0 ? dbfName.left(dot) : dbfName;
    const QString xmlName = baseName + QStringLiteral(".xml");
    // Joined without a separator, so the folder text must already end with one.
    const QString path = RegistryFolder + xmlName;

    out = std::make_unique<platform::xml::XmlLineWriter>(path);
    if (!out->Open()) {
        tell(platform::ui::errorBox(out->Error()));
        return std::nullopt;
    }
    try {
        header(baseName);
        // The header has moved the table to its first row to read the insurer, and the walk must
        // start from the beginning whatever the header did.
        t.first();
        record = 0;
        while (!t.eof()) {
            ++record;
            writeRecord();
            t.next();
        }
        t.first();
        line(QStringLiteral("</SCHET>"));
        line(QStringLiteral("</ZL_LIST>"));
    } catch (const Stop &stop) {
        // Dropping the writer without Commit abandons what was written so far. The removal of the
        // old XML stands after this block and is not reached, so the previous file is left alone.
        out.reset();
        tell(platform::ui::errorBox(stop.message));
        return std::nullopt;
    } catch (const platform::dbf::DbfError &e) {
        // The row number is added here because the table's own error knows the field trouble but
        // not the place in this walk.
        out.reset();
        tell(platform::ui::errorBox(QStringLiteral("Ошибка чтения файла DBF в записи %1: %2. Формирование XML невозможно!")
                                .arg(record)
                                .arg(e.message())));
        return std::nullopt;
    } catch (const std::exception &e) {
        out.reset();
        tell(platform::ui::errorBox(QStringLiteral("Ошибка формирования XML в записи %1: %2")
                                .arg(record)
                                .arg(QString::fromLocal8Bit(e.what()))));
        return std::nullopt;
    }

    // The old file goes just before the new one takes its place.
    if (QFile::exists(path) && !QFile::remove(path))
        tell(platform::ui::informationBox(QStringLiteral("Невозможно удалить файл: ") + xmlName));
    // Reached even when the old file could not be removed; the message above only informs, and the
    // result of the commit decides.
    if (!out->Commit()) {
        // The text is copied before the writer is released, because the message box comes after
        // it.
        const QString error = out->Error();
        out.reset();
        tell(platform::ui::errorBox(error));
        return std::nullopt;
    }
    out.reset();
    // The append is in this total now; a second conversion must not add it again.
    ViewerRunningSum = 0;
    RegistryFileName = xmlName;
    tell(platform::ui::informationBox(QStringLiteral("Реестр XML создан!")));
    return path;
}

// Writes everything in front of the first ZAP and leaves ZL_LIST and SCHET open; execute closes
// them after the last record. Hospital, period and sums come from globals and the input, and the
// insurer from the first DBF row.
void XmlRegistry::Impl::header(const QString &fileName)
{
    line(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    line(QStringLiteral("<ZL_LIST>"));
    line(QStringLiteral("<ZGLV>"));
    line(QStringLiteral("<VERSION>4.24</VERSION>"));
    tagged("DATA", dateText(in.today));
    tagged("FILENAME", fileName);
    const QString contact = CurrentUser.FIO.isEmpty()
                                ? in.contact
                                : in.contact + QLatin1Char(';') + ProgramVersion + QLatin1Char(';') + CurrentUser.FIO;
    tagged("CONTACT", contact);
    line(QStringLiteral("</ZGLV>"));
    line(QStringLiteral("<SCHET>"));

    // The hospital code wins when it is set, otherwise the current unit stands for both. MO_PODR
    // names the unit only when it differs from the hospital: hospital 35 with unit 298 gives 0035
    // and 0298, while equal codes give 0000.
    AddXmlLine("CODE_MO", pad(QString::number(HospitalLpuCode != 0 ? HospitalLpuCode : CurrentLpuCode), 4));
    AddXmlLine("MO_PODR", pad(HospitalLpuCode > 0 && HospitalLpuCode != CurrentLpuCode
                                  ? QString::number(CurrentLpuCode)
                                  : QString(),
                              4));
    t.first();
    QString insurer;
    // The first row speaks for the whole file. An empty table has no row to read, so the insurer
    // stays empty and the header can still be written.
    if (!t.eof() && !s("COMPANY").isEmpty()) {
        const qint64 company = i("COMPANY");
        // Codes from 100 up belong to other territories and give no payer here; the same limit
        // switches writePatient to its MTR block. Code 7 is written as 12 and the others as they
        // stand.
        insurer = company >= 100 ? QString() : company == 7 ? QStringLiteral("12") : s("COMPANY");
    }
    AddXmlLine("SMO_PLAT", insurer);
    AddXmlLine("YEAR", in.periodFinish.isValid() ? QString::number(in.periodFinish.year()) : QString());
    AddXmlLine("MONTH", in.periodFinish.isValid() ? QString::number(in.periodFinish.month()) : QString());

    if (ViewerRunningSum != 0)
        SharedAmount += ViewerRunningSum;
    const double total = SharedAmount;
    const QString accountDate = dateText(in.accountDate.isValid() ? in.accountDate : in.today);
    auto sum = [](double v) { return QString::number(v, 'f', 2); };
    line(QStringLiteral("<SCHET_BUHG>"));
    AddXmlLine("NSCHET", in.account.isEmpty() ? QStringLiteral("1") : in.account);
    AddXmlLine("DSCHET", accountDate);
    // The first account carries what the second does not. With a total of 1000.50 and a second sum
    // of 200.50 the lines read 800.00 and 200.50, and SCH_SUMMAV repeats 1000.50.
    AddXmlLine("SCH_SUMMA", sum(total - SecondAccountSum));
    line(QStringLiteral("</SCHET_BUHG>"));
    if (SecondAccountSum > 0) {
        line(QStringLiteral("<SCHET_BUHG>"));
        AddXmlLine("NSCHET", in.account2.isEmpty() ? QStringLiteral("2") : in.account2);
        AddXmlLine("DSCHET", accountDate);
        AddXmlLine("SCH_SUMMA", sum(SecondAccountSum));
        line(QStringLiteral("</SCHET_BUHG>"));
    }
    AddXmlLine("SCH_SUMMAV", sum(total));
}

// Resets everything carried between the blocks, loads the patient and writes one ZAP. The reset
// must come before writePatient and writeCase, since those test the carried members and do not
// clear them.
void XmlRegistry::Impl::writeRecord()
{
    disease = DiseaseCode(s("MKB1"));
    const QString patientKey = s("OTKAZ_NAME");
    // Checked before anything of this record is written. An empty patient key ends the run for the
    // whole file, not just for this row.
    if (patientKey.isEmpty())
        throw Stop{QStringLiteral("DBF уже помещен в архив. Формирование XML невозможно!")};
    patientId = static_cast<int>(key("OTKAZ_NAME", patientKey));
    patientResult = query(QStringLiteral("select * from PATIENT where IDP=:P_IDP"),
                          Params{{QStringLiteral("P_IDP"), patientId}});
    // Index -1 marks a patient who is not in the database. The record is still written, with the
    // database values empty and the DBF values as they are.
    patient = DbRow{&patientResult, patientResult.rows.isEmpty() ? -1 : 0};
    // Needed because writeServices tests only whether this row is valid. Without the reset a
    // record with another diagnosis would print the oncology service of an earlier patient.
    oncology = DbRow{};
    visitCount = 0;
    visitDates.clear();
    caseMarker = false;

    line(QStringLiteral("<ZAP>"));
    AddXmlLine("CODE_STR", QString::number(record));
    AddXmlLine("PR_NOV", QStringLiteral("0"));
    writePatient();
    writeCase();
    line(QStringLiteral("</ZAP>"));
}

// Combines the DBF row with the PATIENT row: names, policy and document number come from the DBF,
// while the ENP, document date, region and social data come from the database.
void XmlRegistry::Impl::writePatient()
{
    const qint64 company = i("COMPANY");
    const bool otherTerritory = company >= 100;
    line(QStringLiteral("<PACIENT>"));
    line(QStringLiteral("<DPFS>"));
    AddXmlLine("SPOLIS", s("POLIS_SER"));
    const QString policy = s("POLIS_NUM");
    AddXmlLine("NPOLIS", policy);
    QString enp = patient.s("ENP");
    // A sixteen-character policy number is taken as the ENP when the database has none. Shorter
    // numbers leave the element out.
    if (enp.isEmpty() && policy.size() == 16)
        enp = policy;
    AddXmlLine("ENP", enp);
    if (otherTerritory) {
        line(QStringLiteral("<MTR>"));
        AddXmlLine("VPOLIS", s("VPOLIS"));
        const QueryResult okato = query(QStringLiteral("select OKATO from INSURANCE where KOD=:PKOD"),
                                        Params{{QStringLiteral("PKOD"), company}});
        AddXmlLine("TF_OKATO", okato.rows.isEmpty() ? QString() : DbRow{&okato, 0}.s("OKATO"));
        AddXmlLine("SMO", s("COMPANY"));
        if (d("DATE_N").isValid())
            AddXmlLine("DATE_N", ds("DATE_N"));
        if (d("DATE_E").isValid())
            AddXmlLine("DATE_E", ds("DATE_E"));
        line(QStringLiteral("</MTR>"));
    }
    line(QStringLiteral("</DPFS>"));
    line(QStringLiteral("<PERS>"));
    AddXmlLine("ID_PAC", s("OTKAZ_NAME"));
    const QString newborn = s("NOVOR");
    if (!newborn.isEmpty())
        AddXmlLine("NOVOR", newborn);
    // The weight belongs to a newborn, so it needs a NOVOR that is neither empty nor 0. Zero
    // weight is left out as well.
    if (!newborn.isEmpty() && newborn != QStringLiteral("0") && s("WEIGHT") != QStringLiteral("0"))
        AddXmlLine("WEIGHT", amount("WEIGHT"));
    AddXmlLine("FAM", s("NAME_1"));
    AddXmlLine("IM", s("NAME_2"));
    AddXmlLine("OT", s("NAME_3"));
    AddXmlLine("W", s("POL") == QStringLiteral("М") ? QStringLiteral("1") : QStringLiteral("2"));
    AddXmlLine("DR", ds("DAT_BORN"));
    // Pairs a name field with the DOST code written when the field holds the word НЕТ in any case.
    // The patient's fields and the representative's share the same codes, so НЕТ in NAME_3 and in
    // OTP both give 1.
    const std::pair<const char *, const char *> missing[] = {{"NAME_3", "1"}, {"NAME_1", "2"}, {"NAME_2", "3"},
                                                             {"OTP", "1"},    {"FAMP", "2"},   {"IMP", "3"}};
    for (const auto &[field, code] : missing)
        if (s(field).toUpper() == QStringLiteral("НЕТ"))
            AddXmlLine("DOST", L(code));
    AddXmlLine("FAM_P", s("FAMP"));
    AddXmlLine("IM_P", s("IMP"));
    AddXmlLine("OT_P", s("OTP"));
    if (!s("POLP").isEmpty())
        AddXmlLine("W_P", s("POLP") == QStringLiteral("М") ? QStringLiteral("1") : QStringLiteral("2"));
    if (d("DAT_BORNP").isValid())
        AddXmlLine("DR_P", ds("DAT_BORNP"));
    if (!s("MR").isEmpty())
        AddXmlLine("MR", s("MR"));
    // The document number decides for the whole group: without it neither type, series, date nor
    // issuer is written.
    if (!s("PASP_NUM").isEmpty()) {
        AddXmlLine("DOCTYPE", s("C_DOC"));
        AddXmlLine("DOCSER", s("PASP_SER"));
        AddXmlLine("DOCNUM", s("PASP_NUM"));
        if (!patient.isNull("DATE_DOK"))
            AddXmlLine("DOCDATE", patient.s("DATE_DOK"));
        if (!patient.s("VORGAN").isEmpty())
            AddXmlLine("DOCORG", patient.s("VORGAN"));
    }
    AddXmlLine("SNILS", s("SNILS"));
    if (otherTerritory) {
        const qint64 region = patient.i("REGION_KOD");
        QString okatog;
        // These region codes get a fixed value without a query. For the others six zeros are
        // appended to the OKATO found, so 65000 becomes 65000000000, the same eleven digits as the
        // constant. An unknown region leaves OKATOG out.
        if (region >= 1169000000 || region == 68) {
            okatog = QStringLiteral("69000000000");
        } else {
            const QueryResult r = query(QStringLiteral("select OKATO from INSURANCE where KOD_REGION=:PKOD"),
                                        Params{{QStringLiteral("PKOD"), region}});
            if (!r.rows.isEmpty())
                okatog = DbRow{&r, 0}.s("OKATO") + QStringLiteral("000000");
        }
        AddXmlLine("OKATOG", okatog);
    }
    line(QStringLiteral("</PERS>"));
    line(QStringLiteral("<PACIENT_TO>"));
    line(QStringLiteral("<CLS_PAC>"));
    // A gap here only informs the user and the run goes on. A patient without a database row takes
    // this branch too, because isNull is true when there is no row.
    if (patient.isNull("SOCIAL_STATUS_KOD")) {
        tell(platform::ui::informationBox(QStringLiteral("У пациента %1 %2 %3 не задан соц.статус!")
                                      .arg(s("NAME_1"), s("NAME_2"), s("NAME_3"))));
        AddXmlLine("SPR_SOC", QString());
    } else {
        const qint64 social = patient.i("SOCIAL_STATUS_KOD");
        // Codes above 103 are folded into 1; the privilege below is treated alike, with 116 as its
        // limit and 29 as the replacement.
        AddXmlLine("SPR_SOC", social > 103 ? QStringLiteral("1") : QString::number(social));
    }
    const qint64 privilege = patient.isNull("IDPF") ? 0 : patient.i("IDPF");
    AddXmlLine("SPR_LGT", privilege > 116 ? QStringLiteral("29") : QString::number(privilege));
    const qint64 invalid = patient.isNull("INVALID_KOD") ? 0 : patient.i("INVALID_KOD");
    // Codes 1 to 3 and 4 to 6 map to the same three groups, and only the first three also set
    // PR_INV_PERV. Code 2 gives group 2 with flag 1, code 5 gives group 2 with flag 0.
    QString group = QStringLiteral("0");
    if (invalid == 1 || invalid == 4)
        group = QStringLiteral("1");
    else if (invalid == 2 || invalid == 5)
        group = QStringLiteral("2");
    else if (invalid == 3 || invalid == 6)
        group = QStringLiteral("3");
    AddXmlLine("SPR_INVLD", group);
    AddXmlLine("PR_INV_PERV", oneOf(static_cast<int>(invalid), {1, 2, 3}) ? QStringLiteral("1") : QStringLiteral("0"));
    line(QStringLiteral("</CLS_PAC>"));
    line(QStringLiteral("</PACIENT_TO>"));
    line(QStringLiteral("</PACIENT>"));
}

// Writes one SLUCH. The two look-ups at the top fill oncology, visitCount and visitDates before
// any block needs them. Everything up to the COVID and purpose parts goes inside SL_COM, and the
// outpatient, hospital and call blocks follow after it is closed.
void XmlRegistry::Impl::writeCase()
{
    const bool calls = tag == QStringLiteral("смп");
    const QString mkb1 = s("MKB1");
    const QString service = s("COD_USL");
    line(QStringLiteral("<SLUCH>"));
    AddXmlLine("ID_SL", s("IDENT_M") + QString::number(record));
    line(QStringLiteral("<SL_COM>"));

    if ((tag == QStringLiteral("амб") || tag == QStringLiteral("ста")) && OncologyCode(mkb1)) {
        const QString visitKey = s("OTKAZ_FF");
        // An outpatient visit is searched by IDV and a stay by IDH, both taken from the same DBF
        // field. An empty field searches for 0 instead of stopping the run; text that is not a
        // number does stop it.
        const qint64 id = visitKey.isEmpty() ? 0 : key("OTKAZ_FF", visitKey);
        oncologyResult = query(tag == QStringLiteral("амб") ? QStringLiteral("select * from ZNO where IDV = :IDV")
                                                             : QStringLiteral("select * from ZNO where IDH = :IDH"),
                               Params{}.append(id));
        oncology = DbRow{&oncologyResult, oncologyResult.rows.isEmpty() ? -1 : 0};
    }

    const bool consultation = kind == QStringLiteral("a171") || kind == QStringLiteral("a172");
    // For consultations the specialty stands in SPEC_NAPR. It is used to find joined visits; the
    // care type below goes by SPEC whatever the kind.
    const int specialty = static_cast<int>(consultation ? i("SPEC_NAPR") : i("SPEC"));

    const bool outpatientKind = tag == QStringLiteral("амб") || tag == QStringLiteral("взр");
    if (outpatientKind && specialty != 97 && specialty != 98) {
        // Decides whether several visits may form one case. It holds for a настоящий HANDLE_ID
        // under the tag взр, for the global switch, or for certain specialties, some of them only
        // in certain hospitals.
        const bool joined = (tag == QStringLiteral("взр") && s("HANDLE_ID") != QStringLiteral("0"))
                            || RegistryServiceJoin || oneOf(specialty, {39, 52, 127})
                            || (specialty == 6 && oneOf(HospitalLpuCode, {115, 173}))
                            || (specialty == 18 && HospitalLpuCode == 26)
                            || (HospitalLpuCode == 327 && oneOf(kind, {"a031", "a022"}));
        const qint64 result = i("REZULT");
        if (joined && result != 0 && result != 21) {
            const QString handle = s("HANDLE_ID");
            // An empty HANDLE_ID is bound as an empty QVariant and not as 0, so the search does
            // not pick up visits stored under number 0.
            const Params params{{QStringLiteral("PIDP"), patientId},
                                {QStringLiteral("PHANDLE"), handle.isEmpty() ? QVariant() : QVariant(i("HANDLE_ID"))},
                                {QStringLiteral("PSPEC"), specialty}};
            // Shared by both queries so that the count and the list of dates describe the same
            // visits.
            const QString from = QStringLiteral(" from VISITS T1 inner join DOCTORS T2 on (T1.DOCTOR = T2.ID) "
                                                "where PATIENT_ID = :PIDP and HANDLE_ID = :PHANDLE "
                                                "and T2.KOD_PROFESSION = :PSPEC");
            const QueryResult count = query(QStringLiteral("select count(DATE_VISIT) as COUNTR") + from, params);
            visitCount = count.rows.isEmpty() ? 0 : static_cast<int>(DbRow{&count, 0}.i("COUNTR"));
            const QueryResult dates = query(QStringLiteral("select DATE_VISIT") + from
                                                + QStringLiteral(" order by DATE_VISIT"),
                                            params);
            for (int r = 0; r < dates.rows.size(); ++r)
                visitDates << DbRow{&dates, r}.d("DATE_VISIT");
        }
    }

    const QDate leave = d("DAT_WYPIS");
    QDate first = d("DAT_POST");
    int duration = 1;
    // A single visit keeps the DBF dates and a length of 1. With two or more the case starts at
    // the earliest visit and both end days count: 1 March to 5 March gives 5.
    if (visitCount >= 2 && !visitDates.isEmpty()) {
        first = visitDates.first();
        duration = static_cast<int>(first.daysTo(leave)) + 1;
        caseMarker = true;
    }
    AddXmlLine("DATE_1", dateText(first));
    AddXmlLine("DATE_2", dateText(leave));
    AddXmlLine("DLIT", tag == QStringLiteral("ста") ? s("DLIT") : QString::number(duration));
    AddXmlLine("NHISTORY", s("HIST_NOM"));
    const qint64 uslOk = i("USL_OK");
    AddXmlLine("USL_OK", s("USL_OK"));

    // The choices run from general to special. Place 2 or 3 gives 12 or 13, place 3 may turn that
    // into 11, place 1 gives 31 or 32, and an ambulance call overrides them all with 21. Only a
    // case that matched none falls to the privilege test.
    QString vid;
    const int spec = static_cast<int>(i("SPEC"));
    if (uslOk == 2 || uslOk == 3) {
        vid = oneOf(spec, {10, 11, 40, 33, 34, 50}) ? QStringLiteral("12") : QStringLiteral("13");
        if (uslOk == 3) {
            const qint64 prvs = i("PRVS");
            if (spec == 127 || (prvs >= 205 && prvs <= 235) || spec == 57 || spec == 94)
                vid = QStringLiteral("11");
        }
    }
    if (uslOk == 1)
        vid = i("ID_VMP") > 0 ? QStringLiteral("32") : QStringLiteral("31");
    if (calls)
        vid = QStringLiteral("21");
    if (vid.isEmpty())
        vid = patient.i("PRIVILEGE_KOD") == 922 ? QStringLiteral("1") : QStringLiteral("0");
    AddXmlLine("VID_MP", vid);

    const qint64 rslt = i("RSLT");
    // For these two results ISHOD is left out, while RSLT is written in either case.
    if (rslt != 105 && rslt != 106)
        AddXmlLine("ISHOD", s("ISHOD"));
    AddXmlLine("RSLT", s("RSLT"));
    AddXmlLine("FOR_POM", i("FORM_MP") == 0 ? QStringLiteral("3") : s("FORM_MP"));

    const Doctor doc = doctor(i("KODVR"));
    // A doctor without a SNILS is treated like one who was not found: place, department and SNILS
    // stay empty together. KODVR itself is still written from the DBF.
    const bool known = doc.found && !doc.snils.isEmpty();
    AddXmlLine("OKATO_MP", known ? doc.okato : QString());
    if (tag == QStringLiteral("амб") && i("FOND") == 6)
        AddXmlLine("MO_DEP", known ? doc.department : QString());
    AddXmlLine("KODVR", s("KODVR"));
    AddXmlLine("VR_SNILS", known ? doc.snils : QString());

    AddXmlLine("PR_REAB", CurrentLpuCode == 298 ? QStringLiteral("1") : QStringLiteral("0"));
    AddXmlLine("REAB1ET", QStringLiteral("0"));

    const qint64 bomg = i("BOMG");
    AddXmlLine("PR_DN", bomg == 0 ? QStringLiteral("0") : s("BOMG"));
    AddXmlLine("PR_DN_2", QStringLiteral("0"));
    if (bomg > 1)
        AddXmlLine("DATE_DN", ds("DAT_POST"));
    QString group = QStringLiteral("0");
    // The group is worked out for BOMG 2 alone; otherwise it stays 0. The main diagnosis picks it
    // by chapter: C50.1 gives 1, E11.9 gives 2, J45.0 gives 3, I10 gives 4, and any other code
    // gives 5.
    if (bomg == 2) {
        group = QStringLiteral("5");
        if (between(mkb1, "C00", "D48.9"))
            group = QStringLiteral("1");
        else if (between(mkb1, "E00", "E90.9"))
            group = QStringLiteral("2");
        else if (between(mkb1, "J00", "J99.9"))
            group = QStringLiteral("3");
        else if (between(mkb1, "I00", "I99.9"))
            group = QStringLiteral("4");
    }
    AddXmlLine("AMB_GR_DN", group);

    AddXmlLine("IDSP", XmlRegistry::PaymentMethod(kind, tag, service, HospitalLpuCode));
    AddXmlLine("PR_DS_ONK", b("IS_WORKING") ? QStringLiteral("1") : QStringLiteral("0"));

    // The hospital comes from the patient's database row and is padded before the recoding: 80
    // becomes 0080 and is written as 0079. Without a patient row it is 0000, which has no entry
    // and stays so.
    if (i("OTDEL") == 171) {
        line(QStringLiteral("<IS_MOB>"));
        AddXmlLine("TER_OBSL", XmlRegistry::MobileTeamCode(pad(patient.s("MY_HOSPITAL_KOD"), 4)));
        line(QStringLiteral("</IS_MOB>"));
    }

    line(QStringLiteral("<SLUCH_STM>"));
    AddXmlLine("SUMMAF", amount("FULL_SUM"));
    AddXmlLine("SUMMAV", amount("FULL_SUM"));
    // Here one extra sum goes to SUMMAE or to SUMMAU depending on the mark in the service, and the
    // other element gets 0. An empty SUM_DOPF writes neither.
    if (tag == QStringLiteral("взр") && kind != QStringLiteral("a012")) {
        if (!s("SUM_DOPF").isEmpty()) {
            const bool marked = service.contains(kCase);
            AddXmlLine("SUMMAE", marked ? amount("SUM_DOPF") : QStringLiteral("0"));
            AddXmlLine("SUMMAU", marked ? QStringLiteral("0") : amount("SUM_DOPF"));
        }
    } else {
        AddXmlLine("SUMMAE", amount("SUM1"));
        // SUM_RAZN takes precedence, and SUM_DOPF is looked at when the former is exactly the text
        // 0. If both are 0 the element is 0.
        QString rest = QStringLiteral("0");
        if (s("SUM_RAZN") != QStringLiteral("0"))
            rest = amount("SUM_RAZN");
        else if (s("SUM_DOPF") != QStringLiteral("0"))
            rest = amount("SUM_DOPF");
        AddXmlLine("SUMMAU", rest);
    }
    AddXmlLine("SUMMAM", calls ? amount("SUM_DOP") : QStringLiteral("0"));
    AddXmlLine("SUMMAD", QStringLiteral("0"));
    line(QStringLiteral("</SLUCH_STM>"));

    writeReferral();

    if (calls && i("FOND") > 0) {
        line(QStringLiteral("<SLUCH_OML>"));
        line(QStringLiteral("<OML_CLS>3</OML_CLS>"));
        AddXmlLine("SUM_OML", amount("SUM_DOP"));
        line(QStringLiteral("<SPR_CODE>TF0205</SPR_CODE>"));
        AddXmlLine("SPR_KEY", s("FOND"));
        line(QStringLiteral("</SLUCH_OML>"));
    }

    writeDiagnoses();
    writeServices();
    writeOncology();
    writeCovid();
    writePurpose();
    line(QStringLiteral("</SL_COM>"));
    writeOutpatientBlock();
    writeHospitalBlock();
    writeCallBlock();
    line(QStringLiteral("</SLUCH>"));
}

// Writes SLUCH_NAPR or nothing. The early returns name the calls, kinds and hospitals that carry
// no referral; after them both a direction above zero and the other hospital's code are required.
void XmlRegistry::Impl::writeReferral()
{
    if (tag == QStringLiteral("смп") || oneOf(kind, {"a091", "a121", "a052"}))
        return;
    if (kind == QStringLiteral("a012") && HospitalLpuCode == 35)
        return;
    const QString service = s("COD_USL");
    if (oneOf(HospitalLpuCode, {327, 432, 452}) && oneOf(kind, {"a031", "a022"})
        && service.startsWith(QLatin1Char('A')))
        return;
    const qint64 direction = i("NAPR_DIR");
    const QString sender = s("LPU_NAPR");
    if (direction <= 0 || sender.isEmpty())
        return;
    line(QStringLiteral("<SLUCH_NAPR>"));
    AddXmlLine("NAPR_DIR", s("NAPR_DIR"));
    // Starts at 2, and stays get 1. For outpatients the visit's result moves it to 1 or 3. It is
    // used again below, where value 1 adds the bed profile NAPR_PK.
    QString on = QStringLiteral("2");
    if (tag == QStringLiteral("ста"))
        on = QStringLiteral("1");
    if (tag == QStringLiteral("амб")) {
        const qint64 result = i("REZULT");
        if (oneOf(static_cast<int>(result), {10, 15, 34, 35}))
            on = QStringLiteral("1");
        if (result == 16)
            on = QStringLiteral("3");
    }
    AddXmlLine("NAPR_ON", on);
    if (d("NAPR_DAT").isValid() && d("NAPR_DAT") > QDate(2010, 1, 1))
        AddXmlLine("NAPR_DAT", ds("NAPR_DAT"));
    const QString number = s("NAPR_NUM");
    if (!number.isEmpty() && number != QStringLiteral("б/н"))
        AddXmlLine("NAPR_NUM", number);
    const QString own = pad(s("LPU"), 4);
    // LPU_NAPR holds the other side in both cases, and the direction tells which way the patient
    // went. Direction 1 means from this hospital to that one; 2 and 4 mean the reverse, so the two
    // codes change places.
    if (direction == 1) {
        AddXmlLine("NAPR_FROM", own);
        if (own == QStringLiteral("0243"))
            AddXmlLine("NAPR_FROM_F", s("MO_FROM"));
        AddXmlLine("NAPR_TO", sender);
        if (sender == QStringLiteral("0243"))
            AddXmlLine("NAPR_TO_F", s("MO_TO"));
    }
    if (direction == 2 || direction == 4) {
        const QString from = pad(sender, 4);
        // These two senders are not written as hospitals; a text in COMMENTN further down names
        // them instead.
        if (from != QStringLiteral("1000") && from != QStringLiteral("0234")) {
            AddXmlLine("NAPR_FROM", from);
            if (from == QStringLiteral("0243"))
                AddXmlLine("NAPR_FROM_F", s("MO_FROM"));
        }
        AddXmlLine("NAPR_TO", s("LPU"));
        if (s("LPU") == QStringLiteral("0243"))
            AddXmlLine("NAPR_TO_F", s("MO_TO"));
    }
    const qint64 senderSpecialty = i("SPEC_NAPR");
    if (senderSpecialty != 0) {
        AddXmlLine("NAPR_SPEC", s("SPEC_NAPR"));
        const Profession p = profession(senderSpecialty);
        if (p.found) {
            AddXmlLine("NAPR_PRVS_FROM", p.kodd);
            AddXmlLine("NAPR_PRVS_V021_FROM", p.v021);
        }
    }
    // Patients of other territories get 4 unless the tag is взр, and sender 0385 then replaces
    // whatever was chosen with 9. That test must stay second for the sender to win.
    QString type = i("COMPANY") >= 100 && tag != QStringLiteral("взр") ? QStringLiteral("4") : s("NAPR_TYPE");
    if (sender == QStringLiteral("0385"))
        type = QStringLiteral("9");
    AddXmlLine("NAPR_TYPE", type);
    if (i("NAPR_V") > 0) {
        AddXmlLine("NAPR_V", s("NAPR_V"));
        AddXmlLine("NAPR_MET_ISSL", s("NAPR_MET"));
        AddXmlLine("NAPR_USL_F", s("NAPR_USL"));
    }
    if (on == QStringLiteral("1"))
        AddXmlLine("NAPR_PK", s("PROFILK"));
    const QString mkb1 = s("MKB1");
    if (sender == QStringLiteral("1000"))
        AddXmlLine("COMMENTN", QStringLiteral("ДЗТО"));
    if (sender == QStringLiteral("0234") || (sender == QStringLiteral("0035") && mkb1 == QStringLiteral("Z02.3"))
        || (HospitalLpuCode == 35 && mkb1 == QStringLiteral("Z02.3")))
        AddXmlLine("COMMENTN", QStringLiteral("военкомат"));
    if (sender == QStringLiteral("0385"))
        AddXmlLine("COMMENTN", QStringLiteral("Нефрологический регистр"));
    line(QStringLiteral("</SLUCH_NAPR>"));
}

// Writes the main diagnosis as type 1, then the further ones, each in its own CLS_MKB and only
// when filled. Ambulance calls stop after the main one and get no C_ZAB.
void XmlRegistry::Impl::writeDiagnoses()
{
    const QString mkb1 = s("MKB1");
    const bool calls = tag == QStringLiteral("смп");
    line(QStringLiteral("<CLS_MKB>"));
    AddXmlLine("MKB", mkb1);
    AddXmlLine("MKB_TYPE", QStringLiteral("1"));
    if (!calls) {
        QString character = s("HARZAB");
        // Each test may replace the DBF's character, so the last match counts. The values are
        // still in the DBF's own coding here and are translated once at the end.
        if (character == QStringLiteral("0"))
            character = QStringLiteral("2");
        if (mkb1.startsWith(QLatin1Char('Z')))
            character = QStringLiteral("0");
        if (tag == QStringLiteral("взр") && s("COD_USL").left(3) == QStringLiteral("B01"))
            character = QStringLiteral("1");
        if (tag == QStringLiteral("при"))
            character = QStringLiteral("0");
        if (HospitalLpuCode == 432 || HospitalLpuCode == 452)
            character = QStringLiteral("2");
        // A single look-up, not replacements in a row, since 3 to 1 followed by 1 to 2 would turn
        // 3 into 2. HARZAB 3 is written as 1, HARZAB 0 first becomes 2 and is written as 3, and an
        // unknown value gives 3.
        static const QHash<QString, QString> translated = {{"3", "1"}, {"1", "2"}, {"2", "3"}};
        character = translated.value(character, QStringLiteral("3"));
        // For stays and for the tag при the translated value is set aside for a fixed one. A stay
        // gets the element only with an oncology diagnosis, and other tags get it unless the main
        // code begins with Z.
        if (tag == QStringLiteral("ста")) {
            if (OncologyCode(mkb1))
                AddXmlLine("C_ZAB", QStringLiteral("3"));
        } else if (tag == QStringLiteral("при")) {
            AddXmlLine("C_ZAB", QStringLiteral("1"));
        } else if (!mkb1.startsWith(QLatin1Char('Z'))) {
            AddXmlLine("C_ZAB", character);
        }
    }
    line(QStringLiteral("</CLS_MKB>"));
    if (calls)
        return;
    const std::pair<const char *, const char *> further[] = {
        {"MKB2", "2"}, {"MKB3", "2"}, {"MKB4", "2"}, {"DS0", "7"}};
    for (const auto &[field, type] : further) {
        const QString code = s(field);
        if (code.isEmpty())
            continue;
        line(QStringLiteral("<CLS_MKB>"));
        AddXmlLine("MKB", code);
        AddXmlLine("MKB_TYPE", L(type));
        line(QStringLiteral("</CLS_MKB>"));
    }
    QString injury = s("MKB5");
    if (!injury.isEmpty()) {
        // A code typed with a closing point loses it, so W01. is written as W01.
        if (injury.endsWith(QLatin1Char('.')))
            injury.chop(1);
        line(QStringLiteral("<CLS_MKB>"));
        AddXmlLine("MKB", injury);
        AddXmlLine("MKB_TYPE", QStringLiteral("6"));
        AddXmlLine("MKB_VTR", s("OTKAZ"));
        line(QStringLiteral("</CLS_MKB>"));
    }
}

// Prints the service in a fixed order of elements. The optional parts follow the rules of the
// Service fields: an unset sum or specialty leaves its elements out, and worker decides on the
// MR_USL_N block.
void XmlRegistry::Impl::writeService(const Service &x)
{
    line(QStringLiteral("<CLS_MUSL>"));
    AddXmlLine("USL", x.usl);
    if (x.uslFAlways || !x.uslF.isEmpty())
        AddXmlLine("USL_F", x.uslF);
    AddXmlLine("USL_DAT", x.dat);
    AddXmlLine("USL_DAT_OUT", x.datOut);
    if (!x.zabor.isEmpty())
        AddXmlLine("DATE_ZABORM", x.zabor);
    if (!x.naz.isEmpty())
        AddXmlLine("USL_DATE_NAZ", x.naz);
    if (x.sum)
        AddXmlLine("SUMV_USL", *x.sum);
    AddXmlLine("USL_KRAT", x.krat);
    AddXmlLine("USL_OSN", x.osn);
    AddXmlLine("IS_EXT_USL", x.ext);
    if (x.uslPrvs) {
        AddXmlLine("USL_PRVS", x.uslPrvs->first);
        AddXmlLine("USL_PRVS_V021", x.uslPrvs->second);
    }
    for (const Device &device : x.devices) {
        line(QStringLiteral("<MED_DEV>"));
        AddXmlLine("DATE_MED", device.date);
        AddXmlLine("CODE_MEDDEV", device.code);
        AddXmlLine("NUMBER_SER", device.serial);
        line(QStringLiteral("</MED_DEV>"));
    }
    if (x.worker) {
        line(QStringLiteral("<MR_USL_N>"));
        AddXmlLine("MR_N", QStringLiteral("1"));
        AddXmlLine("PRVS", x.prvs);
        AddXmlLine("PRVS_V021", x.prvs21);
        AddXmlLine("CODE_MD", x.codeMd);
        line(QStringLiteral("</MR_USL_N>"));
    }
    AddXmlLine("USL_PR_NEP", QStringLiteral("0"));
    line(QStringLiteral("</CLS_MUSL>"));
}

// The devices used for one service of the current patient and stay, as texts ready to print. The
// service must be passed as the bare code, without the part after the dash. No rows give an empty
// list and no MED_DEV.
QList<XmlRegistry::Impl::Device> XmlRegistry::Impl::devices(const QString &service)
{
    const QString stay = s("OTKAZ_FF");
    const QueryResult r = query(
        QStringLiteral("select * from STAC_MEDDEV where IDP=:PIDP and IDH = :P_IDH and USL=:PUSL"),
        Params{{QStringLiteral("PIDP"), patientId},
               {QStringLiteral("P_IDH"), stay.isEmpty() ? QVariant() : QVariant(key("OTKAZ_FF", stay))},
               {QStringLiteral("PUSL"), service}});
    QList<Device> list;
    for (int n = 0; n < r.rows.size(); ++n) {
        const DbRow row{&r, n};
        list << Device{row.s("DATA"), row.s("CODE"), row.s("SERNO")};
    }
    return list;
}

// Gathers services from five sources in turn: the case itself, a consultation's visit, the joined
// visits, the operations and the oncology row. The parts are independent, so one record may print
// services from several of them.
void XmlRegistry::Impl::writeServices()
{
    const QString service = s("COD_USL");
    const QString plain = service.contains(kCase) ? service.left(service.indexOf(kCase)) : service;

    // The case's own service.
    if (!service.isEmpty()
        && (tag == QStringLiteral("взр") || oneOf(kind, {"a011", "a061", "a012", "a031", "a022", "a171", "a172"}))) {
        Service x;
        x.usl = plain;
        x.uslF = service.contains(QStringLiteral("A26.08.008.003")) ? QStringLiteral("A26.08.008.001")
                                                                      : nomenclatureCode(service);
        x.dat = ds("DAT_POST");
        x.datOut = ds("DAT_WYPIS");
        x.zabor = ds("D_ZABOR");
        x.naz = ds("USL_DNAZ");
        const QString extra = amount("SUM_DOPF");
        // A marked service shows 0 here because its amount belongs to the case and not to the
        // single service; an empty amount is written as 0 too, so the element is present.
        x.sum = extra.isEmpty() || service.contains(kCase) ? QStringLiteral("0") : extra;
        x.krat = i("V019") != 0 ? s("V019") : QStringLiteral("1");
        recordSpecialty(x);
        writeService(x);
    }

    // The services of a consultation's visit.
    if (kind == QStringLiteral("a171") || kind == QStringLiteral("a172")) {
        const QString visit = s("OTKAZ_FF");
        const QueryResult r = query(
            QStringLiteral("select * from SERVICES where IDV = :PIDV and PATIENT_ID = :PIDP"),
            Params{{QStringLiteral("PIDV"), visit.isEmpty() ? QVariant() : QVariant(key("OTKAZ_FF", visit))},
                   {QStringLiteral("PIDP"), patientId}});
        for (int n = 0; n < r.rows.size(); ++n) {
            const DbRow row{&r, n};
            Service x;
            x.usl = row.s("KOD");
            x.uslF = nomenclatureCode(x.usl);
            x.dat = row.s("DATEN");
            x.datOut = row.s("DATEK");
            x.sum = QStringLiteral("0");
            // A filled MOISP means that the service was done elsewhere. The specialty is then
            // taken from the service row, otherwise from the doctor's own record.
            const bool outside = !row.isNull("MOISP");
            x.ext = outside ? QStringLiteral("1") : QStringLiteral("0");
            const Doctor doc = doctor(row.i("KODVR"));
            const Profession p = profession(outside ? row.i("SPEC_ISP") : doc.profession);
            x.worker = doc.found && p.found;
            if (x.worker) {
                x.uslPrvs = std::make_pair(p.kodd, p.v021);
                x.prvs = p.kodd;
                x.prvs21 = p.v021;
                x.codeMd = doc.snils;
            }
            writeService(x);
        }
    }

    // The further visits of a multi-visit case.
    if ((tag == QStringLiteral("амб") || tag == QStringLiteral("взр")) && service.startsWith(QStringLiteral("B01"))
        && visitCount > 1) {
        const qint64 result = i("REZULT");
        if (result != 0 && result != 21) {
            // Leaves out the latest visit: for three visits on 1, 4 and 9 March this adds services
            // dated 1 and 4 March. The second bound guards the list, because count and dates come
            // from two separate queries.
            for (int n = 0; n < visitCount - 1 && n < visitDates.size(); ++n) {
                Service x;
                x.usl = plain;
                x.uslF = nomenclatureCode(plain);
                x.dat = x.datOut = dateText(visitDates.at(n));
                x.sum = QStringLiteral("0");
                recordSpecialty(x);
                writeService(x);
            }
        }
    }

    // The operations of a stay.
    if (tag != QStringLiteral("смп") && !s("OPER_USL").isEmpty()) {
        QStringList items;
        // Blank parts are dropped, so a doubled or closing comma does not produce an empty
        // service. The position in the cleaned list then picks the date below.
        for (const QString &item : s("OPER_USL").split(QLatin1Char(',')))
            if (!item.trimmed().isEmpty())
                items << item.trimmed();
        // Cuts at the first dash, with the service code on the left and the nomenclature code on
        // the right. Without a dash the whole text is the service and the second part is empty.
        auto split = [](const QString &item) {
            const int dash = item.indexOf(QLatin1Char('-'));
            return dash < 0 ? std::make_pair(item, QString())
                            : std::make_pair(item.left(dash).trimmed(), item.mid(dash + 1).trimmed());
        };
        if (tag == QStringLiteral("при")) {
            if (!items.isEmpty()) {
                Service x;
                std::tie(x.usl, x.uslF) = split(items.first());
                x.uslFAlways = true;
                x.dat = x.datOut = ds("DAT_POST");
                x.sum = amount("SUM_DOPF");
                recordSpecialty(x);
                x.devices = devices(x.usl);
                writeService(x);
            }
        } else {
            const QString operating = s("IDENT_A");
            bool numeric = false;
            const qint64 operatingKod = operating.toLongLong(&numeric);
            // IDENT_A names the surgeon by number. When it is empty the record's doctor is used,
            // and text that is not a number looks up code -1 instead of stopping the run.
            const Doctor surgeon = doctor(operating.isEmpty() ? i("KODVR") : numeric ? operatingKod : -1);
            const Profession p = profession(surgeon.found ? surgeon.profession : -1);
            const QDate base = d("DAT_OPEROS");
            // Read without the trimming of s, because the text is made of three-character slots
            // and removing leading blanks would shift them all.
            const QString offsets = t.asString(index("OPER_DATES"));
            const QString snils = recordDoctorSnils();
            for (int n = 0; n < items.size(); ++n) {
                Service x;
                std::tie(x.usl, x.uslF) = split(items.at(n));
                x.uslFAlways = true;
                QDate when = base.isValid() ? base : d("DAT_POST");
                // Operation n takes the slot at 3n-3 as days after the first one. With a base of 5
                // May and the text "  1 10" the second is dated 6 May and the third 15 May. A
                // blank slot counts as 0 days.
                if (n > 0 && base.isValid())
                    when = base.addDays(offsets.mid(3 * n - 3, 3).trimmed().toInt());
                x.dat = x.datOut = dateText(when);
                if (x.usl == QStringLiteral("A18.05.011.002")) {
                    x.sum = amount("SUM_RAZN");
                    x.krat = s("FL_STM");
                }
                // Only the first operation in the list can be the main one, and only when OPER_OSN
                // is filled.
                x.osn = n == 0 && !s("OPER_OSN").isEmpty() ? QStringLiteral("1") : QStringLiteral("0");
                if (p.found)
                    x.uslPrvs = std::make_pair(p.kodd, p.v021);
                x.devices = devices(x.usl);
                x.prvs = p.found ? p.kodd : QString();
                x.prvs21 = p.found ? p.v021 : QString();
                x.codeMd = snils;
                writeService(x);
            }
        }
    }

    // The oncology service.
    if (oncology.valid() && !oncology.s("USLF").isEmpty()) {
        Service x;
        x.usl = x.uslF = oncology.s("USLF");
        x.dat = x.datOut = ds("DAT_POST");
        x.krat = s("DLIT").isEmpty() ? QStringLiteral("1") : s("DLIT");
        recordSpecialty(x);
        writeService(x);
    }
}

// Prints the ZNO row found by writeCase as CLS_ONK. Without such a row nothing is written, even
// for an oncology diagnosis.
void XmlRegistry::Impl::writeOncology()
{
    if (!(tag == QStringLiteral("амб") || tag == QStringLiteral("ста")) || !OncologyCode(s("MKB1"))
        || !oncology.valid())
        return;
    const DbRow &z = oncology;
    // Leaves out measures that are not above zero. The number is tested on the raw column and the
    // text is passed separately, so that WEI can be printed with a comma.
    auto positive = [&](const char *name, const QString &text) {
        if (platform::db::numberOf(z.v(name)) > 0)
            AddXmlLine(name, text);
    };
    line(QStringLiteral("<CLS_ONK>"));
    AddXmlLine("DS1_T", z.s("DS1_T"));
    AddXmlLine("STAD", z.s("STAD"));
    positive("ONK_T", z.s("ONK_T"));
    positive("ONK_N", z.s("ONK_N"));
    positive("ONK_M", z.s("ONK_M"));
    AddXmlLine("MTSTZ", z.s("MTSTZ"));
    positive("SOD", z.s("SOD"));
    positive("K_FR", z.s("K_FR"));
    // The weight as the column's own text, decimal comma and all.
    positive("WEI", valueText(z.v("WEI"), QLatin1Char(',')));
    positive("HEI", z.s("HEI"));
    positive("BSA", z.s("BSA"));
    if (!z.isNull("DATE_DS"))
        AddXmlLine("DATE_DS", z.s("DATE_DS"));
    if (!z.isNull("PR_CONS")) {
        line(QStringLiteral("<CONS>"));
        AddXmlLine("PR_CONS", z.s("PR_CONS"));
        if (!z.s("DT_CONS").isEmpty())
            AddXmlLine("DT_CONS", z.s("DT_CONS"));
        line(QStringLiteral("</CONS>"));
    }
    const qint64 diagnostics = z.i("D_TIP");
    // Either a date or a diagnostics type is enough to open the block. With a date alone it holds
    // DIAG_DATE and PR_REC_RSLT 0; with a type the codes are added and the flag is 1.
    if (!(z.isNull("DIAG_DATE") && diagnostics < 1)) {
        line(QStringLiteral("<B_DIAG>"));
        if (!z.isNull("DIAG_DATE"))
            AddXmlLine("DIAG_DATE", z.s("DIAG_DATE"));
        if (diagnostics > 0) {
            AddXmlLine("DIAG_TIP", z.s("D_TIP"));
            AddXmlLine("DIAGC_N007", z.s("D_N007"));
            AddXmlLine("DIAGC_N010", z.s("D_N010"));
            AddXmlLine("DIAGR_N008", z.s("D_N008"));
            AddXmlLine("DIAGR_N011", z.s("D_N011"));
        }
        AddXmlLine("PR_REC_RSLT", diagnostics > 0 ? QStringLiteral("1") : QStringLiteral("0"));
        line(QStringLiteral("</B_DIAG>"));
    }
    if (z.i("PROT") > 0) {
        line(QStringLiteral("<B_PROT>"));
        AddXmlLine("PROT", z.s("PROT"));
        if (!z.s("D_PROT").isEmpty())
            AddXmlLine("D_PROT", z.s("D_PROT"));
        line(QStringLiteral("</B_PROT>"));
    }
    if (z.i("USL_TIP") > 0) {
        line(QStringLiteral("<ONK_USL>"));
        for (const char *name : {"USL_TIP", "HIR_TIP", "LEK_TIP_L", "LEK_TIP_V", "LUCH_TIP"})
            AddXmlLine(name, z.s(name));
        const char *drugs[][3] = {{"LEK_RN", "DATE_INJ", "CODE_SH"},
                                  {"LEK_RN2", "DATE_INJ2", "CODE_SH2"},
                                  {"LEK_RN3", "DATE_INJ3", "CODE_SH3"},
                                  {"LEK_RN4", "DATE_INJ4", "CODE_SH4"}};
        for (const auto &drug : drugs) {
            // Each of the four column groups is one drug, and an empty one is skipped without
            // ending the loop. The elements bear the same names for all of them. The number is
            // padded to six digits, 42 giving 000042.
            if (z.i(drug[0]) <= 0)
                continue;
            line(QStringLiteral("<LEK_PR>"));
            AddXmlLine("LEK_RN", pad(z.s(drug[0]), 6));
            if (!z.s(drug[1]).isEmpty())
                AddXmlLine("DATE_INJ", z.s(drug[1]));
            AddXmlLine("CODE_SH", z.s(drug[2]));
            line(QStringLiteral("</LEK_PR>"));
        }
        AddXmlLine("PPTR", z.s("PPTR"));
        line(QStringLiteral("</ONK_USL>"));
    }
    line(QStringLiteral("</CLS_ONK>"));
}

// Writes SL_COVID for adult outpatients and stays with U07.1 or U07.2. All the exclusions are
// tested before the query, and without rows in STAC_COVID the block is left out.
void XmlRegistry::Impl::writeCovid()
{
    const bool stay = tag == QStringLiteral("ста");
    if (!(stay || tag == QStringLiteral("амб")))
        return;
    const QString mkb1 = s("MKB1");
    if (mkb1 != QStringLiteral("U07.1") && mkb1 != QStringLiteral("U07.2"))
        return;
    if (CurrentLpuCode == 298 || s("SHRM") == QStringLiteral("stt5"))
        return;
    const QDate born = d("DAT_BORN");
    const QDate at = d("DAT_POST");
    if (!born.isValid() || !at.isValid())
        return;
    int age = at.year() - born.year();
    // Takes a year off when the birthday is still to come in the year of admission. Born on 20 May
    // 2006 and admitted on 19 May 2024 gives 17 and ends here; a day later the age is 18 and the
    // block is written.
    if (at.month() < born.month() || (at.month() == born.month() && at.day() < born.day()))
        --age;
    if (age <= 17)
        return;
    const QString mkb2 = s("MKB2");
    if (mkb2.startsWith(QLatin1Char('O')) || between(mkb2, "Z34", "Z35.9"))
        return;
    const QString ff = s("OTKAZ_FF");
    const qint64 id = ff.isEmpty() ? 0 : key("OTKAZ_FF", ff);
    // The parameters are appended by position, so the visit or stay must come first and the
    // patient second, as they stand in both queries.
    const QueryResult r = query(stay ? QStringLiteral("select * from STAC_COVID where IDH = :PIDH and IDP = :PIDP")
                                     : QStringLiteral("select * from STAC_COVID where IDV = :PIDV and IDP = :PIDP"),
                                Params{}.append(id).append(patientId));
    if (r.rows.isEmpty())
        return;
    line(QStringLiteral("<SL_COVID>"));
    // A stay has its weight in the DBF row; for an outpatient it is taken from the first row of
    // the query.
    if (stay) {
        if (!s("WEIGHT").isEmpty())
            AddXmlLine("WEI", amount("WEIGHT"));
    } else {
        AddXmlLine("WEI", DbRow{&r, 0}.s("WEI"));
    }
    for (int n = 0; n < r.rows.size(); ++n) {
        const DbRow row{&r, n};
        line(QStringLiteral("<LEK_PR_COVID>"));
        AddXmlLine("DATA_INJ", row.s("DATA_INJ"));
        AddXmlLine("CODE_SH", row.s("CODE_SH"));
        if (!row.s("REGNUM").isEmpty())
            AddXmlLine("REGNUM", pad(row.s("REGNUM"), 6));
        if (!row.s("COD_MARK").isEmpty())
            AddXmlLine("COD_MARK", row.s("COD_MARK"));
        if (!row.s("ED_IZM").isEmpty()) {
            line(QStringLiteral("<LEK_DOSE>"));
            AddXmlLine("ED_IZM", row.s("ED_IZM"));
            AddXmlLine("DOSE_INJ", row.s("DOSE_INJ"));
            AddXmlLine("METHOD_INJ", row.s("METHOD_INJ"));
            AddXmlLine("COL_INJ", row.s("COL_INJ"));
            line(QStringLiteral("</LEK_DOSE>"));
        }
        line(QStringLiteral("</LEK_PR_COVID>"));
    }
    line(QStringLiteral("</SL_COVID>"));
}

// Writes P_CEL for place 3. The purpose starts from CEL and is then overridden step by step. CEL 4
// gives 2.2; with two joined visits and diagnosis J06.9 it becomes 3.0; for kind a041 it ends as
// 3.1.
void XmlRegistry::Impl::writePurpose()
{
    if (i("USL_OK") != 3)
        return;
    static const QHash<int, QString> byPurpose = {
        {1, "1.1"},  {2, "1.2"},  {3, "1.3"},  {33, "1.3"}, {4, "2.2"},  {5, "2.2"},  {11, "2.2"},
        {6, "2.3"},  {8, "2.5"},  {9, "2.6"},  {10, "2.6"}, {15, "2.1"}, {21, "2.1"}, {22, "2.1"},
        {16, "1.0"}, {17, "1.0"}, {24, "1.0"},
    };
    QString purpose = byPurpose.value(static_cast<int>(i("CEL")), QStringLiteral("2.6"));
    const QString service = s("COD_USL");
    if (tag == QStringLiteral("взр") && !service.startsWith(QStringLiteral("B1")) && !service.startsWith(QStringLiteral("B4")))
        purpose = QStringLiteral("2.6");
    // The disease flag was set at the start of the record from the main diagnosis, and it chooses
    // between the two purposes of a completed case.
    if (service.contains(kCase) || caseMarker)
        purpose = disease ? QStringLiteral("3.0") : QStringLiteral("3.1");
    if (oneOf(kind, {"a041", "a032"}))
        purpose = QStringLiteral("3.1");
    if (oneOf(kind, {"a171", "a172"}))
        purpose = QStringLiteral("1.3");
    AddXmlLine("P_CEL", purpose);
}

// Writes SL_AMB for place 3 unless an exception applies. Doctor codes 5800 to 5899 get the block
// in any case, whatever the place or the exceptions.
void XmlRegistry::Impl::writeOutpatientBlock()
{
    const qint64 doctorCode = i("KODVR");
    const bool ownDoctor = doctorCode >= 5800 && doctorCode <= 5899;
    const QString service = s("COD_USL");
    bool write = ownDoctor;
    if (i("USL_OK") == 3) {
        const bool exception = service.startsWith(QStringLiteral("B03")) || oneOf(CurrentLpuCode, {381, 382})
                               || (oneOf(HospitalLpuCode, {327, 377, 295}) && oneOf(kind, {"a031", "a022"})
                                   && service.startsWith(QLatin1Char('A')));
        write = !exception || ownDoctor;
    }
    if (!write)
        return;
    line(QStringLiteral("<SL_AMB>"));
    AddXmlLine("SPEC", s("SPEC"));
    AddXmlLine("OTDEL", s("OTDEL"));
    if (service.contains(kCase) && service.startsWith(QStringLiteral("B01")) && s("VIDTAR") == QStringLiteral("prskcena"))
        AddXmlLine("AMB_USL", service);
    const QString payer = s("TER_OBSL");
    if (payer != QStringLiteral("0000")) {
        AddXmlLine("MO_PLAT", payer);
        AddXmlLine("PR_MO_PLAT", i("NAPR_TYPE") == 10 ? QStringLiteral("2") : QStringLiteral("1"));
    }
    AddXmlLine("ZAB_PR_ZAK", i("REZULT") == 21 ? QStringLiteral("2") : QStringLiteral("1"));
    QString place = s("FOND").isEmpty() ? QStringLiteral("1") : s("FOND");
    if (oneOf(kind, {"a111", "a062"}))
        place = QStringLiteral("4");
    AddXmlLine("POS_MEST", place);
    AddXmlLine("POS_PRVS", s("PRVS"));
    AddXmlLine("POS_PRVS_V021", s("PRVS21"));
    // The DBF value is replaced by 3 for a diagnosis before Z00, and then by 2 for FORM_MP 1 or 2.
    // The second test wins when both apply.
    QString visitKind = s("VIDP_AMB");
    if (s("MKB1") < QStringLiteral("Z00"))
        visitKind = QStringLiteral("3");
    if (oneOf(static_cast<int>(i("FORM_MP")), {1, 2}))
        visitKind = QStringLiteral("2");
    AddXmlLine("VIDP_AMB", visitKind);
    // A single visit writes no count; the number is the one found by writeCase.
    if (visitCount > 1)
        AddXmlLine("POS_KRAT", QString::number(visitCount));
    AddXmlLine("MESTO_PR_DN", i("FOND") == 5 ? QStringLiteral("2") : QStringLiteral("1"));
    if (s("MKB1").startsWith(QStringLiteral("D35.0")) || s("MKB1").startsWith(QStringLiteral("D35.1")))
        AddXmlLine("VAR_ID", QStringLiteral("1"));
    line(QStringLiteral("</SL_AMB>"));
}

// Writes SL_STAC for each place below 3. SHRM is a shared field whose prefix decides where it
// goes, so one value may appear in more than one element.
void XmlRegistry::Impl::writeHospitalBlock()
{
    if (i("USL_OK") >= 3)
        return;
    line(QStringLiteral("<SL_STAC>"));
    AddXmlLine("KSG", s("KSG"));
    if (i("KSGDUB") > 0)
        AddXmlLine("KSG_DUB", s("KSGDUB"));
    if (i("ID_VMP") > 0) {
        for (const char *name : {"ID_VMP", "V018", "V019", "V022"})
            AddXmlLine(name, s(name));
        AddXmlLine("VMP_TAL", ds("VMP_TAL"));
        AddXmlLine("VMP_TAL_NUM", s("VMP_TALN"));
    }
    AddXmlLine("REANIM", s("REANIM"));
    AddXmlLine("PR_GOSP", b("IS_FIRST") ? QStringLiteral("1") : QStringLiteral("2"));
    AddXmlLine("DAT_PP", ds("DAT_POST"));
    const QString scheme = s("SHRM");
    // These two schemes go to ISK_VENT, and they are kept out of CRIT when OPER_OSN is filled. By
    // comparison sh010 is written as SCHM_LEK and CRIT, and rb3 as SHRM and CRIT.
    const bool ventilation = scheme == QStringLiteral("it1") || scheme == QStringLiteral("it2");
    if (!scheme.isEmpty()) {
        if (ventilation)
            AddXmlLine("ISK_VENT", scheme);
        if (between(scheme, "sh001", "sh999"))
            AddXmlLine("SCHM_LEK", scheme);
    }
    if (!s("IZML_KT").isEmpty())
        AddXmlLine("IZML_KT", s("IZML_KT"));
    if (!s("SATUR").isEmpty())
        AddXmlLine("SATUR", s("SATUR"));
    if (!scheme.isEmpty()) {
        if (between(scheme, "rb2", "rb6"))
            AddXmlLine("SHRM", scheme);
        if (!(ventilation && !s("OPER_OSN").isEmpty()))
            AddXmlLine("CRIT", scheme);
    }
    // The test for the field must stand first: reading IDDOCTOR from a table without it would stop
    // the run.
    if (has("IDDOCTOR") && s("OPER_OSN") == QStringLiteral("A11.20.017") && i("IDDOCTOR") > 0)
        AddXmlLine("EKO_ETAP", s("IDDOCTOR"));
    AddXmlLine("PR_PER", s("HARZAB"));
    AddXmlLine("PR_RVR", i("HANDLE_ID") == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    writeDepartments();
    AddXmlLine("INDPOST", s("INDPOST"));
    line(QStringLiteral("</SL_STAC>"));
}

// Without OTD_PEREW the stay is one department taken from the DBF row. Otherwise the STACIONAR
// rows of the same history number are written in order of entry, one OTDELS each.
void XmlRegistry::Impl::writeDepartments()
{
    if (s("OTD_PEREW").isEmpty()) {
        line(QStringLiteral("<OTDELS>"));
        AddXmlLine("OTDEL", s("OTDEL"));
        AddXmlLine("SOST", s("SOST"));
        AddXmlLine("OTDEL_TYPE", QStringLiteral("0"));
        AddXmlLine("IDPK", s("PROFILK"));
        AddXmlLine("DAT_POST", ds("DAT_POST"));
        AddXmlLine("DAT_WYPIS", ds("DAT_WYPIS"));
        line(QStringLiteral("</OTDELS>"));
        return;
    }
    const QueryResult stays = query(
        QStringLiteral("select * from STACIONAR where IDP=:PIDP and HISTORY_NUM=:PHN ORDER BY DATE_ENTER, TIME_ENTER"),
        Params{{QStringLiteral("PIDP"), patientId}, {QStringLiteral("PHN"), s("HIST_NOM")}});
    // KSGDUB 2 leaves out the earliest stay. The flag below is still true at the first row
    // written, so that row counts as the first one.
    const bool dropFirst = i("KSGDUB") == 2;
    bool first = true;
    for (int n = dropFirst ? 1 : 0; n < stays.rows.size(); ++n) {
        const DbRow row{&stays, n};
        QString department = row.s("OTDEL");
        const QueryResult ext = query(QStringLiteral("select EXTKOD from OTDEL where KOD = :PKOD"),
                                      Params{{QStringLiteral("PKOD"), row.v("OTDEL")}});
        // The external code replaces the internal one when it is there and not 0.
        if (!ext.rows.isEmpty() && DbRow{&ext, 0}.i("EXTKOD") != 0)
            department = DbRow{&ext, 0}.s("EXTKOD");
        // The first row written gets 1 and later ones 2, but a RESULT other than 19 overrides both
        // with 3. Three rows with results 19, 19 and 5 give 1, 2 and 3.
        QString type = first ? QStringLiteral("1") : QStringLiteral("2");
        if (row.i("RESULT") != 19)
            type = QStringLiteral("3");
        first = false;
        const QueryResult profile = query(QStringLiteral("select TFOMS from PROFILK where KOD = :PKOD"),
                                          Params{{QStringLiteral("PKOD"), row.v("BED_TYPE")}});
        line(QStringLiteral("<OTDELS>"));
        AddXmlLine("OTDEL", department);
        AddXmlLine("SOST", s("SOST"));
        AddXmlLine("OTDEL_TYPE", type);
        AddXmlLine("IDPK", profile.rows.isEmpty() ? QString() : DbRow{&profile, 0}.s("TFOMS"));
        AddXmlLine("DAT_POST", row.s("DATE_ENTER"));
        AddXmlLine("DAT_WYPIS", row.s("DATE_LEAVE_OUT"));
        line(QStringLiteral("</OTDELS>"));
    }
}

// Writes SL_SMP for ambulance calls; most values are copied from DBF fields of the same name, so a
// new one can be added to the lists as long as the table has it.
void XmlRegistry::Impl::writeCallBlock()
{
    if (tag != QStringLiteral("смп"))
        return;
    line(QStringLiteral("<SL_SMP>"));
    // PRVS 27 or specialty 57 or 94 replaces both codes with the fixed pair 25 and 66; otherwise
    // the DBF's own pair is written. The two elements use the same flag so that they stay in step.
    const bool paramedic = s("PRVS") == QStringLiteral("27") || oneOf(static_cast<int>(i("SPEC")), {57, 94});
    AddXmlLine("SMP_PRVS", paramedic ? QStringLiteral("25") : s("PRVS"));
    AddXmlLine("SMP_PRVS_V021", paramedic ? QStringLiteral("66") : s("PRVS21"));
    AddXmlLine("SMP_SNOM", s("SSMP_NOM"));
    AddXmlLine("SMP_BNOM", s("BSMP_NOM"));
    AddXmlLine("SMP_SOST", QStringLiteral("1"));
    for (const char *name : {"V_PRI_V", "V_PER_V", "V_VIEZD", "V_PRIB_V", "V_NACH_TR", "V_PRIB_MO", "V_END_V",
                             "V_VOZVR", "V_ALL_V", "P_VIZ", "MESTO_V"})
        AddXmlLine(name, s(name));
    if (i("P_VIZ") == 1)
        AddXmlLine("PR_NS", s("PR_NS"));
    AddXmlLine("IS_ALC", b("IS_ALC") ? QStringLiteral("1") : QStringLiteral("0"));
    for (const char *name : {"OSL_EF", "OSL_TYPE", "REZ_V_LPU", "VR_DIED"})
        AddXmlLine(name, s(name));
    line(QStringLiteral("</SL_SMP>"));
}

// ---- Public face -----------------------------------------------------------

XmlRegistry::XmlRegistry(TDatamod &dm, DbfTable &hdsFull, XmlRegistryInput input)
    : d(new Impl(dm, hdsFull, std::move(input)))
{
}

// The implementation is owned through a raw pointer and freed here. The data module and the table
// are only referenced by it and are left untouched.
XmlRegistry::~XmlRegistry() { delete d; }

std::optional<QString> XmlRegistry::Execute() { return d->execute(); }

} // namespace registries
