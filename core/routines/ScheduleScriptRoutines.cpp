/*
 * Writes the whole schedule to a text script and restores it from one, treating the file as data
 * and not as SQL to run. On a restore, lines go through the reader and the parser into a checker
 * that follows the order elements, "A", slots, "E", generator and collects refusals; its store
 * step then deletes the old rows and inserts the collected ones in the same transaction. The line
 * prefixes, converters and prepared inserts must agree on column order. A second group of methods
 * switches the schedule's triggers, which needs a connection with no transaction open.
 */
#include "core/routines/ScheduleScriptRoutines.h"
#include "platform/db/RowWrite.h"

#include "core/ExceptionText.h"
#include "core/ProgramFolder.h"
#include "core/qelCommon.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/LoadRoutine.h"
#include "core/routines/RightCheck.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Params.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePage.h"
#include "platform/text/WholeFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QTime>
#include <QVector>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::Params;

namespace {

// The prefixes only recognise a line: the comparison is exact, down to case and spaces, so a
// change in the export's wording makes its lines refused here. What runs is the matching insert
// with placeholders below.
const QString kMasterPrefix =
    QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) VALUES (");
const QString kDetailPrefix = QStringLiteral(
    "INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT,WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, ID_PATIENT, ID_USER, "
    "BLOCKED, INTERNET) VALUES (");
const QString kGeneratorPrefix = QStringLiteral("SET GENERATOR GEN_SCHEDULE_MASTER_ID TO ");

// The columns stand in the order of the recognised prefix, because the values read from the line
// are bound by position.
const QString kMasterInsert = QStringLiteral(
    "INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) VALUES (?, ?, ?, ?)");
const QString kDetailInsert = QStringLiteral(
    "INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT, WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, ID_PATIENT, ID_USER, "
    "BLOCKED, INTERNET) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// Compared as text with RDB$TRIGGER_NAME, where Firebird keeps unquoted names in upper case, so
// these literals must be upper case too.
const QString kScheduleTriggerList =
    QStringLiteral("'SCHEDULE_DETAIL_BD', 'SCHEDULE_DETAIL_BI', 'SCHEDULE_DETAIL_BU', 'SCHEDULE_MASTER_BD', "
                   "'SCHEDULE_MASTER_BI', 'SCHEDULE_MASTER_BU'");
// Must equal the number of names in the list above: the restore compares it with a COUNT(*) over
// that list and refuses on a difference.
constexpr int kScheduleTriggerCount = 6;
// How much of a skipped line the message shows.
constexpr int kShownLine = 100;

// A line of the file is at most 250 characters; anything far longer is
// read in pieces and skipped, so a hostile file costs no memory.
constexpr qint64 kLinePiece = 4096;

// One value of a VALUES list before its column's form is known. The quoted mark keeps the text
// 'null' apart from a bare null, and lets dates and times insist on quotes while integers refuse
// them.
struct Token
{
    QString text;
    bool quoted = false;
    bool null = false;
};

// Checks the form only. Nineteen digits can still exceed 64 bits, so the range is left to the
// conversion that follows.
bool isWholeNumber(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,19}$"));
    return re.match(s).hasMatch();
}

// The values of "v1,v2,…)" as the export writes them: whole numbers, bare
// flags (digits), null, and quoted literals with no quote inside.
std::optional<QVector<Token>> valueList(const QString &rest)
{
    // The parenthesis must be the very last character, so a line with a semicolon or anything else
    // after it is refused.
    if (!rest.endsWith(QLatin1Char(')')))
        return std::nullopt;
    const QString list = rest.left(rest.size() - 1);
    QVector<Token> out;
    int i = 0;
    for (;;) {
        Token t;
        // A comma inside quotes stays part of the value, because the scan jumps to the closing
        // quote. For 12,null,'a,b' the tokens are 12, null and the quoted text a,b.
        if (i < list.size() && list.at(i) == QLatin1Char('\'')) {
            const int end = list.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                return std::nullopt;
            t.text = list.mid(i + 1, end - i - 1);
            t.quoted = true;
            i = end + 1;
        } else {
            const int start = i;
            while (i < list.size() && list.at(i) != QLatin1Char(','))
                ++i;
            // An empty stretch between commas is neither null nor a number, so "1,,2" and an empty
            // list are both refused.
            t.text = list.mid(start, i - start);
            if (t.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                t.null = true;
            else if (!isWholeNumber(t.text))
                return std::nullopt;
        }
        out << t;
        // The end is tested before the comma is consumed, so a trailing comma as in "1," starts
        // another round, which finds an empty value and refuses the list.
        if (i == list.size())
            break;
        // Only a comma may follow a value. This also refuses a doubled quote: in 'a''b' the first
        // literal ends after a and the next character is a quote.
        if (list.at(i) != QLatin1Char(','))
            return std::nullopt;
        ++i;
    }
    return out;
}

// The converters have two kinds of nothing: an empty optional refuses the line, while an optional
// holding an empty QVariant is an accepted SQL NULL.
std::optional<QVariant> integerValue(const Token &t)
{
    if (t.null)
        return QVariant();
    if (t.quoted)
        return std::nullopt;
    bool ok = false;
    // The column's range is that of a 32-bit int: 2147483647 passes, 2147483648 is refused instead
    // of wrapping.
    const int v = t.text.toInt(&ok);
    return ok ? std::optional<QVariant>(v) : std::nullopt;
}

// Takes quoted and bare values alike and passes them on as text; only null is refused, so a flag
// column cannot be restored as NULL.
std::optional<QVariant> flagValue(const Token &t)
{
    if (t.null)
        return std::nullopt;
    return QVariant(t.text);
}

std::optional<QVariant> dateValue(const Token &t)
{
    // A null token is never quoted, so this test refuses it as well: a slot must have its date,
    // and by the same test in timeValue its start and end.
    if (!t.quoted)
        return std::nullopt;
    const QDate d = QDate::fromString(t.text, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QVariant>(d) : std::nullopt;
}

// Firebird's text form of a time: "10:30:00.0000".
std::optional<QVariant> timeValue(const Token &t)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,4}))?$"));
    if (!t.quoted)
        return std::nullopt;
    const QRegularExpressionMatch m = re.match(t.text);
    if (!m.hasMatch())
        return std::nullopt;
    // Pads and cuts the fraction to the milliseconds QTime holds: "5" becomes "5000" and then 500,
    // "1234" becomes "1234000" and then 123, and a missing fraction gives 000. A fourth digit is
    // dropped.
    const QString fraction = (m.captured(4) + QStringLiteral("000")).left(3);
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), fraction.toInt());
    // The pattern checks only the digits' layout; 24:00:00 or 10:75:00 matches it and is refused
    // here by QTime.
    return time.isValid() ? std::optional<QVariant>(time) : std::nullopt;
}

