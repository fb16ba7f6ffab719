// The coupon's coded fields as a doctor uses them, one table for all of
// them: a code typed and left by Enter is named like one left by Tab; a
// code typed and then replaced by a pick in the same field is stored as
// picked; and after the cancel of the next visit of the case the saved
// visit shows each code with its name.
#include "visits/tests/VisitEditorFixture.h"

#include "core/Registry.h"
#include "core/routines/VisitRoutines.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

using namespace visits::testing;
using platform::db::DataSetState;

namespace {

const QDate kDay = QDate::currentDate().addDays(-3);

struct CodedCase
{
    const char *caption;
    QLineEdit *TVisitsFM::*field;
    QLabel *TVisitsFM::*label;
    const char *picker;
    const char *column; // as stored in VISITS
    // Code 1 and code 2 of the field's book, and what the label shows for each.
    const char *code1, *name1, *code2, *name2;
    int key1, key2; // the picked rows' keys
    int stored1, stored2;
};

const CodedCase kFields[] = {
    {"Цель", &TVisitsFM::edDBVisitPurpose, &TVisitsFM::laVisitPurpose, "VISIT_PURPOSE", "PURPOSE", "1", "Лечебная",
     "2", "Профилактическая", 1, 2, 1, 2},
    {"Место", &TVisitsFM::edDBPlaceService, &TVisitsFM::laPlaceService, "VISIT_WHERE_SERV_KOD", "WHERE_SERV_KOD", "1",
     "Поликлиника", "2", "На дому", 1, 2, 1, 2},
    {"Оплата", &TVisitsFM::edDBPaymentKind, &TVisitsFM::laPaymentKind, "VISIT_PAYMENT", "PAYMENT", "1", "ОМС", "2",
     "ДМС", 1, 2, 1, 2},
    {"Результат", &TVisitsFM::edDBResult, &TVisitsFM::laResult, "VISIT_RESULT", "RESULT", "1", "Выздоровление", "2",
     "Ухудшение", 1, 2, 1, 2},
    // The doctor's code is the book's; the visit stores the doctor's key.
    {"Врач", &TVisitsFM::edKodDoctor, &TVisitsFM::laDoctorFamily, "DOCTOR", "DOCTOR", "101",
     "Терапевт Иванова Анна Петровна", "102", "Терапевт Сидоров Петр Ильич", 1, 2, 1, 2},
};

class VisitCodedFieldsTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;

    // The books' second codes and doctor 2 (code 102); visit 10 of kDay with
    // code 1 in each field and its main diagnosis, of case 1 without a result.
    void SetUp() override
    {
        VisitEditorTest::SetUp();
        addBooks();
        const std::pair<const char *, const char *> seconds[] = {{"VISIT_PURPOSES", "Профилактическая"},
                                                                 {"VISIT_PLACE_SERVICE", "На дому"},
                                                                 {"PAYMENT_KIND", "ДМС"},
                                                                 {"RESULTS", "Ухудшение"}};
        for (const auto &[table, name] : seconds)
            row(QString::fromLatin1(table)).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 2)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name)).insert();
        DoctorRow(rows(), 2).code(102).name(QStringLiteral("Сидоров"), QStringLiteral("Петр"), QStringLiteral("Ильич"))
            .speciality(11).department(5).insert();
        addVisit(10, 1, kDay, [](VisitRow &v) {
            v.set(QStringLiteral("PURPOSE"), 1).set(QStringLiteral("WHERE_SERV_KOD"), 1).set(QStringLiteral("PAYMENT"), 1)
                .set(QStringLiteral("LISTVN"), 0);
        });
        DiagnosisRow(rows(), 100, 10, 1, QStringLiteral("I10")).mainInVisit(1).insert();
        rows().setGenerator(QStringLiteral("GEN_VISIT_ID"), 100);
        rows().setGenerator(QStringLiteral("GEN_DIS_ID"), 500);
        // Each picker gives its book's row as the case asks.
        for (const CodedCase &c : kFields)
            registry().RegisterPicker(QString::fromLatin1(c.picker), [this, &c](QWidget *) -> std::optional<PickedRow> {
                if (picks.isEmpty())
                    return std::nullopt;
                const bool second = picks.takeFirst();
                return PickedRow{second ? c.key2 : c.key1, QString::fromLatin1(second ? c.code2 : c.code1),
                                 QString::fromUtf8(second ? c.name2 : c.name1)};
            });
    }
    void TearDown() override
    {
        registry().Clear();
        closeEditor(w);
        VisitEditorTest::TearDown();
    }

    void open()
    {
        openPatient();
        w = showEditor();
        w->activateWindow();
        QApplication::setActiveWindow(w.get());
        QApplication::processEvents();
        ASSERT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 10);
    }

    // Typed over what the field held, as the user does.
    static void type(QLineEdit *field, const char *code)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(code));
    }

    QVariant stored(const char *column, int idv)
    {
        return scalar(QStringLiteral("SELECT %1 FROM VISITS WHERE IDV = ?").arg(QString::fromLatin1(column)), {idv});
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &r : messages.records())
            t << r.text;
        return t;
    }

    // Which row the next pick gives: the second (true) or the first.
    QList<bool> picks;
};

TEST_F(VisitCodedFieldsTest, TypedCodeLeftByEnterIsNamedAndAPickAfterItWins)
{
    open();
    for (const CodedCase &c : kFields) {
        SCOPED_TRACE(c.caption);
        QLineEdit *field = w.get()->*c.field;
        QLabel *label = w.get()->*c.label;
        type(field, c.code2);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), field);
        EXPECT_EQ(label->text().toStdString(), c.name2);

        // Typed again, then picked in the same field before leaving it.
        type(field, c.code2);
        picks = {false};
        QTest::keyClick(field, Qt::Key_F3);
        EXPECT_TRUE(picks.isEmpty());
        EXPECT_EQ(field->text().toStdString(), c.code1);
        EXPECT_EQ(label->text().toStdString(), c.name1);
    }
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    messages.clear();
    w->acSaveExecute();
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    for (const CodedCase &c : kFields)
        EXPECT_EQ(stored(c.column, 10).toInt(), c.stored1) << c.caption;
}

TEST_F(VisitCodedFieldsTest, SavedVisitShowsItsCodesNamedAfterTheNextIsCancelled)
{
    open();
    // Every field but the result typed over with code 2: the case goes on.
    for (const CodedCase &c : kFields) {
        if (c.field == &TVisitsFM::edDBResult)
            continue;
        SCOPED_TRACE(c.caption);
        type(w.get()->*c.field, c.code2);
    }
    w->edDBResult->setFocus();
    QApplication::processEvents();
    w->acSaveExecute();
    ASSERT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 101);
    w->acCancelExecute();
    ASSERT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), 10);
    for (const CodedCase &c : kFields) {
        SCOPED_TRACE(c.caption);
        const bool result = c.field == &TVisitsFM::edDBResult;
        EXPECT_EQ((w.get()->*c.field)->text().toStdString(), result ? "" : c.code2);
        EXPECT_EQ((w.get()->*c.label)->text().toStdString(), result ? "" : c.name2);
        EXPECT_EQ(stored(c.column, 10).toInt(), result ? 0 : c.stored2);
    }
}

} // namespace
