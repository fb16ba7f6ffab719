/*
 * Builds the fund service's query address, performs the request and turns the XML answer into rows
 * of a client data set. One of the two query builders makes a URL through the shared query helper;
 * RunFundQuery then takes that URL through reading the stylesheet, fetching, saving, transforming
 * and filling, in that order. Each step hands its result to the next as bytes or rows, and a step
 * that fails throws through fail, so the caller's data set is touched only by the last step.
 */
#include "patients/FundWebSearch.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/net/HttpGet.h"
#include "platform/text/CodePage.h"
#include "platform/text/WholeFile.h"
#include "platform/xml/XmlTransform.h"

#include <QDir>
#include <QFile>

using platform::db::ClientDataSet;
using platform::db::Error;
using platform::db::ErrorKind;

namespace {

// An answer is a person or a few: far below this.
constexpr qint64 kMaxAnswer = 16ll * 1024 * 1024;

// The fields the fund-result window reads, defined even for an empty answer.
const char *const kAnswerFields[] = {"FIRSTNAME", "NAME",      "SECNAME",  "DATEBDAY", "POL",     "NPNAME",
                                     "ADRESS_F",  "COATODIST", "NPREF",    "STRETREF", "HOUSE",   "KORPUS",
                                     "FLAT",      "SPOLICY",   "NPOLICY",  "DPOLICY",  "ENDPOLICY", "VPOLIC",
                                     "CMOCOD",    "SPOLREF",   "SWCONREF", "SNILS",    "enp",     "PASP_SER",
                                     "PASP_NUM"};

[[noreturn]] void fail(const QString &message)
{
    throw Error(ErrorKind::File, message);
}

QUrl query(const FundServiceAccount &account, const QList<std::pair<const char *, QString>> &values,
           const char *format)
{
    // The URL is put together as bytes, because the values are percent-encoded from code page 1251
    // and must not pass through Unicode text again.
    QByteArray q = account.address.trimmed().toUtf8() + "cgi/data.php?";
    bool firstValue = true;
    for (const auto &[name, value] : values) {
        if (!firstValue)
            q += '&';
        firstValue = false;
        q += name;
        // A blank value is still sent with its name, so a search by last name alone carries "im="
        // and "ot=" with nothing after them.
        q += '=';
        q += FundQueryValue(value);
    }
    q += "&format=";
    q += format;
    q += "&return=xml&user=" + FundQueryValue(account.user) + "&pass=" + FundQueryValue(account.password);
    // The bytes are taken as already encoded, so Qt does not encode them again. Strict parsing
    // makes a malformed account address give an invalid URL, which fetch refuses.
    return QUrl::fromEncoded(q, QUrl::StrictMode);
}

QByteArray fetch(const QUrl &url, int timeoutMs)
{
    // An account with a blank address yields "cgi/data.php?…", which Qt accepts as a relative URL;
    // the scheme test is what stops it.
    if (!url.isValid() || url.scheme().isEmpty())
        fail(QStringLiteral("Неверный адрес службы ТФОМС: ") + url.toString());
    const platform::net::HttpAnswer answer = platform::net::httpGet(url, timeoutMs, kMaxAnswer);
    // Tested before the general failure, so an answer flagged as both gets the message about its
    // size.
    if (answer.tooLarge)
        fail(QStringLiteral("Ответ ТФОМС слишком велик"));
    if (answer.failed)
        fail(QStringLiteral("Служба ТФОМС недоступна: ") + answer.error);
    return answer.body;
}

QByteArray readStylesheet(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Не удалось открыть файл ") + QDir::toNativeSeparators(path));
    // The size is compared before reading, so a file above the transform's limit is never loaded
    // into memory.
    if (f.size() > platform::xml::kMaxTransformInput)
        fail(QStringLiteral("Файл ") + QDir::toNativeSeparators(path) + QStringLiteral(" слишком велик"));
    return f.readAll();
}

void saveAnswer(const QString &path, const QByteArray &body)
{
    // The answer names patients: whole and owner-only.
    if (!platform::text::WriteWholeFile(path, body))
        fail(QStringLiteral("Не удалось записать файл ") + QDir::toNativeSeparators(path));
}

// Works in two passes: the first collects the field names and the longest value of each, the
// second writes the rows. The fields must be defined before CreateDataSet, so the widths have to
// be known before the first row is added.
void fill(ClientDataSet &answer, const QVector<platform::xml::XmlRow> &rows)
{
    // Field names compare blind to case; the first spelling is kept.
    QStringList names;
    // Runs parallel to names: sizes[i] is the width of the field names[i], so both lists must grow
    // together.
    QList<int> sizes;
    const auto indexOf = [&names](const QString &name) {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    for (const char *name : kAnswerFields) {
        names << QString::fromLatin1(name);
        // Width 1 is the least a field gets, so a field that is absent or blank in all rows still
        // has a usable definition.
        sizes << 1;
    }
    for (const auto &row : rows)
        for (const auto &[name, value] : row) {
            int i = indexOf(name);
            if (i < 0) {
                names << name;
                sizes << 1;
                i = names.size() - 1;
            }
            // Values of 3, 12 and 7 characters in one field leave a width of 12, so no value is
            // cut.
            sizes[i] = std::max<int>(sizes[i], value.size());
        }
    answer.Close();
    answer.ClearFieldDefs();
    // Fields are defined in the order of names, which lets the loop below use a position in names
    // as the field index.
    for (int i = 0; i < names.size(); ++i)
        answer.AddFieldDef(names[i], platform::db::FieldType::String, sizes[i]);
    answer.CreateDataSet();
    for (const auto &row : rows) {
        answer.Append();
        for (const auto &[name, value] : row)
            answer.Fields(indexOf(name)).SetAsString(value);
        answer.Post();
    }
    // Clears the change log, so the fetched rows count as loaded data and not as inserts waiting
    // to be applied.
    answer.MergeChangeLog();
    answer.First();
}

} // namespace

QString FundStylesheetMissingMessage()
{
    return QStringLiteral("Отсутствует файл \"") + kFundStylesheetFile + QLatin1Char('"');
}

QByteArray FundQueryValue(const QString &value)
{
    // The conversion comes first, so each Cyrillic letter becomes one escaped byte: "Ян" gives
    // "%DF%ED", where UTF-8 would give four. A space becomes "%20".
    return platform::text::toCp1251Lossy(value).toPercentEncoding();
}

QUrl FundQueryByName(const FundServiceAccount &account, const QString &last, const QString &first,
                     const QString &middle)
{
    return query(account, {{"fam", last}, {"im", first}, {"ot", middle}}, "by_fio");
}

QUrl FundQueryByPolicy(const FundServiceAccount &account, const QString &series, const QString &number)
{
    // Only exactly "000000" is blanked: with number 123 the query starts "ser=&nom=123".
    const QString s = series == QLatin1String("000000") ? QString() : series;
    return query(account, {{"ser", s}, {"nom", number}}, "by_polis");
}

void RunFundQuery(const QUrl &url, const QString &folder, ClientDataSet &answer, int timeoutMs)
{
    const QDir dir(folder);
    // Read before the request, so a missing stylesheet stops the search without calling the
    // service or replacing the answer kept from the last one.
    const QByteArray stylesheet = readStylesheet(dir.filePath(kFundStylesheetFile));
    const QByteArray body = fetch(url, timeoutMs);
    // Saved before the transform, so the raw answer stays on disk for inspection when it cannot be
    // turned into rows.
    saveAnswer(dir.filePath(kFundAnswerFile), body);
    QString error;
    const auto rows = platform::xml::TransformToRows(body, stylesheet, &error);
    if (!rows)
        fail(error);
    fill(answer, *rows);
}
