/*
 * Checks how a port gets its number and its texts, and how the analyser's settings survive a trip
 * through an INI file. The port tests build TComPort directly or through AddComPorts from made-up
 * system entries, so the ports of the computer play no part. The settings test writes, reads back
 * and then alters one file, so its steps depend on their order.
 */
#include "platform/analyser/anlAnalyserSettings.h"
#include "platform/analyser/anlComPort.h"
#include "platform/text/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::serial::PortInfo;

TEST(anlComPort, PortNumbers)
{
    struct Case { const char *friendlyName; const char *device; int number; };
    // The search for "COM" minds the case, so "Communications" does not count and COM10 gives 10.
    // In the third name the first "COM" has no digits beside it, but digits are gathered up to the
    // end of the text, which gives 3. A device name without trailing digits, such as "console",
    // gives 1.
    const Case cases[] = {
        {"Communications Port (COM10)", "", 10},
        {"Последовательный порт (COM1)", "", 1},
        {"USB COM adapter (COM3)", "", 3},
        // No "COM": the device name's number, counted from 1.
        {"USB-Serial Controller (ttyUSB0)", "/dev/ttyUSB0", 1},
        {"Последовательный порт (ttyS3)", "/dev/ttyS3", 4},
        {"Pseudo terminal (7)", "/dev/pts/7", 8},
        {"Console (console)", "/dev/console", 1},
    };
    for (const Case &c : cases) {
        // Manufacturer and location stay empty because the number depends on the friendly name and
        // the device alone.
        const TComPort port(QString::fromUtf8(c.friendlyName), QString(), QString(),
                            QString::fromUtf8(c.device));
        EXPECT_EQ(port.PortNumber(), c.number) << c.friendlyName;
    }
}

TEST(anlComPort, ListSkipsPrinterPortsAndNamesThePortsForPeople)
{
    // Two of the four entries drop out: "LPT" is looked for in the whole friendly name, so a
    // description holding it is enough, as in the last entry. The first entry has neither
    // description nor manufacturer and exercises the fallback texts.
    const std::vector<PortInfo> found = {
        {"ttyS0", "/dev/ttyS0", "", ""},
        {"LPT1", "/dev/LPT1", "ECP Printer Port", "(Standard port types)"},
        {"ttyUSB0", "/dev/ttyUSB0", "USB-Serial Controller", "Prolific"},
        {"ttyS1", "/dev/ttyS1", "Multiport LPT card", ""},
    };
    TListComPort list;
    AddComPorts(list, found);
    ASSERT_EQ(list.size(), 2u);

    EXPECT_EQ(list[0].FriendlyName(), QStringLiteral("Последовательный порт (ttyS0)"));
    // Without a manufacturer the description stands in, here itself the default text.
    EXPECT_EQ(list[0].Manufacturer(), QStringLiteral("Последовательный порт"));
    EXPECT_EQ(list[0].DisplayText(), QStringLiteral("Последовательный порт (ttyS0) /dev/ttyS0"));
    EXPECT_EQ(list[0].Device(), QStringLiteral("/dev/ttyS0"));
    // "ttyS0" ends in 0, and 0 + 1 = 1.
    EXPECT_EQ(list[0].PortNumber(), 1);

    EXPECT_EQ(list[1].Manufacturer(), QStringLiteral("Prolific"));
    EXPECT_EQ(list[1].DisplayText(), QStringLiteral("USB-Serial Controller (ttyUSB0) /dev/ttyUSB0"));

    // A friendly name that holds its location is shown alone.
    const TComPort plain(QStringLiteral("Port (COM2) at /dev/x"), QString(),
                         QStringLiteral("/dev/x"), QStringLiteral("/dev/x"));
    EXPECT_EQ(plain.DisplayText(), QStringLiteral("Port (COM2) at /dev/x"));
}

TEST(anlAnalyserSettings, KeptInTheMicrosSectionAndShownInTheGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::text::IniFile ini(dir.filePath(QStringLiteral("StatVellor.INI")));

    // Nothing has been written to the file yet, so this reads the defaults.
    const TAnalyserSettings none = TAnalyserSettings::Read(ini);
    EXPECT_EQ(none.PortNumber, 0);
    EXPECT_FALSE(none.UseMicros);
    EXPECT_EQ(none.PortCaption(), QStringLiteral("COM-порт: Не задан"));

    TAnalyserSettings chosen;
    chosen.PortNumber = 1;
    chosen.PortDevice = QStringLiteral("/dev/ttyUSB0");
    chosen.UseMicros = true;
    ASSERT_TRUE(chosen.Write(ini)) << ini.lastError().toStdString();
    // The raw keys are read as well, because a round trip alone would not notice a renamed key or
    // a changed format.
    EXPECT_EQ(ini.ReadString("MICROS", "COM_PortNumber", ""), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString("MICROS", "COM_PortDevice", ""), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ini.ReadString("MICROS", "USE_MICROS", ""), QStringLiteral("1"));
    const TAnalyserSettings back = TAnalyserSettings::Read(ini);
    EXPECT_EQ(back.PortNumber, 1);
    EXPECT_EQ(back.PortDevice, chosen.PortDevice);
    EXPECT_TRUE(back.UseMicros);
    // With both a number and a device stored, the caption shows the device.
    EXPECT_EQ(back.PortCaption(), QStringLiteral("COM-порт: /dev/ttyUSB0"));

    // A file from before device paths names the port by its number.
    ASSERT_TRUE(ini.WriteInteger("MICROS", "COM_PortNumber", 3));
    ASSERT_TRUE(ini.DeleteKey("MICROS", "COM_PortDevice"));
    EXPECT_EQ(TAnalyserSettings::Read(ini).PortCaption(), QStringLiteral("COM-порт: COM3"));
}
