/*
 * Splits script text into statements without any database and checks their text, kind, number and
 * starting line. Terminators count only outside quotes and comments, and SET TERM changes which
 * one is in force. Text that cannot be split throws an Error of kind File, so the caller gets no
 * partial list.
 */
#include "platform/db/ScriptRunner.h"

#include <gtest/gtest.h>

using namespace platform::db;
using Kind = ScriptStatement::Kind;

TEST(SplitScript, FollowsSetTermAndSkipsTerminatorsInTextAndComments)
{
    const QString script = QStringLiteral(
        "SET SQL DIALECT 3;\n"
        "/* header; with ; */\n"
        "-- a comment;\n"
        "INSERT INTO T VALUES ('a;b', \"Q;\");\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS\n"
        "BEGIN\n"
        "  X = 'end^'; -- ^ here\n"
        "END^\n"
        "set term ;^\n"
        "COMMIT WORK;\n"
        "SET GENERATOR G TO 5;\n"
        "DELETE FROM T");
    const QVector<ScriptStatement> s = splitScript(script);
    // Fatal, since the checks below index up to s[7].
    ASSERT_EQ(s.size(), 8);
    EXPECT_EQ(s[0].kind, Kind::Ignored);
    EXPECT_EQ(s[1].text, QStringLiteral("INSERT INTO T VALUES ('a;b', \"Q;\")"));
    EXPECT_EQ(s[1].line, 4);
    EXPECT_FALSE(s[1].isDdl);
    EXPECT_EQ(s[2].kind, Kind::Ignored);  // SET TERM ^
    EXPECT_EQ(s[3].firstLine(), QStringLiteral("CREATE PROCEDURE P AS"));
    EXPECT_TRUE(s[3].text.endsWith(QStringLiteral("END")));
    EXPECT_TRUE(s[3].text.contains(QStringLiteral("'end^'; -- ^ here")));
    EXPECT_EQ(s[3].line, 6);
    // Numbers start at 1 and include ignored statements: the dialect line, the INSERT and SET TERM
    // come before this one.
    EXPECT_EQ(s[3].number, 4);
    EXPECT_TRUE(s[3].isDdl);
    EXPECT_EQ(s[4].kind, Kind::Ignored);  // set term ;
    EXPECT_EQ(s[5].kind, Kind::Commit);
    // SET GENERATOR reaches the database; the last statement needs no terminator.
    EXPECT_EQ(s[6].kind, Kind::Sql);
    EXPECT_TRUE(s[6].isDdl);
    EXPECT_EQ(s[7].text, QStringLiteral("DELETE FROM T"));
}

// Damaged scripts are refused with the line where the fault starts; none
// runs in part.
TEST(SplitScript, RefusesOpenQuotesCommentsAndHugeTerminators)
{
    const struct { QString script; const char *fault; int line; } cases[] = {
        {QStringLiteral("INSERT INTO T VALUES (1);\nINSERT INTO T VALUES ('open);\nDELETE FROM T;"),
         "кавычка не закрыта", 2},
        {QStringLiteral("SELECT \"X FROM T;"), "двойная кавычка не закрыта", 1},
        // An open comment once swallowed the rest of the script unseen.
        {QStringLiteral("DELETE FROM T;\n\n/* the rest\nDROP TABLE T;"), "комментарий /* не закрыт", 3},
        {QStringLiteral("SET TERM ") + QString(1 << 20, QLatin1Char('^')) + QStringLiteral(" ;\nSELECT 1"),
         "SET TERM", 1},
    };
    for (const auto &c : cases) {
        try {
            splitScript(c.script);
            ADD_FAILURE() << c.fault;
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::File);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fault))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("строка %1").arg(c.line))) << e.message().toStdString();
        }
    }
    // Up to isql's limit a terminator is fine.
    const QString term(kMaxTerminatorLength, QLatin1Char('!'));
    // A terminator of exactly the permitted length still works; the two statements are SET TERM
    // itself and the SELECT that it ends.
    EXPECT_EQ(splitScript(QStringLiteral("SET TERM %1 ;\nSELECT 1 FROM X%1").arg(term)).size(), 2);
}
