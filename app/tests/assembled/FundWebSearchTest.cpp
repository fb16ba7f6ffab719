// The fund's web search against an HTTP server of the test's own: the query
// with the clinic's account and the typed names percent-encoded, the answer
// kept and turned into the fund window's rows by the stylesheet, and what is
// said when the stylesheet is missing, the answer is empty or the service
// cannot be reached.
#include "app/tests/assembled/MainWindowFixture.h"

#include "core/qelCommon.h"
#include "patients/FundWebSearch.h"
#include "patients/TfmFind3char.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

namespace {

using platform::db::ClientDataSet;

// Answers every GET with `body` and keeps the request targets.
class FundService : public QObject
{
public:
    // Takes connections on the test's own event loop, so a request is answered only while that
    // loop runs. Each connection is served once: its request is gathered, its target noted, the
    // answer written and the socket closed.
    FundService()
    {
        // Without a port number the system picks a free one, which address() reads back from the
        // server.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop
            // until none is left.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // The request can arrive in pieces, so each connection collects its own. The
                // lambda shares the buffer and keeps it alive as long as the socket's handler
                // exists.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    // The blank line ends the headers. A GET has no body, so the request is
                    // complete here, and nothing is sent before that.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // The first line reads "GET target HTTP/1.1", so the middle of its three parts
                    // is the path with the query, still percent-encoded.
                    targets << buffer->left(buffer->indexOf("\r\n")).split(' ').value(1);
                    // The body is looked up when the request comes in, so a test may set it at any
                    // time before the search starts.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // The socket closes only after the pending bytes have been written, so the
                    // answer is not cut off.
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }
    QTcpServer server;
    QByteArray body;
    QList<QByteArray> targets;
};

// The test's mapping: one row per <person>, its children as fields.
const QByteArray kStylesheet = R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><ROWS><xsl:for-each select="//person">
    <ROW FIRSTNAME="{fam}" NAME="{im}" SECNAME="{ot}" DATEBDAY="{dr}" SPOLICY="{s}" NPOLICY="{n}" enp="{enp}"
         PASP_SER="{ps}" PASP_NUM="{pn}"/>
  </xsl:for-each></ROWS></xsl:template>
</xsl:stylesheet>)";

// The names are windows-1251 bytes, as the XML header declares: CB C8 is "ЛИ" and DF CD is "ЯН".
// The tests thereby cover the decoding of the answer too.
const QByteArray kOnePerson = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><answer><person><fam>\xcb\xc8</fam>"
                              "<im>\xdf\xcd</im><ot/><dr>01.02.1990</dr><s/><n>2255</n><enp>7777</enp>"
                              "<ps>0101</ps><pn>123456</pn></person></answer>";

class FundWebSearchTest : public MainWindowTest
{
protected:
    TfmMain &openConnected()
    {
        // The window is opened first and the address and account are put over whatever the program
        // has set by then.
        TfmMain &w = openWindow();
        dm->FundServiceAddress = service.address();
        dm->FundServiceUser = QStringLiteral("clinic7");
        // The "&" would split the query if the password were sent as it is; encoded it travels as
        // p%26ss.
        dm->FundServicePassword = QStringLiteral("p&ss");
        w.FundServiceTimeoutMs = 5000;
        return w;
    }
    void writeStylesheet()
    {
        QFile f(QDir(home.path()).filePath(kFundStylesheetFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kStylesheet);
    }
    QString answerFile() const { return QDir(home.path()).filePath(kFundAnswerFile); }
    // setText does not emit textEdited, which Qt reserves for the user's typing, so the signal is
    // sent by hand for the handlers that wait for it. The text is appended to what the box already
    // holds.
    static void type(QLineEdit *box, const QString &text)
    {
        // (QTest types Latin letters only.)
        box->setFocus();
        box->setText(box->text() + text);
        emit box->textEdited(box->text());
    }
    QString patientText(const char *column) const
    {
        return dm->cdsPatient->FieldByName(QString::fromLatin1(column)).AsString();
    }
    FundService service;
};

TEST_F(FundWebSearchTest, NameSearchSendsTheAccountAndEncodedNamesAndShowsTheMappedRows)
{
    addPatient(1, QStringLiteral("Абрамов"));
    TfmMain &w = openConnected();
    writeStylesheet();
    service.body = kOnePerson;

    QStringList shown;
    // Set up before the search, which blocks while the fund window is open. The row is read inside
    // the handler because accepting the window closes its data set.
    whenModal<TfmFind3char>([&](TfmFind3char *fm) {
        EXPECT_EQ(fm->TfomsSearchActive, 0);
        ClientDataSet &xml = *fm->cdsXML;
        shown << xml.FieldByName(QStringLiteral("FIRSTNAME")).AsString()
              << xml.FieldByName(QStringLiteral("NAME")).AsString()
              << xml.FieldByName(QStringLiteral("PASP_NUM")).AsString();
        EXPECT_EQ(xml.RecordCount(), 1);
        fm->DBGrid1DblClick();
    });
    // Not in the local register: the fund is asked.
    type(w.ledLast, QStringLiteral("Ли&Ко=#+"));
    type(w.ledFirst, QStringLiteral("ян"));
    w.acFindOnePatientExecute();

    ASSERT_EQ(service.targets.size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const QUrl url(QString::fromLatin1(service.targets[0]));
    EXPECT_EQ(url.path(), QStringLiteral("/cgi/data.php"));
    // The query is kept encoded, so that a "%26" inside a name is not mistaken for a separator
    // when the items are split.
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    QStringList keys;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyEncoded))
        keys << key;
    EXPECT_EQ(keys, (QStringList{"fam", "im", "ot", "format", "return", "user", "pass"}))
        << "\"&\" or \"=\" in a name adds no parameter";
    // Undoes the encoding in two steps: percent signs to bytes, then the bytes read as
    // windows-1251, the code page in which the names are sent.
    const auto decoded = [&](const char *key) {
        return platform::text::fromCp1251(
            QByteArray::fromPercentEncoding(query.queryItemValue(QString::fromLatin1(key), QUrl::FullyEncoded).toLatin1()));
    };
    // Typed as "Ли&Ко=#+", the name is asked for in capitals.
    EXPECT_EQ(decoded("fam"), QStringLiteral("ЛИ&КО=#+"));
    EXPECT_EQ(decoded("im"), QStringLiteral("ЯН"));
    EXPECT_EQ(decoded("format"), QStringLiteral("by_fio"));
    EXPECT_EQ(decoded("user"), QStringLiteral("clinic7"));
    EXPECT_EQ(decoded("pass"), QStringLiteral("p&ss"));

