// Text search by bisection (on the current index, or on the dataset's own
// search order of a field) finds what a scan of the rows in their current
// order finds: the first row whose text begins with / equals the searched
// one, blind to case.
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/IndexDef.h"

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

ColumnInfo col(const char *name, FieldType type, int size = 0) { return makeColumn(name, type, size); }

// The scan the search replaces.
int scanFor(const ClientDataSet &ds, const QString &field, const QString &text, bool exact)
{
    const int f = ds.FieldByName(field).Index();
    for (int row = 0; row < ds.RecordCount(); ++row) {
        const QVariant v = ds.ValueAt(row, f);
        if (v.isNull())
            continue;
        const QString s = v.toString();
        if (exact ? s.compare(text, Qt::CaseInsensitive) == 0 : s.startsWith(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

void load(ClientDataSet &ds)
{
    const QStringList stems{"Иванов", "иванова", "ИВАНЕНКО", "Ёлкин", "елкин", "Жуков", "Ivanov", "ivy", "Щукин"};
    QVector<Row> rows;
    for (int i = 0; i < 400; ++i) {
        const QString name = stems[(i * 7) % stems.size()] + (i % 3 ? QString::number(i % 13) : QString());
        const QVariant code = i % 17 == 0 ? QVariant() : QVariant(QString::number((i * 37) % 101));
        rows.push_back({i, name, code});
    }
    ds.LoadData({col("ID", FieldType::Integer), col("NAME", FieldType::String, 40),
                 col("CODE", FieldType::String, 10)},
                rows);
}

QStringList probes()
{
    return {"и", "И", "ив", "ивано", "иванов", "ИВАНОВА", "иванова1", "ё", "Ё", "е", "ел", "ж", "iv", "IVY", "щ",
            "я", "1", "10", "3", "99", "100", "x", "иванов12"};
}

} // namespace

TEST(ClientDataSetSearch, FindsWhatAScanFindsInEveryOrder)
{
    ClientDataSet ds;
    load(ds);
    ds.AddIndex(QStringLiteral("BY_NAME_CI"), QStringLiteral("NAME;ID"), IxCaseInsensitive);
    ds.AddIndex(QStringLiteral("BY_NAME"), QStringLiteral("NAME"));
    ds.AddIndex(QStringLiteral("BY_NAME_DESC"), QStringLiteral("NAME"), IxDescending);
    const struct {
        const char *index;
        const char *filter;
        bool bisectsOnIndex;
    } orders[] = {
        {"", "", false},               // arrival order: the search order serves
        {"BY_NAME_CI", "", true},      // the index leads with NAME
        {"BY_NAME", "", true},         // case counts in the index, not in the search
        {"BY_NAME_DESC", "", false},   // descending: the search order serves
        {"BY_NAME_CI", "ID > 100", true},
        {"", "ID < 300", false},
    };
    for (const auto &o : orders) {
        SCOPED_TRACE(std::string("index ") + o.index + ", filter " + o.filter);
        ds.SetIndexName(QString::fromLatin1(o.index));
        ds.SetFilter(QString::fromLatin1(o.filter));
        ds.SetFiltered(*o.filter != 0);
        int first = 0, last = 0;
        EXPECT_EQ(ds.IndexTextRange(QStringLiteral("NAME"), QStringLiteral("и"), false, &first, &last),
                  o.bisectsOnIndex);
        for (const QString &p : probes())
            for (bool exact : {false, true}) {
                SCOPED_TRACE(p.toStdString() + (exact ? " exact" : " prefix"));
                EXPECT_EQ(ds.FindTextRow(QStringLiteral("NAME"), p, exact), scanFor(ds, QStringLiteral("NAME"), p, exact));
                EXPECT_EQ(ds.FindTextRow(QStringLiteral("CODE"), p, exact), scanFor(ds, QStringLiteral("CODE"), p, exact));
            }
    }
}

TEST(ClientDataSetSearch, TheSearchOrderFollowsEditsDeletesAndAReload)
{
    ClientDataSet ds;
    load(ds);
    ASSERT_EQ(ds.FindTextRow(QStringLiteral("CODE"), QStringLiteral("100"), true),
              scanFor(ds, QStringLiteral("CODE"), QStringLiteral("100"), true));

    // A code changed, a row deleted, a row appended: the next search sees them.
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("ЖЖ7"));
    ds.Post();
    ASSERT_TRUE(ds.Locate(QStringLiteral("CODE"), QStringLiteral("100")));
    ds.Delete();
    ds.Append();
    ds.FieldByName(QStringLiteral("ID")).SetAsInteger(1000);
    ds.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("жж"));
    ds.Post();
    for (const QString &p : {QStringLiteral("жж"), QStringLiteral("ЖЖ7"), QStringLiteral("100"), QStringLiteral("10")})
        for (bool exact : {false, true})
            EXPECT_EQ(ds.FindTextRow(QStringLiteral("CODE"), p, exact), scanFor(ds, QStringLiteral("CODE"), p, exact))
                << p.toStdString();

    // While a row is being edited the search reads what the row shows.
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("правка"));
    EXPECT_EQ(ds.FindTextRow(QStringLiteral("CODE"), QStringLiteral("ПРАВ"), false), 0);
    ds.Cancel();
    EXPECT_EQ(ds.FindTextRow(QStringLiteral("CODE"), QStringLiteral("ПРАВ"), false), -1);

    // Reopened on other rows: nothing of the old search order is used.
    ds.LoadData({col("ID", FieldType::Integer), col("NAME", FieldType::String, 40), col("CODE", FieldType::String, 10)},
                {{1, QStringLiteral("А"), QStringLiteral("100")}});
    EXPECT_EQ(ds.FindTextRow(QStringLiteral("CODE"), QStringLiteral("10"), false), 0);
    EXPECT_EQ(ds.FindTextRow(QStringLiteral("CODE"), QStringLiteral("ЖЖ"), false), -1);
}
