/*
 * Loads fluorography dates from a text file into the patients' rows, one line at a time.
 * `FluoFile` hands over decoded lines of bounded length, `SplitFluoLine` takes them apart, and
 * `ImportFluorography` finds the patient, compares the dates and writes the later one. Each write
 * stands by itself, so a stop halfway keeps what earlier lines stored. Since `next` returns false
 * both at the end and on a failure, `error()` has to be looked at after the loop.
 */
#include "patients/FluoImport.h"

#include "platform/db/RowWrite.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/text/CodePage.h"

#include <QGuiApplication>

namespace patients {

namespace {

// Only the columns are upper-cased, not the parameters, so the file's names match only when
// written in capitals. `coalesce` is needed because a comparison with a null patronymic is never
// true.
const QString kSelect = QStringLiteral(
    "SELECT IDP, DATE_FLUO FROM PATIENT where upper(LAST_NAME)=:PLAST and upper(FIRST_NAME)=:PFIRST"
    " and upper(coalesce(MIDDLE_NAME, ''))=:PMIDDLE and BIRTHDAY>=:PFROM and BIRTHDAY<=:PTO");

// Captioned with the application's title, without an icon.
platform::ui::Message plainBox(const QString &text)
{
    return platform::ui::Message{QGuiApplication::applicationDisplayName(), text};
}

// The text before the first blank, and the rest after it.
std::pair<QString, QString> splitAtBlank(const QString &text)
{
    // Only the first blank divides: "A B C D" gives "A" and "B C D", and the second call gives "B"
    // and "C D", so a patronymic of several words stays whole.
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {text, QString()};
    return {text.left(blank), text.mid(blank + 1)};
}

} // namespace

std::optional<FluoLine> SplitFluoLine(const QString &line)
{
    const int first = line.indexOf(QLatin1Char(','));
    // Without a first comma the second is not searched for. Text after a third comma stays in the
    // date, which then fails `FluoDate` and stops the import.
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char(','), first + 1);
    if (second < 0)
        return std::nullopt;
    FluoLine out;
    const auto [last, rest] = splitAtBlank(line.left(first));
    const auto [name, middle] = splitAtBlank(rest);
    out.last = last;
    out.first = name;
    out.middle = middle;
    out.year = line.mid(first + 1, second - first - 1).trimmed();
    out.date = line.mid(second + 1).trimmed();
    return out;
}

std::optional<int> FluoBirthYear(const QString &text)
{
    bool ok = false;
    const int year = text.toInt(&ok);
    // The range keeps the first and last day of the year valid dates for the search; QDate has no
    // year 0.
    if (!ok || year < 1 || year > 9999)
        return std::nullopt;
    return year;
}

