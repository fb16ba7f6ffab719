// Nested-set trees: inserts, moves and deletes keep the numbers 1..2n with
// proper nesting, and the list procedures give levels and parents.
#include "MainSchemaTest.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include <chrono>
#include <future>
#include <thread>

namespace {

using schema::testing::MainSchemaTest;

class Trees : public MainSchemaTest {
protected:
    struct Node {
        int left;
        int right;
    };

    // Every node by key; fails the test unless the numbers are exactly 1..2n
    // and any two nodes are nested or apart.
    QMap<int, Node> checkedTree(const QString &table, const QString &key)
    {
        QMap<int, Node> nodes;
        const auto q = db.query(QStringLiteral("SELECT %1, N_LEFT, N_RIGHT FROM %2").arg(key, table));
        QSet<int> numbers;
        for (const auto &r : q.rows) {
            const Node n{r[1].toInt(), r[2].toInt()};
            nodes.insert(r[0].toInt(), n);
            numbers << n.left << n.right;
            EXPECT_LT(n.left, n.right) << table.toStdString();
        }
        for (int i = 1; i <= 2 * nodes.size(); ++i)
            EXPECT_TRUE(numbers.contains(i)) << table.toStdString() << " misses " << i;
        EXPECT_EQ(numbers.size(), 2 * nodes.size());
        for (const Node &a : nodes)
            for (const Node &b : nodes) {
                const bool apart = a.right < b.left || b.right < a.left;
                const bool nested = (a.left <= b.left && b.right <= a.right) || (b.left <= a.left && a.right <= b.right);
                EXPECT_TRUE(apart || nested);
            }
        return nodes;
    }

