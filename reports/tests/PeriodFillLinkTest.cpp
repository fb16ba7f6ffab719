// The tables the period dialog fills reach it through its window link: the
// fill command is offered while the link is set and hands over the open
// table with the dialog's variant.
#include "reports/TTableF1FM.h"

#include "core/qelCommon.h"
#include "reports/api/ReportLinks.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/tests/ReportsFixture.h"

#include <QToolButton>

using reports::testing::ReportsTest;

// Opens seven table templates in the table window twice, first without the period-dialog link and
// then with a lambda in its place. The lambda copies what it is handed into the locals declared
// before the loop. Each linked click is then compared with the window and table just opened.
TEST_F(ReportsTest, PeriodFillTablesOpenThePeriodDialogWithTheirVariant)
{
    struct Case { int key; const char *code; const char *variant; };
    const Case cases[] = {{1, "LR1", "Участок"}, {2, "days", "Участок"}, {3, "INFO", "Участок"},
                          {4, "INFF", "Участок"}, {5, "COL", "Участок"},  {6, "COLR", "Участок"},
                          {7, "PR", "БезПериода"}};
    for (const Case &c : cases)
        addTemplate(c.key, QString::fromUtf8(c.code), tableBlock());
    QString variant;
    links::ReportTableContext seen;
    int kind = -1;
    // The unlinked pass has to run first, since the link stays set once the second pass has begun.
    for (bool linked : {false, true}) {
        if (linked)
            registry().SetLink(links::PeriodFillDialog, [&](QWidget *, const links::ReportTableContext &table,
                                                            const QString &v) {
                variant = v;
                seen = table;
                kind = ReportKind;
            });
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.code) + (linked ? " linked" : ""));
            openTemplate(c.key);
            TTableF1FM window;
            window.FormShow();
            EXPECT_EQ(window.button(QStringLiteral("sbQuery"))->isEnabled(), linked);
            if (!linked)
                continue;
            // Starts from a value other than 0, so the 0 found in `kind` must come from the click,
            // which sets it before it calls the link.
            ReportKind = 5;
            variant.clear();
            window.sbQueryClick();
            EXPECT_EQ(variant, QString::fromUtf8(c.variant));
            EXPECT_EQ(kind, 0);
            EXPECT_EQ(seen.view, window.Book);
            EXPECT_EQ(seen.code, QString::fromUtf8(c.code).toUpper());
            EXPECT_EQ(seen.lastHeadRow, reports::LastHeadRow);
        }
    }
}
