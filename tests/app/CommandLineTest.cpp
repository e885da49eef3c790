/*
 * Tests sCommandLine::Parse and CommandLineUsage. The cases check when device mode starts, how
 * option values are stored, which argument lists are rejected and the layout of the usage text.
 */
#include "app/CommandLine.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

namespace {
// Turns UTF-8 literals into the QStringList that Parse takes.
QStringList Args(std::initializer_list<const char*> words)
{
    QStringList list;
    for (const char* w : words)
        list << QString::fromUtf8(w);
    return list;
}
} // namespace

// A first word starting with "X" makes Parse succeed without reading the rest. Even the unknown
// "--bogus" is accepted, and no option takes effect.
TEST(CommandLine, FirstArgumentWithXSwitchesOptionsOff)
{
    sCommandLine cl;
    ASSERT_TRUE(cl.Parse(Args({"Xanything", "--port", "com1", "--bogus"})));
    EXPECT_FALSE(cl.deviceMode);
    EXPECT_TRUE(cl.comPort.isEmpty());
}

// A port plus a device name selects device mode over a serial line; "com3" is stored as "COM3".
TEST(CommandLine, DeviceModeOverSerialStoresPortInUpperCase)
{
    sCommandLine cl;
    ASSERT_TRUE(cl.Parse(Args({"--port", "com3", "--devicename", "Meter 1", "--sitename", "Hall"})));
    EXPECT_TRUE(cl.deviceMode);
    EXPECT_FALSE(cl.isIp);
    EXPECT_EQ(cl.comPort, QStringLiteral("COM3"));
    EXPECT_EQ(cl.deviceName, QStringLiteral("Meter 1"));
    EXPECT_EQ(cl.siteName, QStringLiteral("Hall"));
}

// Each option consumes the word after it; "--wmv" turns "5" into the integer 5.
TEST(CommandLine, EveryOptionTakesItsValue)
{
    sCommandLine cl;
    ASSERT_TRUE(cl.Parse(Args({"--ip", "10.1.2.3", "--devicename", "D", "--dmw", "a.dmw", "--wfile", "out.txt", "--wmv", "5",
                               "--wlang", "ru", "--deflang", "de", "--level", "Expert", "--password", "pw"})));
    EXPECT_TRUE(cl.deviceMode);
    EXPECT_TRUE(cl.isIp);
    EXPECT_EQ(cl.ipAddress, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(cl.dmwFile, QStringLiteral("a.dmw"));
    EXPECT_EQ(cl.wFile, QStringLiteral("out.txt"));
    EXPECT_EQ(cl.wmv, 5);
    EXPECT_EQ(cl.wLang, QStringLiteral("ru"));
    EXPECT_EQ(cl.defLang, QStringLiteral("de"));
    EXPECT_EQ(cl.level, QStringLiteral("Expert"));
    EXPECT_EQ(cl.password, QStringLiteral("pw"));
}

// A site name without a connection is dropped, and wmv keeps its default of -1.
TEST(CommandLine, SiteNameIsIgnoredOutsideDeviceMode)
{
    sCommandLine cl;
    ASSERT_TRUE(cl.Parse(Args({"--sitename", "Hall"})));
    EXPECT_TRUE(cl.siteName.isEmpty());
    EXPECT_EQ(cl.wmv, -1);
}

// Each list must fail on its own; on failure the words are printed joined, so the failing case can
// be identified.
TEST(CommandLine, ParseErrors)
{
    const std::vector<QStringList> bad = {
        Args({"--port", "COM1", "--ip", "1.2.3.4", "--devicename", "D"}), // both connections
        Args({"--port", "COM1"}),                                          // no device name
        Args({"--ip", "1.2.3.4", "--devicename", ""}),                     // empty device name
        Args({"--wmv", "five"}),                                           // not an integer
        Args({"--dmw"}),                                                   // option without value
        Args({"--PORT", "COM1", "--devicename", "D"}),                     // options are case-sensitive
        Args({"file.dmw"}),                                                // unknown word
    };
    for (const QStringList& args : bad) {
        sCommandLine cl;
        EXPECT_FALSE(cl.Parse(args)) << qPrintable(args.join(u' '));
    }
}

// The usage starts with the program path as given. The expected text mixes "\n" in its header with
// "\r\n" at the ends of option lines.
TEST(CommandLine, UsageNamesTheProgramAndEveryOption)
{
    const QString usage = CommandLineUsage(QStringLiteral("/opt/bin/kalmeda"));
    EXPECT_TRUE(usage.startsWith(QStringLiteral("error parsing command line\nuse:\n   /opt/bin/kalmeda [options]...\n\noptions:\n")));
    EXPECT_TRUE(usage.endsWith(QStringLiteral("--password Passsword\r\n")));
    EXPECT_TRUE(usage.contains(QStringLiteral("--level Level\r\n        Monitor\r\n        Operator\r\n")));
}
