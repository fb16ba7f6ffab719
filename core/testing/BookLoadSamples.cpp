// Sample files of the reference books' reloads, the tariff tables' and KSG
// groups' loads and the schedule's restore (core/testing/LoadSamples.h).
#include "core/testing/LoadSamples.h"

#include <QFile>
#include <QHash>
#include <QMap>

#include <stdexcept>

namespace core::testing {

namespace {

using Values = QMap<QString, QString>;

// A field's layout by its name: the dates and prices as the fund writes
// them, every other a text.
QString fieldLayout(const QString &name)
{
    // Names are compared whole and case-sensitively, so a date column missing from this list falls
    // through to the text layout. "DATEBEG" gives "DATEBEG;D;8;0".
    static const QStringList dates{"DATEBEG", "DATEEND", "DAT", "DAT_END"};
    static const QStringList numbers{"PRICE", "MTR_PRICE", "UK", "KSKP", "DZP", "PK", "DAY_PRICE", "FF1_PRICE",
                                     "BASE_PRICE"};
    if (dates.contains(name))
        return name + QStringLiteral(";D;8;0");
    // Prices and coefficients share one numeric layout with two decimals: "PRICE" gives
    // "PRICE;N;12;2".
    if (numbers.contains(name))
        return name + QStringLiteral(";N;12;2");
    // Clinic and service codes land here as text, so the "0026" of an LPU column is not declared
    // as a number.
    return name + QStringLiteral(";C;60;0");
}

// A book's file: its fields, the one its key goes to, the values every
// record holds (the rows its filter takes), and those of another clinic's
// record. A record without its key is blank where the book has no key of
// its own (a row is named by all of it).
struct BookFile
{
    // Also the key under which addBookSamples registers the sample.
    QString name;
    // Column names in file order; bookSample derives one layout entry from each.
    QStringList fields;
    QString key;
    Values fixed;
    // Laid over `fixed` rather than used instead of it, so only the fields that differ are named
    // here.
    Values otherClinic;
    bool ownKey = true;
};

// Turns a book's description into a writer that can be called later with any path and records. The
// layout depends on the book alone, so it is worked out once here. Both are captured by value
// because the writer outlives the list the book came from.
LoadSample bookSample(const BookFile &book)
{
    QStringList layout;
    for (const QString &field : book.fields)
        layout << fieldLayout(field);
    return {[book, layout](const QString &path, const QList<SampleRecord> &records) {
                QList<Values> rows;
                for (const SampleRecord &r : records) {
                    // The blank row leaves out the fixed values too. In a book with its own key, a
                    // record with an empty key goes on below instead: it keeps the fixed values
                    // and gets an empty key field.
                    if (r.key.isEmpty() && !book.ownKey) {
                        rows << Values{};
                        continue;
                    }
                    // A copy for each record, so one record's overrides don't reach the next.
                    Values row = book.fixed;
                    // insert() replaces the value already there: a TARIF row starts with LPU
                    // "0026" and ends with "0027", its DAT and DAY_PRICE unchanged. For a book
                    // that lists no other-clinic values the flag changes nothing.
                    if (r.otherClinic)
                        for (auto it = book.otherClinic.begin(); it != book.otherClinic.end(); ++it)
                            row.insert(it.key(), it.value());
                    // Set last, so the record's key wins if the fixed or other-clinic values name
                    // the same field.
                    row.insert(book.key, r.key);
                    rows << row;
                }
                // Fields that no value was given for, such as DATEBEG in V024, are simply absent
                // from the row's map, while the layout still lists them.
                writeSampleDbf(path, layout, rows);
            },
            {}};
}

// Shorthand for the table below. `fields` is split at each comma with no trimming, so the list
// must have no spaces; a list broken over several literals needs its comma kept at the break, or
// two names would run together.
BookFile book(const char *name, const char *fields, const char *key, Values fixed, Values otherClinic = {},
              bool ownKey = true)
{
    return {QString::fromLatin1(name), QString::fromLatin1(fields).split(QLatin1Char(',')), QString::fromLatin1(key),
            std::move(fixed), std::move(otherClinic), ownKey};
}

// One entry per book file. KSG2COMB, KSGUK and KSGKSK pass false for ownKey: their key argument is
// the group code, COD_KSG, and a record without a key becomes a blank row there.
QList<BookFile> books()
{
    // For the books whose only fixed value is a NAME.
    const Values named{{"NAME", "Запись"}};
    return {
        book("V024", "IDDKK,DKKNAME,DATEBEG,DATEEND", "IDDKK", {{"DKKNAME", "Схема"}}),
        book("V022", "IDMPAC,MPACNAME,DATEBEG,DATEEND", "IDMPAC", {{"MPACNAME", "Модель"}, {"DATEEND", "20250101"}}),
        book("V034", "UNITCODE,UNITMEASUR,SHORTTITLE,DATEBEG,DATEEND", "UNITCODE", {{"UNITMEASUR", "Грамм"}}),
        book("V032", "SCHEDRUGGR,NAME,SCHEMCODE,DATEEND", "SCHEDRUGGR", named),
        book("IMPL_DEV", "ID,RZN,PARENT,NAME", "ID", named),
        book("LEK_PATH", "ID,NAME_RUS", "ID", {{"NAME_RUS", "Внутрь"}}),
        book("V018", "IDHVID,HVIDNAME,DATEBEG,DATEEND", "IDHVID", {{"HVIDNAME", "Вид"}}),
        book("V019", "IDHM,HVID,DATEBEG,DATEEND,HMNAME,DIAG,HGR,HMODP,ID,IDMODP", "IDHM",
         {{"HMNAME", "Метод"}, {"DATEEND", "20210101"}}),
        book("N002", "ID_ST,DS_ST,KOD_ST", "ID_ST", {{"KOD_ST", "1"}}),
        book("N003", "ID_T,DS_T,KOD_T,T_NAME,DATEBEG,DATEEND", "ID_T", {{"T_NAME", "T1"}}),
        book("N004", "ID_N,DS_N,KOD_N,N_NAME,DATEBEG,DATEEND", "ID_N", {{"N_NAME", "N1"}}),
        book("N005", "ID_M,DS_M,KOD_M,M_NAME,DATEBEG,DATEEND", "ID_M", {{"M_NAME", "M1"}}),
        book("N007", "ID_MRF,MRF_NAME", "ID_MRF", {{"MRF_NAME", "Метод"}}),
        book("N008", "ID_R_M,ID_MRF,R_M_NAME", "ID_R_M", {{"ID_MRF", "1"}, {"R_M_NAME", "Результат"}}),
        book("N010", "ID_IGH,KOD_IGH,IGH_NAME", "ID_IGH", {{"IGH_NAME", "Маркер"}}),
        book("N011", "ID_R_I,ID_IGH,KOD_R_I,R_I_NAME", "ID_R_I", {{"ID_IGH", "1"}, {"R_I_NAME", "Значение"}}),
        book("V001", "S_CODE,NAME,REL", "S_CODE", named),
        book("N020", "ID_LEKP,MNN,DATEBEG", "ID_LEKP", {{"MNN", "Препарат"}}),
        book("KSGDZP", "ID_ZAP,DAT,COD_KSG,DZP,DAT_END", "ID_ZAP",
         {{"DAT", "20240101"}, {"COD_KSG", "st1"}, {"DZP", "0.5"}}),
        book("Prskdiag", "COD_USL,DAT,PRICE,MTR_PRICE,OKATO_MP,LPUREF", "COD_USL",
         {{"DAT", "20240101"}, {"PRICE", "10"}, {"MTR_PRICE", "0"}, {"OKATO_MP", "68000"}, {"LPUREF", "0026"}},
         {{"LPUREF", "0027"}}),
        book("KSGSCHM", "KOD,LEK,NAME_P1,NAME_P2,DAYS,KSG,USL_OK,DAT,DAT_END,CYCLE,COMMENT", "KOD",
         {{"NAME_P1", "Схема"}, {"DAT", "20240101"}, {"USL_OK", "1"}}),
        book("KSG2COMB",
         "COD_KSG,COD_MKB1,COD_MKB2,COD_USL,DLIT,TYPE_KSG,VZR_Y1,VZR_Y2,VZR_D1,VZR_D2,V006,POL,DAT,DAT_END,"
                "T2_MKB1,T2_MKB2,T3_MKB1,DOP_CLS,VZR_GRP,FR,DLIT1,DLIT2",
         "COD_KSG", {{"COD_MKB1", "I10"}, {"DAT", "20240101"}, {"V006", "1"}}, {}, false),
        book("KSGUK", "COD_KSG,DAT,UK,MKB,USL,WID,POL,COD_VMP,DAT_END,LPU", "COD_KSG",
         {{"DAT", "20240101"}, {"UK", "1.1"}, {"LPU", "0026"}}, {{"LPU", "0027"}}, false),
        book("KSGKSK",
         "DAT,KSKP,DAT_END,VZR1,VZR2,DLIT1,DLIT2,MKB1,MKB2,COD_KSG,KSG_ISKL,WID,USL,IDPK,IDPK_ISKL,EKO_ID,USL2,"
                "METOD_REK,CRIT,LPU",
         "COD_KSG", {{"DAT", "20240101"}, {"KSKP", "0.2"}, {"LPU", "0026"}}, {{"LPU", "0027"}}, false),
        book("TAR_OML", "ID_ZAP,LPU,DAT,PRICE,MTR_PRICE", "ID_ZAP",
         {{"LPU", "26"}, {"DAT", "20240101"}, {"PRICE", "5"}, {"MTR_PRICE", "1"}}, {{"LPU", "27"}}),
        book("PROFILK", "KOD,NAME,IDPK", "KOD", {{"NAME", "Профиль"}, {"IDPK", "7"}}),
        book("STANDART", "KOD,NAME,MKB_FROM,MKB_TO", "KOD", {{"NAME", "Стандарт"}, {"MKB_FROM", "A00"}}),
        book("VMP", "ID_VMP,COD_VMP,NAME_K,MKB10,MODEL_K,VID,METOD_K,ID_METOD,DAT,VMPPROFIL,VMP_GR", "ID_VMP",
         {{"COD_VMP", "01.00.1"}, {"NAME_K", "Вид"}, {"DAT", "20240101"}}),
        // The tariff tables and the KSG groups, for clinic 26 from 2024.
        book("TARIF", "LPU,OTDEL,SPEC,WID,DAT,DAY_PRICE,MTR_PRICE,COD_VMP,MO_PRIK,VIDPA,TARIF_TYPE,VMP_GR,MKB1",
         "OTDEL", {{"LPU", "0026"}, {"SPEC", "27"}, {"WID", "1"}, {"DAT", "20240101"}, {"DAY_PRICE", "150.5"}},
         {{"LPU", "0027"}}),
        book("TARIFUSL", "COD_USL,DAT,PRICE,MTR_PRICE,LPUREF,OKATO_MP,KOD_TAR,BASE_PRICE", "COD_USL",
         {{"DAT", "20240101"}, {"PRICE", "10"}, {"LPUREF", "0026"}, {"KOD_TAR", "3"}, {"BASE_PRICE", "0"}},
         {{"LPUREF", "0027"}}),
        book("TARIFONK", "COD_USL,DAT,PRICE,MTR_PRICE,LPUREF,OKATO_MP", "COD_USL",
         {{"DAT", "20240101"}, {"PRICE", "10"}, {"LPUREF", "0026"}}, {{"LPUREF", "0027"}}),
        book("TARIFDD",
         "LPU,DD_TYPE,DD_STAGE,DAT,DAY_PRICE,DD_POL,DD_VOZR,COD_USL,OB_TYPE,GR_OBSL,OTDEL,IS_VIH", "DD_TYPE",
         {{"LPU", "0026"}, {"DD_STAGE", "1"}, {"DAT", "20240101"}, {"DAY_PRICE", "700"}}, {{"LPU", "0027"}}),
        book("TARIFST", "LPU,KOD,DAT,DAY_PRICE,FF1_PRICE", "KOD",
         {{"LPU", "0026"}, {"DAT", "20240101"}, {"DAY_PRICE", "1.25"}, {"FF1_PRICE", "2"}}, {{"LPU", "0027"}}),
        book("KSG", "COD_KSG,NAME,PK,DAT", "COD_KSG", {{"NAME", "Группа"}, {"PK", "1.5"}, {"DAT", "20240101"}}),
    };
}

// The schedule's export: an element a record (its key the element's, a
// subject of its own),
// then "A", a slot of each element, "E" and the generator.
void writeSchedule(const QString &path, const QList<SampleRecord> &records)
{
    // Keys are pasted into the SQL unquoted, so they must read as numbers. Keys "5" and "" give
    // master rows (5,1,0,1) and (null,2,0,1), and then one slot, for element 5. The records'
    // otherClinic flag is not looked at here.
    QByteArray text;
    // The subject is the record's position counted from 1, so two records with the same key still
    // get different subjects.
    for (int i = 0; i < records.size(); ++i)
        text += "INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) VALUES ("
                + (records.at(i).key.isEmpty() ? QByteArray("null") : records.at(i).key.toLatin1()) + ","
                + QByteArray::number(i + 1) + ",0,1)\r\n";
    // The marker line stands between the master rows and the slots, which is why the records are
    // gone through twice instead of writing each slot next to its element.
    text += "A\r\n";
    // A slot refers to its element by key, so a record whose element was written as null gets
    // none. Each slot has the same day and half hour; only the element differs.
    for (const SampleRecord &r : records)
        if (!r.key.isEmpty())
            text += "INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT,WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, "
                    "ID_PATIENT, ID_USER, BLOCKED, INTERNET) VALUES ("
                    + r.key.toLatin1() + ",'2030-01-07','09:00:00.0000','09:30:00.0000',0,0,null,null,0,1)\r\n";
    // The generator value is the fixed number 10, whatever keys the records hold.
    text += "E\r\nSET GENERATOR GEN_SCHEDULE_MASTER_ID TO 10\r\n";
    // Truncate drops what an earlier sample left at the same path, so a shorter text has no old
    // tail.
    QFile file(path);
    // A write that takes fewer bytes than the text has is treated like a file that would not open:
    // the caller gets an exception rather than a partial sample.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("sample schedule not written: " + path.toStdString());
}

} // namespace

// Adds to the caller's hash and leaves its other entries alone; an entry already there under one
// of these names is replaced.
void addBookSamples(QHash<QString, LoadSample> &samples)
{
    // The list returned by books() lives only as long as this loop, while the stored writers stay
    // in the hash with copies of their own.
    for (const BookFile &book : books())
        samples.insert(book.name, bookSample(book));
    // The schedule is SQL text and not a table of fields, so it has a writer of its own and
    // bypasses BookFile.
    samples.insert(QStringLiteral("SCHEDULE"), LoadSample{writeSchedule, {}});
}

} // namespace core::testing