using Converter = std::optional<QVariant> (*)(const Token &);

// The statement's values when every value has its column's form.
std::optional<QVariantList> bound(const QString &rest, std::initializer_list<Converter> columns)
{
    const auto tokens = valueList(rest);
    // The count is compared before the loop, which indexes the tokens by the converter's position
    // and relies on both lists being equally long.
    if (!tokens || tokens->size() != int(columns.size()))
        return std::nullopt;
    QVariantList values;
    int i = 0;
    for (Converter convert : columns) {
        const auto v = convert(tokens->at(i++));
        if (!v)
            return std::nullopt;
        values << *v;
    }
    return values;
}

const QString kNotRestored = QStringLiteral("Расписание не восстановлено");

// A line read and checked, to be inserted once the whole file passed.
struct ReadLine
{
    // Chooses between the two prepared inserts when the line is stored.
    bool element = false; // else a slot
    QVariantList values;
    // The line's number and shortened text, kept so that an insert the database refuses later can
    // still be reported by its place in the file.
    QString shown;
};

Error readError(const QIODevice &device)
{
    return Error(ErrorKind::File, QStringLiteral("Ошибка чтения файла расписания: ") + device.errorString());
}

} // namespace

QString ScheduleScriptRoutines::ScriptPath()
{
    return QDir(ProgramFolder()).filePath(QStringLiteral("FILIAL/raspis.txt"));
}

