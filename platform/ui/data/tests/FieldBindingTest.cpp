#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace platform;
using db::ClientDataSet;
using db::ColumnInfo;
using db::FieldType;

namespace {

void load(ClientDataSet &ds)
{
    auto c = [](const char *n, FieldType t, int size = 0) { return ColumnInfo{n, {}, {}, t, size, 0, true}; };
    ds.LoadData({c("NAME", FieldType::String, 5), c("FLAG", FieldType::SmallInt), c("D", FieldType::Date),
                 c("NOTE", FieldType::Memo), c("KIND", FieldType::String, 10)},
                {{QStringLiteral("Анна"), 1, QDate(2024, 3, 5), QStringLiteral("первая"), QStringLiteral("б")},
                 {QStringLiteral("Борис"), 0, QVariant(), QVariant(), QVariant()}});
}

TEST(FieldBinding, EditsShowTheRowAndWriteTheirValueOnPost)
{
    ClientDataSet ds;
    load(ds);
    QLineEdit name;
    QCheckBox flag;
    ui::NullableDateEdit date;
    QPlainTextEdit note;
    QComboBox kind;
    kind.addItems({"а", "б", "в"});
    ui::FieldBinding::bind(&name, &ds, "NAME");
    ui::FieldBinding::bind(&flag, &ds, "FLAG");
    ui::FieldBinding::bind(&date, &ds, "D");
    ui::FieldBinding::bind(&note, &ds, "NOTE");
    ui::FieldBinding::bind(&kind, &ds, "KIND");
    EXPECT_EQ(name.text(), QStringLiteral("Анна"));
    EXPECT_EQ(name.maxLength(), 5);
    EXPECT_TRUE(flag.isChecked());
    EXPECT_EQ(date.value().toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(note.toPlainText(), QStringLiteral("первая"));
    EXPECT_EQ(kind.currentText(), QStringLiteral("б"));

    // The user's change puts the row into edit; Post writes every edit.
    name.setText("Алла");
    emit name.textEdited(name.text());
    EXPECT_EQ(ds.State(), db::DataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Анна"));  // not yet
    flag.setChecked(false);
    date.setNull();
    note.setPlainText("вторая");
    kind.setCurrentIndex(2);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Алла"));
    EXPECT_EQ(ds.FieldByName("FLAG").AsInteger(), 0);
    EXPECT_TRUE(ds.FieldByName("D").IsNull());
    EXPECT_EQ(ds.FieldByName("NOTE").AsString(), QStringLiteral("вторая"));
    EXPECT_EQ(ds.FieldByName("KIND").AsString(), QStringLiteral("в"));
    EXPECT_EQ(ds.ChangeCount(), 1);

    // Scrolling shows the next row; NULLs show empty.
    ds.Next();
    EXPECT_EQ(name.text(), QStringLiteral("Борис"));
    EXPECT_FALSE(flag.isChecked());
    EXPECT_TRUE(date.isNull());
    EXPECT_TRUE(note.toPlainText().isEmpty());

    // Cancel puts the stored value back on screen.
    name.setText("Кто");
    emit name.textEdited(name.text());
    ds.Cancel();
    EXPECT_EQ(name.text(), QStringLiteral("Борис"));
}

// What was typed waits for the post, unless the program sets the field
// after it (a pick): then the later value is shown and kept. A field set
// while the post takes the typed values keeps what was typed, whichever of
// the two fields was bound first.
TEST(FieldBinding, TheFieldSetAfterTypingWinsButNotWhileThePostTakesTheTypedValues)
{
    for (const bool nameFirst : {true, false}) {
        SCOPED_TRACE(nameFirst ? "name bound first" : "kind bound first");
        ClientDataSet ds;
        load(ds);
        QLineEdit name, kind;
        if (nameFirst)
            ui::FieldBinding::bind(&name, &ds, "NAME");
        ui::FieldBinding::bind(&kind, &ds, "KIND");
        if (!nameFirst)
            ui::FieldBinding::bind(&name, &ds, "NAME");
        name.setText("Алла");
        emit name.textEdited(name.text());
        ds.FieldByName("NAME").SetValue(QStringLiteral("Ася"));
        EXPECT_EQ(name.text(), QStringLiteral("Ася"));
        // Typed again after the pick: the typing is the later one.
        name.setText("Аля");
        emit name.textEdited(name.text());
        kind.setText("в");
        emit kind.textEdited(kind.text());
        // Another watcher sets the kind from the name as the post writes it.
        QObject::connect(&ds, &ClientDataSet::recordChanged, &ds, [&ds](db::Field *f) {
            if (f && f->FieldName() == QLatin1String("NAME"))
                ds.FieldByName("KIND").SetValue(QStringLiteral("а"));
        });
        ds.Post();
        EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Аля"));
        EXPECT_EQ(ds.FieldByName("KIND").AsString(), QStringLiteral("в"));
        EXPECT_EQ(kind.text(), QStringLiteral("в"));

        // Once posted, the watcher's write is the later action again.
        ds.Edit();
        ds.FieldByName("NAME").SetValue(QStringLiteral("Ада"));
        EXPECT_EQ(kind.text(), QStringLiteral("а"));
        ds.Post();
        EXPECT_EQ(ds.FieldByName("KIND").AsString(), QStringLiteral("а"));
    }
}

TEST(FieldBinding, WritesAtOnceWhenAsked)
{
    ClientDataSet ds;
    load(ds);
    QCheckBox flag;
    ui::FieldBinding::bind(&flag, &ds, "FLAG", 1, 0)->setWriteAtOnce(true);
    flag.setChecked(false);
    EXPECT_EQ(ds.State(), db::DataSetState::Edit);
    EXPECT_EQ(ds.FieldByName("FLAG").AsInteger(), 0);
    ds.Cancel();
    EXPECT_TRUE(flag.isChecked());
}

} // namespace

TEST(FieldBinding, AClosedWindowCatchesUpWhenShownAgain)
{
    ClientDataSet ds;
    load(ds);
    QWidget window;
    auto *name = new QLineEdit(&window);
    auto *hiddenPage = new QLineEdit(&window);
    ui::FieldBinding::bind(name, &ds, "NAME");
    ui::FieldBinding::bind(hiddenPage, &ds, "NAME");
    window.show();
    hiddenPage->hide();
    window.hide();
    ds.Next();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("Вера");
    ds.Post();
    window.show();
    EXPECT_EQ(name->text(), QStringLiteral("Вера"));
    // A field hidden on its own catches up when it is shown.
    hiddenPage->show();
    EXPECT_EQ(hiddenPage->text(), QStringLiteral("Вера"));
    // Shown, the window's fields follow every change again.
    ds.Prior();
    EXPECT_EQ(name->text(), QStringLiteral("Анна"));
}