    // REF_INS by key: returns the new key.
    int refIns(const QVariant &key, int parent, const QString &name, int typeIns)
    {
        const auto r = db.query(QStringLiteral("EXECUTE PROCEDURE REF_INS(?, ?, ?, ?)"),
                                {key, parent, name, typeIns});
        return r.rows.at(0).at(1).toInt();
    }
};

TEST_F(Trees, RubricInsertAsLastChildOfALeafAndDeleteOfASubtree)
{
    // The seeded root (1,2); children A and B, then A gets a child.
    auto a = db.query("EXECUTE PROCEDURE REFERENCE_INS(1, 'A', 'первая')");
    EXPECT_EQ(a.rows[0][0].toInt(), 2);
    const int keyA = a.rows[0][1].toInt();
    auto b = db.query("EXECUTE PROCEDURE REFERENCE_INS(1, 'B', NULL)");
    EXPECT_EQ(b.rows[0][0].toInt(), 4);
    const int keyB = b.rows[0][1].toInt();

    // First child of the leaf A (2,3): child (3,4), A (2,5), B moves right by 2.
    auto c = db.query("EXECUTE PROCEDURE REFERENCE_INS(2, 'A1', NULL)");
    const int keyA1 = c.rows[0][1].toInt();
    auto tree = checkedTree("REFERENCE", "ID_REF");
    EXPECT_EQ(tree[keyA1].left, 3);
    EXPECT_EQ(tree[keyA1].right, 4);
    EXPECT_EQ(tree[keyA].left, 2);
    EXPECT_EQ(tree[keyA].right, 5);
    EXPECT_EQ(tree[keyB].left, 6);
    EXPECT_EQ(tree[1].right, 8);

    auto list = db.query("SELECT F_ID_REF, F_N_LEVEL, F_DESCRIPTION FROM REFERENCE_GET");
    ASSERT_EQ(list.rows.size(), 4);
    EXPECT_EQ(list.rows[0][1].toInt(), 0);
    EXPECT_EQ(list.rows[1][0].toInt(), keyA);
    EXPECT_EQ(list.rows[1][2].toString(), QString("первая"));
    EXPECT_EQ(list.rows[2][1].toInt(), 2);
    EXPECT_EQ(list.rows[3][1].toInt(), 1);

    // A's subtree (2 nodes) goes with its indicators; the gap of 4 closes.
    db.execute("INSERT INTO INDICES (REF_ID, DISPLAY_NAME, KOD_ALT) VALUES (?, 'x', 'I10')", {keyA1});
    db.execute("EXECUTE PROCEDURE REFERENCE_DEL(2)");
    tree = checkedTree("REFERENCE", "ID_REF");
    EXPECT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[keyB].left, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM INDICES"), 0);

    EXPECT_THROW(db.execute("EXECUTE PROCEDURE REFERENCE_DEL(40)"), platform::db::Error);
}

TEST_F(Trees, ServicesInsertBeforeSiblingMoveAndDragDropDelete)
{
    // Root key 1 is seeded. X and Y are top-level; X gets two children.
    const int x = refIns({}, 1, "X", 0);
    const int y = refIns({}, 1, "Y", 0);
    const int x1 = refIns({}, x, "X1", 0);
    const int x2 = refIns({}, x, "X2", 0);
    // Before the first child of the root: the new node takes N_LEFT 2.
    const int w = refIns({}, x, "W", 1);
    auto tree = checkedTree("TREEUSL", "ID_REF");
    EXPECT_EQ(tree[w].left, 2);
    EXPECT_EQ(tree[x].left, 4);
    ASSERT_EQ(tree.size(), 6);

    db.execute("INSERT INTO INDUSL (REF_ID, DISPLAY_NAME, KOD_ALT) VALUES (?, 'услуга', 'B01.001.001')", {x2});

    // A move as the window does it: the delete trigger off, the branch
    // deleted under the special name, its nodes back under their old keys
    // (here under Y), the trigger on again. The services stay.
    db.execute("ALTER TRIGGER REF_BD0 INACTIVE BEFORE DELETE POSITION 0");
    db.execute("EXECUTE PROCEDURE REF_UPD(?, 'MUST DELETE - DRAG/DROP', 'X')", {x});
    EXPECT_EQ(checkedTree("TREEUSL", "ID_REF").size(), 3);
    refIns(x, y, "X", 0);
    refIns(x1, x, "X1", 0);
    refIns(x2, x, "X2", 0);
    db.execute("ALTER TRIGGER REF_BD0 ACTIVE BEFORE DELETE POSITION 0");
    tree = checkedTree("TREEUSL", "ID_REF");
    EXPECT_TRUE(tree[y].left < tree[x].left && tree[x].right < tree[y].right);
    EXPECT_EQ(count("SELECT COUNT(*) FROM INDUSL WHERE REF_ID = ?", {x2}), 1);

    auto list = db.query("SELECT F_ID_REF, F_N_LEVEL, F_ID_PARENT FROM REF_GET WHERE F_ID_REF = ?", {x2});
    EXPECT_EQ(list.rows[0][1].toInt(), 3);
    EXPECT_EQ(list.rows[0][2].toInt(), x);

    // With the trigger on, the special name deletes like REF_DEL, services too.
    db.execute("EXECUTE PROCEDURE REF_UPD(?, 'MUST DELETE - DRAG/DROP', 'Y')", {y});
    tree = checkedTree("TREEUSL", "ID_REF");
    EXPECT_EQ(tree.size(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM INDUSL"), 0);

    try {
        db.execute("EXECUTE PROCEDURE REF_UPD(999, 'MUST DELETE - DRAG/DROP', 'X')");
        ADD_FAILURE() << "a missing node must be refused";
    } catch (const platform::db::Error &e) {
        EXPECT_TRUE(e.message().contains(QString("Удаляемый класс не найден в БД"))) << e.what();
    }
    try {
        refIns({}, 999, "Z", 0);
        ADD_FAILURE() << "a missing parent must be refused";
    } catch (const platform::db::Error &e) {
        EXPECT_TRUE(e.message().contains(QString("Не найден \"родитель\" новой услуги"))) << e.what();
    }
}

TEST_F(Trees, ThesaurusKeepsTermValuesOnlyWhileItsTriggerIsOff)
{
    auto s = db.query("EXECUTE PROCEDURE DH_TEZAURUS_TREE_INS(NULL, 0, 'Жалобы', 1, 0, 5)");
    const int key = s.rows[0][1].toInt();
    db.query("SELECT F_ID_DH_TEZAURUS_DATA FROM DH_TEZAURUS_DATA_INS(?, 'головная боль')", {key});
    auto list = db.query("SELECT F_KOD_TEZ, F_N_LEVEL, F_ID_PARENT, F_TYPE_ELEMENT FROM DH_TEZAURUS_TREE_GET(0) "
                         "WHERE F_ID_DH_TEZAURUS_TREE = ?", {key});
    EXPECT_EQ(list.rows[0][0].toInt(), 5);
    EXPECT_EQ(list.rows[0][1].toInt(), 1);
    EXPECT_EQ(list.rows[0][2].toInt(), 0);
    EXPECT_EQ(list.rows[0][3].toInt(), 1);

    db.execute("EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL(?)", {key});
    checkedTree("DH_TEZAURUS_TREE", "ID_DH_TEZAURUS_TREE");
    EXPECT_EQ(count("SELECT COUNT(*) FROM DH_TEZAURUS_DATA"), 0);
}

TEST_F(Trees, WorkConditionsCreateTheirRootAndStayApartFromOtherTrees)
{
    auto first = db.query("SELECT F_ID_REF, F_N_LEFT, F_DISPLAY_NAME, F_N_LEVEL FROM WORK_CONDITION_GET");
    ASSERT_EQ(first.rows.size(), 1);
    EXPECT_EQ(first.rows[0][0].toInt(), 0);
    EXPECT_EQ(first.rows[0][2].toString(), QString("Work kind root"));

    const auto servicesBefore = db.query("SELECT ID_REF, N_LEFT, N_RIGHT FROM TREEUSL ORDER BY ID_REF").rows;
    db.execute("EXECUTE PROCEDURE WORK_CONDITION_INS(1, 'Шум')");
    db.execute("EXECUTE PROCEDURE WORK_CONDITION_INS(1, 'Вибрация')");
    EXPECT_EQ(checkedTree("WORK_CONDITION", "ID_REF").size(), 3);
    EXPECT_EQ(db.query("SELECT ID_REF, N_LEFT, N_RIGHT FROM TREEUSL ORDER BY ID_REF").rows, servicesBefore);
    EXPECT_EQ(db.query("SELECT * FROM WORK_CONDITION_GET").rows.size(), 3);
}


// Another desk adds a node under the first of two top nodes and commits a
// moment later; this desk adds one under the second meanwhile. Each add
// takes the tree's lock before it reads the numbers: this desk's waits and
// goes in after the other's, both nodes where they were put, the tree whole.
TEST_F(Trees, TwoDesksAddingToOneTreeAtOnceBothGoInAndKeepItWhole)
{
    const struct {
        const char *table;
        const char *key;
        const char *add; // ? the parent's key; gives the new node's place and key
    } trees[] = {
        {"TREEUSL", "ID_REF", "EXECUTE PROCEDURE REF_INS (NULL, ?, 'узел', 0)"},
        {"REFERENCE", "ID_REF", "EXECUTE PROCEDURE MKB_INS (NULL, ?, 'узел', 0)"},
        {"DH_TEZAURUS_TREE", "ID_DH_TEZAURUS_TREE", "EXECUTE PROCEDURE DH_TEZAURUS_TREE_INS (NULL, ?, 'узел', 0, 0, 1)"},
    };
    const int roots[] = {1, 1, 0};
    for (int t = 0; t < 3; ++t) {
        const auto &tree = trees[t];
        SCOPED_TRACE(tree.table);
        const auto add = [&tree](platform::db::Connection &desk, int parent) {
            return desk.query(QString::fromUtf8(tree.add), {parent}).rows.at(0).at(1).toInt();
        };
        const int first = add(db, roots[t]);
        const int second = add(db, roots[t]);

        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(database->params());
        other.startTransaction();
        const int theirs = add(other, first);
        auto committed = std::async(std::launch::async, [&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.commit();
        });
        int ours = 0;
        EXPECT_NO_THROW(ours = add(db, second));
        committed.get();
        other.disconnect();

        auto nodes = checkedTree(QString::fromLatin1(tree.table), QString::fromLatin1(tree.key));
        const auto under = [&nodes](int child, int parent) {
            return nodes[parent].left < nodes[child].left && nodes[child].right < nodes[parent].right;
        };
        EXPECT_TRUE(under(theirs, first));
        EXPECT_TRUE(ours > 0 && under(ours, second));
        EXPECT_FALSE(under(ours, first));
    }
}

} // namespace