QStringList ScheduleScriptRoutines::TriggerStatements(bool active)
{
    const QString state = active ? QStringLiteral("active") : QStringLiteral("inactive");
    QStringList out;
    // The mixed case is harmless: the names go into the statement unquoted, and Firebird folds
    // them to upper case.
    for (const char *trigger : {"SCHEDULE_DETAIL_BD", "SCHEDULE_DETAIL_BI", "SCHEDULE_DETAIL_BU", "schedule_master_bd",
                                "schedule_master_bi", "schedule_master_bu"})
        out << QStringLiteral("alter Trigger %1 %2").arg(QString::fromLatin1(trigger), state);
    return out;
}

void ScheduleScriptRoutines::ExecuteStatementList(const QStringList &statements)
{
    // Each switch must be committed on its own to take effect: never inside
    // someone else's open transaction.
    if (m_c.inTransaction())
        throw Error(ErrorKind::Database, platform::db::OwnTransaction::busyText());
    // Stops at the first statement that throws; those before it stay done, as no transaction spans
    // the list.
    for (const QString &statement : statements)
        m_c.execute(statement);
}

void ScheduleScriptRoutines::ActivateScheduleTriggers()
{
    // Every trigger is tried, so that one refusal leaves no other off.
    std::exception_ptr first;
    // Passes the statements one at a time, since ExecuteStatementList would stop at the first
    // failure if given all six. Only the first exception is kept, and it is rethrown after the
    // last attempt.
    for (const QString &statement : TriggerStatements(true)) {
        try {
            ExecuteStatementList({statement});
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void ScheduleScriptRoutines::ExportScheduleScript()
{
    // The rows are fetched before the folder or file is touched, so a failing query leaves an
    // earlier export as it was.
    const platform::db::QueryResult r = m_c.query(QStringLiteral("select * from GET_SCHEDULE_SCRIPT"));
    // The folder made when missing, owner-only as the file: both hold what
    // names the booked patients.
    if (QString why; !platform::text::MakeOwnerOnlyFolder(QFileInfo(ScriptPath()).absolutePath(), &why))
        throw Error(ErrorKind::File, why);
    // Whole and owner-only: the schedule names the booked patients.
    platform::text::WholeFile whole(ScriptPath());
    QFile &f = whole.file();
    if (!whole.open())
        throw Error(ErrorKind::File, whole.error());
    for (const platform::db::Row &row : r.rows) {
        // Only the first column is written; a NULL there becomes an empty line, which the restore
        // skips.
        const QVariant v = row.isEmpty() ? QVariant() : row.at(0);
        QByteArray line = platform::text::toCp1251Lossy(v.isNull() ? QString() : v.toString());
        line += "\r\n";
        if (f.write(line) != line.size())
            throw Error(ErrorKind::File, QStringLiteral("Ошибка записи файла ") + ScriptPath() + QStringLiteral(": ")
                                             + f.errorString());
        platform::db::LongWrite::repaint();
    }
    if (!whole.commit())
        throw Error(ErrorKind::File, whole.error());
}

// Callers loop while the device is not at its end. A result is empty for a blank line too, so
// tooLong must be looked at before the text is taken as blank.
QString ScheduleScriptRoutines::ReadScriptLine(QIODevice &device, bool &tooLong)
{
    QByteArray raw = device.readLine(kLinePiece);
    // At the end of the device an empty read is normal; with data still left it means the read
    // failed.
    if (raw.isEmpty() && !device.atEnd())
        throw readError(device);
    tooLong = false;
    // A last line without a line end is not too long, because the device is then at its end. A
    // line of 10000 bytes is read as 4096, 4096 and 1808, each piece replacing the one before, and
    // the next call starts at the following line.
    while (!raw.endsWith('\n') && !device.atEnd()) {
        tooLong = true;
        raw = device.readLine(kLinePiece);
        if (raw.isEmpty() && !device.atEnd())
            throw readError(device);
    }
    return tooLong ? QString() : platform::text::fromCp1251(raw).trimmed();
}

// Turns one trimmed line into a kind and its values without looking at its place in the file; the
// order of lines is ScheduleFile's concern.
ScheduleScriptLine ScheduleScriptRoutines::ParseScriptLine(const QString &line)
{
    using Kind = ScheduleScriptLine::Kind;
    ScheduleScriptLine out;
    std::optional<QVariantList> values;
    if (line == QLatin1String("A") || line == QLatin1String("E")) {
        out.kind = Kind::Marker;
    } else if (line.startsWith(kMasterPrefix)) {
        values = bound(line.mid(kMasterPrefix.size()), {integerValue, integerValue, flagValue, flagValue});
        out.kind = Kind::Element;
    } else if (line.startsWith(kDetailPrefix)) {
        values = bound(line.mid(kDetailPrefix.size()), {integerValue, dateValue, timeValue, timeValue, flagValue,
                                                         flagValue, integerValue, integerValue, flagValue, flagValue});
        out.kind = Kind::Slot;
    } else if (line.startsWith(kGeneratorPrefix)) {
        const QString value = line.mid(kGeneratorPrefix.size());
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        // Both tests are needed: toLongLong alone also takes forms such as "+5", and the digit
        // check alone lets through numbers beyond 64 bits.
        if (ok && isWholeNumber(value))
            values = QVariantList{v};
        out.kind = Kind::Generator;
    }
    if (out.kind != Kind::Marker) {
        // Reached by an unknown line and by a known one with a refused value. The kind set above
        // is dropped with it, so the caller sees a plain Skipped.
        if (!values)
            return {};
        out.values = *values;
    }
    return out;
}

QStringList ScheduleScriptRoutines::TurnOnLeftOffTriggers()
{
    QStringList off;
    // The names are trimmed because the system table pads them with blanks.
    for (const platform::db::Row &row :
         m_c.query(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_INACTIVE = 1 "
                                  "AND RDB$TRIGGER_NAME IN (%1) ORDER BY 1")
                       .arg(kScheduleTriggerList))
             .rows)
        off << row.value(0).toString();
    // One trigger found off is enough to activate all six; the returned list still names only
    // those that were off.
    if (!off.isEmpty())
        ActivateScheduleTriggers();
    return off;
}

bool ScheduleScriptRoutines::MayReplaceSchedule()
{
    return CurrentUser.DB_UPDATE || CurrentUser.UserType == 0;
}

namespace {

// What the restore's caller hands the load: its step after every line.
struct ScheduleRun
{
    // Travels inside the load context's untyped extra field, from which ScheduleFile takes it back
    // by this exact type.
    std::function<void()> step;
};

// The whole file is read and checked before the schedule is touched: it
// must run from its elements through "A", its slots and "E" to the
// generator line, every element and slot with its key, none twice.
class ScheduleFile : public LoadFile
{
public:
    // Reads the file as a small state machine: the current part decides which kinds of line are in
    // place. Bad lines are collected as refusals and reading goes on, so one run can report
    // several; a read error ends the loop.
    ScheduleFile(const QString &path, const LoadContext &context)
    {
        refusals = LoadRefusals(LoadRefusals::Unit::Lines);
        // The pointer form of any_cast gives null when the context carries something else or
        // nothing, so the load also works without a step.
        if (const auto *given = std::any_cast<ScheduleRun>(&context.extra))
            m_step = given->step;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(ErrorKind::File, QStringLiteral("Не удалось открыть файл ") + f.fileName() + QStringLiteral(": ")
                                             + f.errorString());
        const auto shown = [](int number, const QString &text) {
            return QStringLiteral("строка %1: ").arg(number)
                   + (text.size() > kShownLine ? text.left(kShownLine) + QChar(0x2026) : text);
        };
        enum class Part { Elements, Slots, End, Generator };
        Part part = Part::Elements;
        int number = 0;
        while (!f.atEnd()) {
            bool tooLong = false;
            QString text;
            try {
                text = ScheduleScriptRoutines::ReadScriptLine(f, tooLong);
            } catch (const Error &e) {
                refusals.unreadable(e.message());
                break;
            }
            // Blank lines are counted too, so the number in a message is the line's number in the
            // file.
            ++number;
            // Outside the try block above, so an exception from the step leaves the constructor
            // and ends the load instead of being recorded as a read error.
            if (m_step)
                m_step();
            platform::db::LongWrite::repaint();
            // An overlong line also comes back with empty text; without the tooLong test it would
            // be skipped as blank instead of refused.
            if (!tooLong && text.isEmpty())
                continue;
            refusals.tried();
            const ScheduleScriptLine line = tooLong ? ScheduleScriptLine() : ScheduleScriptRoutines::ParseScriptLine(text);
            const QString where = tooLong ? QStringLiteral("строка %1: (строка слишком длинная)").arg(number)
                                          : shown(number, text);
            const auto misplaced = [&] {
                refusals.refuse(where, QStringLiteral("строка не на своём месте в выгрузке расписания"));
            };
            switch (line.kind) {
            case ScheduleScriptLine::Kind::Element:
                // The place is checked before the key, so a misplaced element does not register
                // its key and cannot make a later one look like a repeat.
                if (part != Part::Elements) {
                    misplaced();
                } else if (refusals.keyed(line.values.value(0).isNull() ? QString() : line.values.value(0).toString(),
                                          QStringLiteral("ID_ELEMENT"), where)) {
                    // Remembered for store(), which must not leave the generator below a restored
                    // key.
                    m_maxElement = std::max<qint64>(m_maxElement, line.values.value(0).toLongLong());
                    m_lines.push_back({true, line.values, where});
                }
                break;
            case ScheduleScriptLine::Kind::Slot: {
                // A slot is its element's at a day and a start.
                const QString key = line.values.value(0).isNull()
                                        ? QString()
                                        : QStringLiteral("%1 %2 %3").arg(
                                              line.values.value(0).toString(),
                                              line.values.value(1).toDate().toString(QStringLiteral("dd.MM.yyyy")),
                                              line.values.value(2).toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
                // The values 15, '2024-03-01' and '09:30:00.0000' give the key "15 01.03.2024
                // 09:30:00.000". It is built from converted values, so '9:30:00' counts as the
                // same start; the end time is not part of it.
                if (part != Part::Slots)
                    misplaced();
                else if (refusals.keyed(key, QStringLiteral("ID_ELEMENT, WORK_DATE, START_TIME"), where))
                    m_lines.push_back({false, line.values, where});
                break;
            }
            case ScheduleScriptLine::Kind::Marker:
                // The part only moves forward: a second "A", or an "E" before "A", is misplaced.
                if (text == QLatin1String("A") && part == Part::Elements)
                    part = Part::Slots;
                else if (text == QLatin1String("E") && part == Part::Slots)
                    part = Part::End;
                else
                    misplaced();
                break;
            case ScheduleScriptLine::Kind::Generator:
                if (part != Part::End) {
                    misplaced();
                } else {
                    m_generator = line.values.value(0).toLongLong();
                    // From here no kind of line is in place, so anything but blank lines after the
                    // generator is refused.
                    part = Part::Generator;
                }
                break;
            case ScheduleScriptLine::Kind::Skipped:
                refusals.refuse(where, QStringLiteral("строка не из тех, что пишет выгрузка расписания"));
                break;
            }
        }
        // Reaching the end does not by itself tell a finished read from a failed one, so the
        // file's error state is asked as well.
        if (f.error() != QFileDevice::NoError)
            refusals.unreadable(f.errorString());
        // Names the first thing missing: a file that stops among its slots is reported for "E" and
        // not for the generator line as well. An empty file ends here in the elements part.
        if (part == Part::Elements)
            refusals.cutShort(QStringLiteral("нет строки \"A\" после элементов расписания"));
        else if (part == Part::Slots)
            refusals.cutShort(QStringLiteral("нет строки конца выгрузки \"E\""));
        else if (part == Part::End)
            refusals.cutShort(QStringLiteral("нет строки генератора после \"E\""));
        // Markers and the generator line alone are what the export of an
        // empty schedule writes, and must not empty the schedule there is.
        if (!refusals.keepOld() && m_lines.isEmpty())
            refusals = LoadRefusals(LoadRefusals::Unit::Lines);
    }

    void store(platform::db::Connection &c) override
    {
        // Asked again although ImportScheduleScript has asked already, so the right holds for
        // whatever runs the registered load.
        if (!ScheduleScriptRoutines::MayReplaceSchedule())
            throw Error(ErrorKind::Database, routines::NoRightText());
        // The schedule's triggers let this transaction's rows through as
        // the file has them, once it has written its row of the restore
        // log (which stays as the restore's trace); every other one keeps
        // their rules.
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME IN (%1) AND "
                                    "RDB$TRIGGER_SOURCE CONTAINING 'SCHEDULE_RESTORE_LOG'")
                         .arg(kScheduleTriggerList))
                .toInt()
            != kScheduleTriggerCount)
            throw Error(ErrorKind::Database,
                        QStringLiteral("Расписание не восстановлено: структура базы данных устарела (триггеры "
                                       "расписания). Обновите базу данных и повторите восстановление."));
        c.execute(QStringLiteral("INSERT INTO SCHEDULE_RESTORE_LOG (ID_USER) VALUES (?)"), Params{CurrentUser.ID});
        // A USER_TRANSACTION context variable lives only as long as its transaction, so the mark
        // cannot outlast the restore. RDB$DATABASE holds a single row, which makes the function
        // run once.
        c.execute(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'SCHEDULE_RESTORE', '1') FROM RDB$DATABASE"));
        // Slots go before the elements whose ID_ELEMENT they carry; the inserts below run the
        // other way round, elements first, as the file's order was checked.
        platform::db::deleteDerived(c, QStringLiteral("SCHEDULE_DETAIL"), QString(), {},
                                    "the schedule the checked file restores");
        platform::db::deleteDerived(c, QStringLiteral("SCHEDULE_MASTER"), QString(), {},
                                    "the schedule the checked file restores");
        for (const ReadLine &line : std::as_const(m_lines)) {
            Params p;
            for (const QVariant &v : line.values)
                p.append(v);
            // A refused row does not stop the loop, so the message can name further lines; the
            // refusals are weighed after it.
            try {
                c.execute(line.element ? kMasterInsert : kDetailInsert, p);
            } catch (const Error &e) {
                refusals.refuse(line.shown, e.message());
            }
            platform::db::LongWrite::repaint();
        }
        if (refusals.keepOld())
            return;
        // Set with the commit (SET GENERATOR is transactional): a kill
        // never leaves the restored keys above the generator, nor does a
        // file whose generator line is lower than its keys.
        c.execute(QStringLiteral("SET GENERATOR GEN_SCHEDULE_MASTER_ID TO %1").arg(std::max(m_generator, m_maxElement)));
    }

private:
    std::function<void()> m_step;
    // In file order, which the part check makes elements first and slots after them.
    QVector<ReadLine> m_lines;
    qint64 m_generator = 0;
    qint64 m_maxElement = 0;
};

// Runs at static initialisation and uses kNotRestored, which must therefore stay defined earlier
// in this source. The reference is what ImportScheduleScript hands to runLoad.
const Load &scheduleLoad = registerLoad({QStringLiteral("SCHEDULE"), QStringLiteral("raspis.txt"), kNotRestored,
                                         {QStringLiteral("SCHEDULE_MASTER"), QStringLiteral("SCHEDULE_DETAIL")}, false,
                                         QStringLiteral("ID_ELEMENT"),
                                         [](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
                                             return std::make_unique<ScheduleFile>(path, context);
                                         }});

} // namespace

