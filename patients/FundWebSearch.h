// The fund's web search: the query address, the HTTP request, the answer
// kept as "XMLDocFile.xml" and turned by the installation's "transxml.xtr"
// into the rows of the fund-result window's cdsXML. No widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace platform::db {
class ClientDataSet;
}

// The clinic's account at the service (Vexa.INI [Password]).
struct FundServiceAccount
{
    QString address; // ends with "/"
    QString user;    // the search runs only when set
    QString password;
};

inline const QString kFundStylesheetFile = QStringLiteral("transxml.xtr");
inline const QString kFundAnswerFile = QStringLiteral("XMLDocFile.xml");

// "Отсутствует файл "transxml.xtr""
QString FundStylesheetMissingMessage();

// A query value percent-encoded as the bytes of code page 1251, the
// program's text code page, so "&", "=", "#" or "+" in a name stay in it.
QByteArray FundQueryValue(const QString &value);

// address + "cgi/data.php?fam=…&im=…&ot=…&format=by_fio&return=xml&user=…&pass=…"
QUrl FundQueryByName(const FundServiceAccount &account, const QString &last, const QString &first,
                     const QString &middle);
// The same with "ser=…&nom=…&format=by_polis"; a series "000000" goes empty.
QUrl FundQueryByPolicy(const FundServiceAccount &account, const QString &series, const QString &number);

// Asks the service, keeps the answer as kFundAnswerFile in `folder`, turns
// it through kFundStylesheetFile of `folder` into rows and defines and fills
// `answer` with them (the fund's field names, each a text). Throws
// platform::db::Error (EInOutError) with a Russian message when the service
// cannot be reached or its answer cannot be read.
void RunFundQuery(const QUrl &url, const QString &folder, platform::db::ClientDataSet &answer,
                  int timeoutMs = 30000);