std::optional<QDate> FluoDate(const QString &text)
{
    // One or two digits for the day and the month, four for the year.
    const QDate date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    // A day that does not exist, such as 31.02.2024, is refused and not moved into March.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

FluoFile::FluoFile(const QString &path) : m_file(path) {}

bool FluoFile::open()
{
    if (m_file.open(QIODevice::ReadOnly))
        return true;
    m_error = QStringLiteral("Не удалось открыть файл флюорографии %1: %2").arg(m_file.fileName(), m_file.errorString());
    return false;
}

bool FluoFile::next(QString &line)
{
    // An error is final: once it is set, every later call returns false and the first message is
    // kept.
    if (!m_error.isEmpty() || !m_file.isOpen() || m_file.atEnd())
        return false;
    // One byte over the limit is asked for, so that 4096 bytes plus a line feed still pass, while
    // 4097 bytes without one show that the line goes on.
    QByteArray bytes = m_file.readLine(kMaxLineBytes + 1);
    ++m_line;
    // A blank line still brings its line break, so no bytes before the end of the file means a
    // failed read.
    if (bytes.isEmpty() && !m_file.atEnd()) {
        m_error = QStringLiteral("Ошибка чтения файла флюорографии в строке %1: %2").arg(m_line).arg(m_file.errorString());
        return false;
    }
    if (bytes.size() > kMaxLineBytes && !bytes.endsWith('\n')) {
        m_error = QStringLiteral("Строка %1 файла флюорографии длиннее %2 байт: файл не похож на файл флюорографии.")
                      .arg(m_line)
                      .arg(kMaxLineBytes);
        return false;
    }
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    line = platform::text::fromCp1251(bytes);
    return true;
}

FluoImport ImportFluorography(platform::db::Connection &connection, platform::db::ClientDataSet &select,
                              const QString &path, const platform::ui::ShowBox &tell)
{
    FluoFile file(path);
    if (!file.open())
        return {false, platform::ui::errorBox(file.error())};
    const auto stop = [&](const QString &what, const QString &text) {
        return FluoImport{false, platform::ui::errorBox(QStringLiteral("Строка %1: \"%2\" %3. Импорт остановлен.")
                                                            .arg(file.lineNumber())
                                                            .arg(text, what))};
    };
    select.Close();
    select.SetConnection(&connection);
    select.SetCommandText(kSelect);
    QString text;
    while (file.next(text)) {
        const std::optional<FluoLine> line = SplitFluoLine(text);
        if (!line)
            continue;
        const std::optional<int> year = FluoBirthYear(line->year);
        if (!year)
            return stop(QStringLiteral("не является годом рождения"), line->year);
        // Closed on each round, so that the new parameters take effect at the next opening.
        select.Close();
        auto &p = select.Params();
        p.ParamByName(QStringLiteral("PLAST")).SetAsString(line->last);
        p.ParamByName(QStringLiteral("PFIRST")).SetAsString(line->first);
        p.ParamByName(QStringLiteral("PMIDDLE")).SetAsString(line->middle);
        // The file gives only the year, so 1950 is searched from 01.01.1950 to 31.12.1950, both
        // days included.
        p.ParamByName(QStringLiteral("PFROM")).SetAsDate(QDate(*year, 1, 1));
        p.ParamByName(QStringLiteral("PTO")).SetAsDate(QDate(*year, 12, 31));
        select.Open();
        if (select.IsEmpty()) {
            tell(plainBox(QStringLiteral("Пациент ") + line->last + QLatin1Char(' ') + line->first
                          + QLatin1Char(' ') + line->middle + QStringLiteral(" в БД не найден!")));
            continue;
        }
        // When several patients match, only the first row is updated. The date is tested after the
        // search, so a bad date on an unknown patient's line does not stop the import.
        select.First();
        const std::optional<QDate> date = FluoDate(line->date);
        if (!date)
            return stop(QStringLiteral("не является датой"), line->date);
        const QDate stored = select.FieldByName(QStringLiteral("DATE_FLUO")).AsDate();
        // An equal date is skipped too, which spares a write when the same file is loaded again.
        if (stored.isValid() && *date <= stored)
            continue;
        const int idp = select.FieldByName(QStringLiteral("IDP")).AsInteger();
        const platform::db::ApplyResult written = platform::db::tryGuardedWrite(
            connection, QStringLiteral("Ошибка при записи даты флюорографии"), [&] {
                // The file's later date replaces an older one only: held at the
                // write, so a later date stored meanwhile stays.
                platform::db::writeDerived(connection, QStringLiteral("PATIENT"), QStringLiteral("DATE_FLUO = ?"),
                                           QStringLiteral("IDP = ? AND (DATE_FLUO IS NULL OR DATE_FLUO < ?)"),
                                           {*date, idp, *date}, "the fluorography file's later dates loaded");
            });
        // A failed write ends the import here, and the remaining lines are not tried.
        if (!written.written)
            return {false, platform::ui::errorBox(written.error)};
    }
    select.Close();
    if (!file.error().isEmpty())
        return {false, platform::ui::errorBox(file.error())};
    return {true, plainBox(QStringLiteral("Файл флюорографии обработан. Обновите список пациентов"))};
}

} // namespace patients