bool ScheduleScriptRoutines::ImportScheduleScript(const std::function<void()> &step)
{
    // Cleared first, so that false with an empty Failure() means the file was missing, while the
    // other ways to false set a message.
    m_failure.clear();
    if (!QFile::exists(ScriptPath()))
        return false;
    if (!MayReplaceSchedule()) {
        m_failure = routines::NoRightText();
        return false;
    }
    // What the caller's step throws ends the restore with its own words,
    // not as the file's.
    std::exception_ptr stepFailure;
    LoadContext context;
    if (step)
        context.extra = ScheduleRun{[&] {
            // The real exception is kept aside and a plain runtime_error thrown in its place, just
            // to unwind the load. The references captured here stay valid because runLoad returns
            // before they go out of scope.
            try {
                step();
            } catch (...) {
                stepFailure = std::current_exception();
                throw std::runtime_error("the restore's step failed");
            }
        }};
    // One transaction for the whole file: a failure, or a kill, keeps the
    // old schedule rather than leaving it half replaced.
    const LoadOutcome outcome = runLoad(scheduleLoad, m_c, ScriptPath(), context);
    if (outcome.loaded())
        return true;
    m_failure = outcome.message;
    if (stepFailure) {
        try {
            std::rethrow_exception(stepFailure);
        } catch (const std::exception &e) {
            m_failure = ExceptionMessage(e);
        } catch (...) {
            m_failure = QStringLiteral("Ошибка восстановления расписания");
        }
    }
    return false;
}
