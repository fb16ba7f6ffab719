// Which columns a trigger's PSQL may set: assigned or fetched into, not
// read, not named in a comment, a string or another statement's list.
#include "platform/db/dataset/TriggerTargets.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace platform::db;

namespace {

TEST(TriggerTargets, TakesAssignmentsAndFetchTargetsOnly)
{
    const struct {
        const char *source;
        QStringList set;
    } cases[] = {
        {"AS BEGIN NEW.EDITS = COALESCE(OLD.EDITS, 0) + 1; END", {"EDITS"}},
        {"AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G, 1); ELSE new.kod=1; END", {"ID", "KOD"}},
        // Read only: compared, passed on, written elsewhere.
        {"AS BEGIN IF (NEW.A = OLD.A) THEN EXCEPTION E; IF (NEW.B >= 1 AND NEW.C <> 2) THEN EXIT; "
         "INSERT INTO LOG (X, Y) VALUES (NEW.D, 'NEW.E = 1'); "
         "UPDATE T SET F = NEW.F WHERE ID = NEW.ID; END",
         {}},
        {"AS BEGIN -- NEW.A = 1;\n /* NEW.B = 2; */ END", {}},
        {"AS BEGIN SELECT MAX(N) FROM T WHERE P = NEW.P INTO :NEW.N, NEW.\"Low\"; "
         "EXECUTE PROCEDURE P(NEW.Q) RETURNING_VALUES NEW.R; "
         "FOR SELECT A FROM T INTO :V DO NEW.S = :V; END",
         {"N", "Low", "R", "S"}},
        {"AS BEGIN IF (1 = 1) THEN BEGIN V = 1; END NEW.T = 2; END", {"T"}},
    };
    for (const auto &c : cases) {
        const TriggerTargets t = columnsSetBy(QString::fromLatin1(c.source));
        EXPECT_FALSE(t.any) << c.source;
        EXPECT_EQ(t.columns, QSet<QString>(c.set.begin(), c.set.end())) << c.source;
    }
    // Stored without its source: anything.
    EXPECT_TRUE(columnsSetBy(QString()).any);
}

} // namespace
