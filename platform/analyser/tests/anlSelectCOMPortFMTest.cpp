/*
 * Drives the port chooser without real ports: fill gives the form a made-up source, lists it and
 * looks up the list and the OK button by object name. The tests then change check states, emit
 * double clicks or type, and look at the lines, CheckedPort and OK. Messages are recorded by the
 * base fixture, so an error can be checked as data.
 */
#include "platform/analyser/anlSelectCOMPortFM.h"
#include "platform/ui/testkit/TestKit.h"

#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <stdexcept>

using platform::serial::PortInfo;
using platform::ui::testkit::findWidget;

namespace {

std::vector<PortInfo> threePorts()
{
    return {
        {"ttyS0", "/dev/ttyS0", "", ""},
        {"LPT1", "/dev/LPT1", "Printer Port", ""},
        {"ttyUSB0", "/dev/ttyUSB0", "USB-Serial Controller", "Prolific"},
        {"ttyUSB1", "/dev/ttyUSB1", "USB-Serial Controller", "Prolific"},
    };
}

class anlSelectCOMPortFMTest : public platform::ui::testkit::MessagesTest
{
protected:
    void fill(std::vector<PortInfo> ports)
    {
        // The source holds its own copy of the ports, because the form keeps it and calls it again
        // at every later FillPorts.
        form.SetPortSource([ports] { return ports; });
        form.FillPorts();
        list = findWidget<QTreeWidget>(&form, "lvPorts");
        ok = findWidget<QPushButton>(&form, "bnOK");
    }
    QTreeWidgetItem *line(int i) { return list->topLevelItem(i); }
    // Setting the state emits itemChanged, so the form reacts as it does to a click on the box.
    void check(int i, bool on) { line(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }

    TSelectCOMPortFM form;
    QTreeWidget *list = nullptr;
    QPushButton *ok = nullptr;
};

} // namespace

TEST_F(anlSelectCOMPortFMTest, NoPortsLeaveOKDisabled)
{
    fill({});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Выбор COM-порта МИКРОСа"));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(form.CheckedPort());
}

TEST_F(anlSelectCOMPortFMTest, AtMostOneLineIsChecked)
{
    fill(threePorts());
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(line(1)->text(0), QStringLiteral("USB-Serial Controller (ttyUSB0) /dev/ttyUSB0"));
    EXPECT_EQ(line(1)->checkState(0), Qt::Unchecked);

    check(0, true);
    EXPECT_TRUE(ok->isEnabled());
    check(2, true);
    EXPECT_EQ(line(0)->checkState(0), Qt::Unchecked);
    ASSERT_TRUE(form.CheckedPort());
    EXPECT_EQ(form.CheckedPort()->Device(), QStringLiteral("/dev/ttyUSB1"));
    // "ttyUSB1" ends in 1, and 1 + 1 = 2.
    EXPECT_EQ(form.CheckedPort()->PortNumber(), 2);

    // A double click toggles; unchecking the only checked line disables OK.
    emit list->itemDoubleClicked(line(2), 0);
    EXPECT_EQ(line(2)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(ok->isEnabled());
    emit list->itemDoubleClicked(line(1), 0);
    EXPECT_EQ(line(1)->checkState(0), Qt::Checked);

    // Listing again (on activation) neither doubles the lines nor drops the choice.
    form.FillPorts();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(line(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(ok->isEnabled());

    ok->click();
    // 1 is QDialog::Accepted, so OK has closed the dialog with a choice.
    EXPECT_EQ(form.result(), 1);
}

TEST_F(anlSelectCOMPortFMTest, TypingMovesToTheMatchingLine)
{
    const QStringList lines = {"USB-Serial (ttyUSB0)", "Последовательный порт (ttyS0)",
                               "usb-serial (ttyUSB1)", "Пос"};
    struct Case { const char *typed; int start; int found; };
    const Case cases[] = {
        {"usb", 0, 0},   {"usb", 1, 2},  {"USB", 3, 0},    {"пос", 0, 1},
        {"Поселок", 2, 3}, // the shorter length decides: "Пос" agrees
        {"x", 0, -1},    {"", 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSelectCOMPortFM::FindLine(lines, QString::fromUtf8(c.typed), c.start), c.found)
            << c.typed << " from " << c.start;

    fill(threePorts());
    platform::ui::testkit::typeText(list, QStringLiteral("usb"));
    EXPECT_EQ(list->currentItem(), line(1));
}

TEST_F(anlSelectCOMPortFMTest, AnErrorWhileListingIsShown)
{
    // The exception leaves the source inside FillPorts, which turns it into a message instead of
    // letting it out.
    form.SetPortSource([]() -> std::vector<PortInfo> { throw std::runtime_error("нет доступа"); });
    form.FillPorts();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("нет доступа"));
    EXPECT_TRUE(messages.records()[0].caption.isEmpty());
    EXPECT_EQ(messages.records()[0].icon, platform::ui::MessageIcon::Error);
}
