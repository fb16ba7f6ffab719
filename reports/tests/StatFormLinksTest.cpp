// The district passport and forms 039/007 are reached through window links:
// the fill command and the batch-print button are offered while they are
// set and hand the dialog the open table.
#include "reports/TTableF1FM.h"

#include "platform/sheet/view/SheetView.h"
#include "reports/tests/ReportsFixture.h"
#include "statforms/api/StatFormLinks.h"

#include <QToolButton>

using reports::testing::ReportsTest;

// Runs each template twice, without and then with the links, so that a button enabled in the
// second pass is known to owe it to the link.
TEST_F(ReportsTest, StatisticalFormsOpenThroughTheirLinksWithTheOpenTable)
{
    QStringList opened;
    links::ReportTableContext seen;
    using Open = std::function<void(QWidget *, const links::ReportTableContext &)>;
    // Builds a link handler that logs its dialog name and keeps the table context it was given.
    // The name pointer is captured by value because the parameter is gone once the handler is
    // returned.
    const auto record = [&](const char *dialog) -> Open {
        return [&opened, &seen, dialog](QWidget *, const links::ReportTableContext &table) {
            opened << QString::fromLatin1(dialog);
            seen = table;
        };
    };
    // A null dialog marks a template for which the fill command is not checked; printAll says
    // whether the batch-print button belongs to it.
    struct Case { int key; const char *code; const char *dialog; bool printAll; };
    const Case cases[] = {
        {1, "LR2", "TfmPasport", false},
        {2, "lr4", "TfmPasport", false},
        {3, "39/У-1", "TfmF39", false},
        {4, "007П", "TfmF39", false},
        {5, "ТАЛОНЫ", nullptr, true},
    };
    for (const Case &c : cases)
        addTemplate(c.key, QString::fromUtf8(c.code), tableBlock());
    for (bool linked : {false, true}) {
        // An empty function stands for a link that is not set.
        registry().SetLink(links::DistrictPassportDialog, linked ? record("TfmPasport") : Open());
        registry().SetLink(links::VisitRegisterDialog, linked ? record("TfmF39") : Open());
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.code) + (linked ? " linked" : ""));
            openTemplate(c.key);
            TTableF1FM window;
            window.FormShow();
            QToolButton *printAll = window.button(QStringLiteral("sbPrnAll"));
            // The window is never shown, so visibility is asked relative to it; isVisible would be
            // false for every button.
            EXPECT_EQ(printAll->isVisibleTo(&window), c.printAll);
            EXPECT_EQ(printAll->isEnabled(), linked);
            if (!c.dialog)
                continue;
            EXPECT_EQ(window.button(QStringLiteral("sbQuery"))->isEnabled(), linked);
            opened.clear();
            // Calling the handler directly bypasses the disabled button and shows that the handler
            // itself does nothing without a link.
            window.sbQueryClick();
            if (!linked) {
                EXPECT_TRUE(opened.isEmpty());
                continue;
            }
            EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.dialog)});
            EXPECT_EQ(seen.view, window.Book);
            // The context carries the code in upper case, so "lr4" arrives as "LR4".
            EXPECT_EQ(seen.code, QString::fromUtf8(c.code).toUpper());
            EXPECT_EQ(seen.lastHeadRow, reports::LastHeadRow);
        }
    }
    // The links are still set from the loop's last pass, and batch printing goes to the passport
    // dialog.
    openTemplate(5);
    TTableF1FM window;
    window.FormShow();
    opened.clear();
    window.button(QStringLiteral("sbPrnAll"))->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("TfmPasport")});
    EXPECT_EQ(seen.code, QStringLiteral("ТАЛОНЫ"));
}
