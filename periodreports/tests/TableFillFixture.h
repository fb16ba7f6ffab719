// The period dialog over an open report table: a workbook whose head ends
// on row 101 (body row k is row 101 + k), run through the link the
// report-table window's fill command calls.
#pragma once

#include "core/testing/DomainRows.h"
#include "periodreports/RegisterPeriodReports.h"
#include "reports/api/ReportLinks.h"
#include "periodreports/tests/PeriodFixture.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/testkit/ModalDialogs.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace periodreports::testing {

class TableFillTest : public PeriodTest
{
protected:
    static constexpr int kHead = 101;

    void SetUp() override
    {
        PeriodTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterPeriodReports(registry());
    }
    int body(int k) const { return kHead + k; }
    // The head's last row names the data columns up to `lastCol`.
    void columns(int lastCol)
    {
        for (int c = 2; c <= lastCol; ++c)
            book.SetTextRC(kHead, c, QString::number(c));
    }
    void patient(int idp, const QDate &birthday, int district)
    {
        core::testing::PatientRow(rows(), idp).name(QStringLiteral("П%1").arg(idp), QStringLiteral("И"), QStringLiteral("О"))
            .birthday(birthday).set(QStringLiteral("DISTRICT_KOD"), district).insert();
    }
    void visit(int idv, int idp, const QDate &date)
    {
        core::testing::VisitRow(rows(), idv, idp).date(date).doctor(1).insert();
    }
    // "Выполнить" of the dialog over the table; true when the dialog closed.
    bool fill(const QString &code, const QDate &start, const QDate &finish, const QString &box = {},
              const QString &variant = QStringLiteral("Участок"))
    {
        bool closed = true;
        platform::ui::testkit::whenModal<TfmPeriod>([&](TfmPeriod *d) {
            shownLabel = d->lbKodLPU->text();
            periodShown = !d->DateEhStart->isHidden();
            d->DateEhStart->setDate(start);
            d->DateEhFinish->setDate(finish);
            d->EditSMO->setText(box);
            d->bnExecute->click();
            if (d->isVisible()) {
                closed = false;
                d->reject();
            }
        });
        const auto open = registry().Link(links::PeriodFillDialog);
        EXPECT_TRUE(bool(open));
        if (open)
            open(nullptr, links::ReportTableContext{&view, code, kHead}, variant);
        EXPECT_EQ(ReportKind, 0);
        return closed;
    }
    QString text(int row, int col) const { return book.TextRC(row, col); }
    double number(int row, int col) const { return book.NumberRC(row, col); }

    platform::sheet::Workbook book;
    platform::sheet::SheetView view{&book};
    QString shownLabel;
    bool periodShown = true;
};

} // namespace periodreports::testing
