/*
 * Tests the page binding helpers with GoogleTest, mostly as case tables that tag each failure with
 * its input. The helpers parse ReadFromDEVICE attribute values into a field letter and a
 * continuous flag, produce the pending text shown before a value arrives, and form-decode posted
 * data. Others recognise the write action, decide whether a page may write a value at a login
 * level, and classify the navigations of a page. The navigation test writes real files into a
 * fresh folder from the test environment.
 */
#include "workflow/PageBinding.h"

#include "base/LoginLevel.h"
#include "matrix/DeviceValue.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(PageBinding, ReadAttributeLettersAndPendingTexts)
{
    struct sCase
    {
        const char* attribute;
        sReadBinding::eState state;
        char field;
        bool continuous;
        bool macroKnown;
        const char* pending;
    };
    const sCase cases[] = {
        {"Qm:W", sReadBinding::BOUND, 'W', true, true, "???"},
        {"Qm:w", sReadBinding::BOUND, 'W', false, true, "???"},
        {"Qm:K", sReadBinding::BOUND, 'K', true, true, "???"},
        {"Qm:n", sReadBinding::BOUND, 'N', false, true, "???"},
        {"Qm:E", sReadBinding::BOUND, 'E', true, true, "???"},
        {"Nothing:W", sReadBinding::BOUND, 'W', true, false, "Nothing???"},
        {"Qm:X", sReadBinding::BAD_LETTER, 0, false, true, "???"},
        {"Qm", sReadBinding::MALFORMED, 0, false, true, "Qm???"},
        {"Qm:WW", sReadBinding::MALFORMED, 0, false, true, "Qm:WW???"},
        {":W", sReadBinding::MALFORMED, 0, false, true, ":W???"},
        {"", sReadBinding::MALFORMED, 0, false, true, "???"},
    };
    for (const sCase& c : cases) {
        const QString attribute = QString::fromLatin1(c.attribute);
        const sReadBinding binding = ParseReadBinding(attribute);
        EXPECT_EQ(binding.state, c.state) << c.attribute;
        // Field and continuous are checked only for bound cases, since the others leave them
        // unchecked.
        if (c.state == sReadBinding::BOUND) {
            EXPECT_EQ(int(binding.field), int(c.field)) << c.attribute;
            EXPECT_EQ(binding.continuous, c.continuous) << c.attribute;
        }
        EXPECT_EQ(PendingText(attribute, binding, c.macroKnown), QString::fromLatin1(c.pending)) << c.attribute;
    }
}

TEST(PageBinding, PostedDataIsFormDecoded)
{
    // Five pairs are expected: "+" becomes a space, percent escapes decode as UTF-8, "Empty=" and
    // a bare "Flag" both give an empty value, and the empty segment between "&&" is dropped.
    const auto pairs = DecodePostedData("QmMax=650%2C5&DeviceTag=Station+N%C3%B6rd&Empty=&Flag&&a%26b=c%3Dd");
    ASSERT_EQ(pairs.size(), 5);
    EXPECT_EQ(pairs[0], (QPair<QString, QString>{"QmMax", "650,5"}));
    EXPECT_EQ(pairs[1], (QPair<QString, QString>{"DeviceTag", QString::fromUtf8("Station Nörd")}));
    EXPECT_EQ(pairs[2], (QPair<QString, QString>{"Empty", ""}));
    EXPECT_EQ(pairs[3], (QPair<QString, QString>{"Flag", ""}));
    // Escaped "&" and "=" stay inside the name and the value instead of splitting them.
    EXPECT_EQ(pairs[4], (QPair<QString, QString>{"a&b", "c=d"}));
}

TEST(PageBinding, WriteActionIsOneNameInEitherSpelling)
{
    // The name matches in any letter case and with a "./" prefix, but not with a file extension or
    // when empty.
    EXPECT_TRUE(IsWriteFormAction(QStringLiteral("WriteToDevice")));
    EXPECT_TRUE(IsWriteFormAction(QStringLiteral("WriteToDEVICE")));
    EXPECT_TRUE(IsWriteFormAction(QStringLiteral("./writetodevice")));
    EXPECT_FALSE(IsWriteFormAction(QStringLiteral("WriteToDevice.html")));
    EXPECT_FALSE(IsWriteFormAction(QString()));
    EXPECT_TRUE(IsWriteRequest(QUrl(QStringLiteral("file:///flows/WriteToDEVICE"))));
    // For a request URL only the path's last segment counts; a query string does not stop a match.
    EXPECT_TRUE(IsWriteRequest(QUrl(QStringLiteral("file:///flows/WriteToDevice?Qm=1"))));
    EXPECT_FALSE(IsWriteRequest(QUrl(QStringLiteral("file:///flows/WriteToDEVICE.html"))));
}