    // The answer kept; its person shown and taken into a new card.
    QFile kept(answerFile());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file holds the service's bytes unchanged, still in windows-1251, not the rows made from
    // them.
    EXPECT_EQ(kept.readAll(), kOnePerson);
    // It names patients: its owner alone reads it.
    EXPECT_EQ(kept.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(shown, (QStringList{"ЛИ", "ЯН", "123456"}));
    EXPECT_EQ(w.PatientCardState, TfmMain::CardNew);
    EXPECT_EQ(patientText("LAST_NAME"), QStringLiteral("ЛИ"));
    EXPECT_EQ(patientText("ENP"), QStringLiteral("7777"));
    EXPECT_FALSE(w.FundSearchOnly);
    dm->cdsPatient->Cancel();
}

TEST_F(FundWebSearchTest, WhatIsSaidWithoutStylesheetWithAnEmptyAnswerAndWithoutService)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"));
    TfmMain &w = openConnected();

    // No stylesheet: said, and nothing asked.
    w.acTFOMSExecute();
    // The stylesheet is looked for before the request goes out, which the empty list of targets
    // confirms.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Отсутствует файл \"transxml.xtr\"")});
    EXPECT_TRUE(service.targets.isEmpty());

    // An empty answer, by policy from the panel's "ТФОМС".
    writeStylesheet();
    service.body = "<answer/>";
    messages.clear();
    type(w.ledSeriaPolice, QStringLiteral("AB"));
    type(w.ledNumberPolice, QStringLiteral("55"));
    // Refreshes the state of the commands after the boxes were filled, before the button is
    // clicked.
    w.aclPatientsUpdate();
    w.bTfoms->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В базе данных ТФОМС пациент не найден")});
    ASSERT_EQ(service.targets.size(), 1);
    EXPECT_TRUE(service.targets[0].contains("ser=AB&nom=55&format=by_polis&return=xml&user=clinic7&pass=p%26ss"))
        << service.targets[0].toStdString();

    // A service that cannot be reached, for the current patient.
    service.server.close();
    messages.clear();
    w.acTFOMSExecute();
    ASSERT_EQ(messages.texts().size(), 1);
    // Only the start of the message is compared, as the details after it are not fixed by the
    // test.
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Не удалось отправить запрос в ТФОМС\r\rEInOutError\r")))
        << messages.texts()[0].toStdString();
    // The flag must be cleared after a failed request too, and the patient must not be left in an
    // edit.
    EXPECT_FALSE(FundSearchRunning);
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);
}

TEST_F(FundWebSearchTest, CurrentPatientSearchUpdatesHisRow)
{
    addPatient(1, QStringLiteral("Ли"), QStringLiteral("Ян"));
    TfmMain &w = openConnected();
    writeStylesheet();
    service.body = kOnePerson;
    bool running = false;
    whenModal<TfmFind3char>([&](TfmFind3char *fm) {
        // Both values are taken while the window is open, because the flag is down again once the
        // command returns.
        running = FundSearchRunning && fm->TfomsSearchActive == 1;
        fm->DBGrid1DblClick();
    });
    w.acTFOMSExecute();
    EXPECT_TRUE(running);
    EXPECT_FALSE(FundSearchRunning);
    ASSERT_EQ(service.targets.size(), 1);
    // "Ли" and "Ян" from the patient's row go out in capitals as windows-1251 bytes. He has no
    // patronymic, and its parameter is sent empty.
    EXPECT_TRUE(service.targets[0].contains("fam=%CB%C8&im=%DF%CD&ot=&format=by_fio")) << service.targets[0].toStdString();
    // The same answer that makes a new card in the name search here edits the current patient: the
    // key stays 1 and the insurance number is filled in.
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
    EXPECT_EQ(patientText("IDP"), QStringLiteral("1"));
    EXPECT_EQ(patientText("ENP"), QStringLiteral("7777"));
    dm->cdsPatient->Cancel();
}

} // namespace
