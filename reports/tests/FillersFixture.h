// A template workbook for the morbidity dialog's fillers and a run of one
// code over it: the tests build the control cells and the body, and a table
// of cases of their own in the main database.
#pragma once

#include "platform/ui/Messages.h"
#include "reports/MorbidityForms.h"
#include "reports/tests/ReportsFixture.h"

namespace reports::testing {

class FillerTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        if (HasFatalFailure())
            return;
        InitNewTable(book);
    }
    // A case table: its columns' definitions, and one row of values by name
    // (a null date stays NULL).
    void table(const QString &name, const QString &columns)
    {
        db().execute(QStringLiteral("CREATE TABLE %1 (ID INTEGER, %2)").arg(name, columns));
        m_table = name;
    }
    void addRow(const QVariantMap &values)
    {
        platform::db::testing::RowBuilder b(db(), m_table);
        b.set(QStringLiteral("ID"), ++m_rows);
        for (auto it = values.begin(); it != values.end(); ++it)
            if (!(it.value().typeId() == QMetaType::QDate && !it.value().toDate().isValid()))  // no date: NULL
                b.set(it.key(), it.value());
        b.insert();
    }
    // The head of columns 2 to `lastCol` (the counted columns end there).
    void head(int sheet, int lastCol)
    {
        for (int c = 2; c <= lastCol; ++c)
            book.SetTextSRC(sheet, LastHeadRow, c, QString::number(c));
    }
    // A body row: its name (column 2), column 4 and column 5.
    void row(int sheet, int k, const QString &name, const QString &four, const QString &five = {})
    {
        book.SetTextSRC(sheet, body(k), 2, name);
        book.SetTextSRC(sheet, body(k), 4, four);
        book.SetTextSRC(sheet, body(k), 5, five);
    }
    int body(int k) const { return LastHeadRow + k; }
    MorbidityOutcome run(const QString &code, const QDate &start = QDate(2024, 1, 1),
                         const QDate &finish = QDate(2024, 12, 31), bool allClinics = false)
    {
        MorbidityRun r;
        r.code = code;
        r.start = start;
        r.finish = finish;
        r.allClinics = allClinics;
        r.tell = platform::ui::showBox;
        return RunMorbidityFill(book, db(), r);
    }
    double n(int r, int c, int sheet = 1) const { return book.NumberSRC(sheet, r, c); }
    // Five sheets: three clinics and the two service sheets.
    void fiveSheets()
    {
        book.InsertSheets(1, 2);
        book.SetSheet(1);
    }
    platform::sheet::Workbook book;

private:
    QString m_table;
    int m_rows = 0;
};

} // namespace reports::testing