TEST(PageBinding, WritesNeedAParameterAndConfigurator)
{
    // Writing needs code-word access and at least configurator level.
    CDeviceValue parameter;
    parameter.access = ACCESS_CODEWORT;
    parameter.coordNumber = 3;
    CDeviceValue display;
    display.access = ACCESS_ANZEIGEWERT;
    display.coordNumber = 3;
    CDeviceValue heading;
    heading.access = ACCESS_FREI;
    heading.coordNumber = 0;
    EXPECT_FALSE(PageMayWrite(parameter, LEVEL_MONITOR));
    EXPECT_TRUE(PageMayWrite(parameter, LEVEL_CONFIGURATOR));
    EXPECT_TRUE(PageMayWrite(parameter, LEVEL_EXPERT));
    // A display value is refused even at expert, and so is a heading with free access and
    // coordinate number 0.
    EXPECT_FALSE(PageMayWrite(display, LEVEL_EXPERT));
    EXPECT_FALSE(PageMayWrite(heading, LEVEL_EXPERT));
}

TEST(PageBinding, NavigationsOfAPage)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("flow"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + "/manual.pdf", "%PDF"));
    ASSERT_TRUE(TestEnv::WriteFile(folder + "/setup.sh", "#!/bin/sh\n"));
    const QUrl inFolder = QUrl::fromLocalFile(folder + "/manual.pdf");
    const QUrl script = QUrl::fromLocalFile(folder + "/setup.sh");
    const QUrl outside = QUrl::fromLocalFile(TestEnv::Home() + "/other.pdf");
    struct sCase
    {
        QUrl url;
        bool workflowPage;
        ePageNavigation expected;
    };
    // goto and write links work only on workflow pages and are refused elsewhere; web and mail
    // links open externally from any page.
    const sCase cases[] = {
        {QUrl(QStringLiteral("goto:screen2")), true, ePageNavigation::GO_TO},
        {QUrl(QStringLiteral("goto:screen2")), false, ePageNavigation::REFUSED},
        // The relative write action resolves to a file URL: it is a write, not a file to open.
        {QUrl::fromLocalFile(folder + "/WriteToDEVICE"), true, ePageNavigation::WRITE},
        {QUrl::fromLocalFile(folder + "/WriteToDEVICE"), false, ePageNavigation::REFUSED},
        {QUrl(QStringLiteral("https://example.org/")), true, ePageNavigation::EXTERNAL},
        {QUrl(QStringLiteral("http://example.org/a")), false, ePageNavigation::EXTERNAL},
        {QUrl(QStringLiteral("mailto:service@example.org")), true, ePageNavigation::EXTERNAL},
        {inFolder, true, ePageNavigation::EXTERNAL},
        {script, true, ePageNavigation::REFUSED},
        {outside, true, ePageNavigation::REFUSED},
        {QUrl(QStringLiteral("smb://server/share")), true, ePageNavigation::REFUSED},
        {QUrl(QStringLiteral("about:blank")), true, ePageNavigation::FOLLOW},
        {QUrl(QStringLiteral("#part2")), true, ePageNavigation::FOLLOW},
    };
    for (const sCase& c : cases) {
        const sPageContext context{folder, c.workflowPage};
        EXPECT_EQ(ClassifyNavigation(c.url, context), c.expected) << c.url.toString().toStdString() << " " << c.workflowPage;
    }
    // The target is the URL's path after "goto:".
    EXPECT_EQ(GoToTarget(QUrl(QStringLiteral("goto:gas"))), QStringLiteral("gas"));
}

TEST(PageBinding, WorkflowPagesAreTheFolderAndTheScreensOwn)
{
    const QString folder = QStringLiteral("/flows/de");
    const QUrl remote(QStringLiteral("https://example.org/help"));
    // Local files in the folder or its subfolders count as workflow pages.
    EXPECT_TRUE(IsWorkflowPage(QUrl::fromLocalFile(folder + "/"), folder, QUrl()));
    EXPECT_TRUE(IsWorkflowPage(QUrl::fromLocalFile(folder + "/pages/a.html"), folder, QUrl()));
    // A sibling folder whose name starts with the same text does not count.
    EXPECT_FALSE(IsWorkflowPage(QUrl::fromLocalFile(QStringLiteral("/flows/de-other/a.html")), folder, QUrl()));
    // A remote page counts only when it equals the URL given as the third argument.
    EXPECT_TRUE(IsWorkflowPage(remote, folder, remote));
    EXPECT_FALSE(IsWorkflowPage(QUrl(QStringLiteral("https://example.org/other")), folder, remote));
}
