// The data module on fresh databases (connections only: the immunisation
// windows need the main connection and nothing else of it), with the rows
// the immunisation tests share.
#pragma once

#include "core/testing/DatamodTest.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QDate>

using platform::ui::testkit::whenModal;

// Brings the data module up on its connections, empties the message log and then lets each test
// insert its own rows. The row helpers set just the columns shown and insert at once, with no
// builder left to finish. Checks read results back as text through column().
class ImunDbTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it is tested here before
        // going on.
        if (HasFatalFailure())
            return;
        startOnConnections();
        messages.clear();
    }

    void patient(int idp)
    {
        row(QStringLiteral("PATIENT")).set("IDP", idp).set("LAST_NAME", "Иванов")
            .set("BIRTHDAY", QDate(2020, 1, 10)).insert();
    }
    void kind(int idv, const QString &name)
    {
        row(QStringLiteral("IMUN_VID")).set("IDV", idv).set("NAME_VID", name).insert();
    }
    void complex(int idi, const QString &name)
    {
        row(QStringLiteral("IMUN")).set("IDI", idi).set("NAME_IMUN", name).insert();
    }
    void step(int ids, int idi, int idv)
    {
        row(QStringLiteral("IMUN_SHEM")).set("IDS", ids).set("IDI", idi).set("ID_VID", idv).insert();
    }
    void infection(int id, int kod, const QString &name)
    {
        row(QStringLiteral("IMUN_INFECTION")).set("ID_INF", id).set("KOD", kod).set("NAME_INF", name).insert();
    }
    QStringList column(const QString &sql)
    {
        QStringList out;
        // A NULL comes out as empty text, and the rows keep the query's order.
        for (const auto &r : db().query(sql).rows)
            out << r.value(0).toString();
        return out;
    }
};
