/*
 * Tests the files behind a list of sites. It covers how a site name becomes a file name and how
 * the site XML file is read, defaulted and written back. It also checks which names a new site may
 * not take and how a site file is moved around the listing of its new name. Finally it checks how
 * the tree of sites and folders is read, searched, renamed and written. Every test works in fresh
 * folders from the test environment, and the name rules are compared against German texts.
 */
#include "base/Language.h"
#include "devices/SiteFile.h"
#include "devices/SiteNames.h"
#include "devices/SitesFile.h"

#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(SiteFile, FileNamesReplaceTheCharactersFileNamesCannotHold)
{
    EXPECT_EQ(SiteFileName(QStringLiteral("  Hall 7  ")), QStringLiteral("Hall 7.xml"));
    EXPECT_EQ(SiteFileName(QStringLiteral("a\\b/c:d*e?f\"g<h>i|j")), QStringLiteral("a_b_c_d_e_f_g_h_i_j.xml"));
    // The slashes of "../../etc" become underscores, so the name stays a single file inside the
    // given folder; the dots are kept.
    EXPECT_EQ(SiteFilePath(QStringLiteral("/x/dmx"), QStringLiteral("../../etc")), QStringLiteral("/x/dmx/.._.._etc.xml"));
}

TEST(SiteFile, RoundTripKeepsEveryFieldAndTheSiteLists)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("site"));
    const QString path = folder + QStringLiteral("/Hall.xml");
    // The first device is serial and sets every field; the second gives only a name and a TCP
    // address.
    ASSERT_TRUE(TestEnv::WriteFile(path, R"(<?xml version="1.0"?>
<site client="Stadtwerke" location="Nord" country="Deutschland" image_for_reports="/img/logo.jpg">
  <devices>
    <device><name>Meter 1</name><visibility>7</visibility><messwerknr>4000000001</messwerknr><state_messwerknr>1</state_messwerknr>
      <mbisip>0</mbisip><mbadr>17</mbadr><comport>COM3</comport><baud>19200</baud><bps>7E2</bps><mbtimeout>200</mbtimeout>
      <ignore_messwerknr>true</ignore_messwerknr></device>
    <device><name>Meter 2</name><ipadresse>127.0.0.1</ipadresse><ipport>1502</ipport></device>
  </devices>
  <usrlist><list name="Mine"/></usrlist>
  <usrplot><plot name="Flow"/></usrplot>
</site>)"));
    sSiteFile site;
    ASSERT_TRUE(site.Read(path));
    ASSERT_EQ(site.devices.size(), 2u);
    EXPECT_EQ(site.client, QStringLiteral("Stadtwerke"));
    EXPECT_EQ(site.imageForReports, QStringLiteral("/img/logo.jpg"));
    const sSiteDevice& serial = site.devices[0];
    EXPECT_EQ(serial.visibility, 7u);
    EXPECT_EQ(serial.messwerkNr, 4000000001u);
    EXPECT_EQ(serial.messwerkState, 1);
    // An mbisip of 0 makes the device serial.
    EXPECT_FALSE(serial.settings.isTcp);
    EXPECT_EQ(serial.settings.modbusAddress, 17);
    EXPECT_EQ(serial.settings.comPort, QStringLiteral("COM3"));
    EXPECT_EQ(serial.settings.baud, 19200);
    EXPECT_EQ(serial.settings.lineFormat, QStringLiteral("7E2"));
    EXPECT_EQ(serial.settings.timeoutMs, 200);
    EXPECT_TRUE(serial.settings.ignoreMesswerkNr);
    // Missing fields take the defaults: a TCP device at 38400 baud.
    const sSiteDevice& tcp = site.devices[1];
    EXPECT_TRUE(tcp.settings.isTcp);
    EXPECT_EQ(tcp.settings.baud, 38400);
    // A missing visibility defaults to 2.
    EXPECT_EQ(tcp.visibility, 2u);
    EXPECT_EQ(tcp.settings.ipPort, 1502);

    const QString copy = folder + QStringLiteral("/Copy.xml");
    // Writing a copy and reading it back keeps the device fields and also the site's list and plot
    // elements.
    ASSERT_TRUE(site.Write(copy));
    sSiteFile back;
    ASSERT_TRUE(back.Read(copy));
    ASSERT_EQ(back.devices.size(), 2u);
    EXPECT_EQ(back.devices[0].settings.lineFormat, QStringLiteral("7E2"));
    EXPECT_EQ(back.devices[0].messwerkNr, 4000000001u);
    EXPECT_EQ(back.devices[1].settings.ipAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(back.country, QStringLiteral("Deutschland"));
    EXPECT_EQ(XmlAttribute(XmlChild(back.SiteListsElement("usrlist"), "list"), "name"), QStringLiteral("Mine"));
    EXPECT_TRUE(back.SiteListsElement("usrplot"));
    const QByteArray written = TestEnv::ReadFile(copy);
    // The written text uses "true" for the flag and 0 for a serial device's mbisip.
    EXPECT_TRUE(written.contains("<ignore_messwerknr>true</ignore_messwerknr>"));
    EXPECT_TRUE(written.contains("<mbisip>0</mbisip>"));
}

TEST(SiteFile, BadFieldsKeepTheirDefaults)
{
    const QString path = TestEnv::NewFolder(QStringLiteral("site")) + QStringLiteral("/Bad.xml");
    // Each field is out of range or of the wrong kind: negative numbers, a state of 2, a baud that
    // is not a number, and "yes" for a boolean.
    ASSERT_TRUE(TestEnv::WriteFile(path, R"(<site><devices><device><visibility>-5</visibility><messwerknr>-1</messwerknr>
      <state_messwerknr>2</state_messwerknr><baud>fast</baud><ignore_messwerknr>yes</ignore_messwerknr></device></devices></site>)"));
    sSiteFile site;
    ASSERT_TRUE(site.Read(path));
    ASSERT_EQ(site.devices.size(), 1u);
    // Each bad field falls back to the default a missing field gets: visibility 2, number 0, state
    // 0, 38400 baud and the flag off.
    EXPECT_EQ(site.devices[0].visibility, 2u);
    EXPECT_EQ(site.devices[0].messwerkNr, 0u);
    EXPECT_EQ(site.devices[0].messwerkState, 0); // a declared mismatch is not kept over a restart
    EXPECT_EQ(site.devices[0].settings.baud, 38400);
    EXPECT_FALSE(site.devices[0].settings.ignoreMesswerkNr);
}

TEST(SiteFile, WrongRootOrMissingFileIsRefused)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("site"));
    // The root element is sites, not site, so the file is refused even though it is well-formed
    // XML.
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/x.xml"), "<sites/>"));
    sSiteFile site;
    EXPECT_FALSE(site.Read(folder + QStringLiteral("/x.xml")));
    EXPECT_FALSE(site.Read(folder + QStringLiteral("/missing.xml")));
}

TEST(SiteNames, RulesInTheirOrder)
{
    // The problems are compared as German texts, so the language is set first.
    CLanguage::Instance().Set(LANG_GERMAN);
    const QString folder = TestEnv::NewFolder(QStringLiteral("names"));
    // The existing file "Hall 7.xml" makes that name taken.
    ASSERT_TRUE(TestEnv::WriteFile(folder + QStringLiteral("/Hall 7.xml"), "<site/>"));
    struct sCase
    {
        const char* name;
        const char* problem;
    };
    // Each case trips one rule: a blank name, a character a file name cannot hold, a reserved name
    // compared without regard to case and quoted trimmed, or a name whose file already exists. An
    // empty problem means the name is accepted. The last group shows that a reserved name must
    // match as a whole, since an extension, an unpadded number, another suffix or a prefix word
    // makes it acceptable.
    const sCase cases[] = {
        {"   ", "Anlagenname fehlt"},
        {"a/b", "Der Name muss ein gültiger Filename sein"},
        {"x|", "Der Name muss ein gültiger Filename sein"},
        {"Usrlist", "Usrlist hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {"plant_ISP", "plant_ISP hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {"SITE", "SITE hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {" Hall 7 ", "Anlage Hall 7 schon vorhanden"},
        {"Hall 8", ""},
        {"_isp", "_isp hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        // The program's own files: the sites tree, the lists and plots, the tables of each version.
        {"sites", "sites hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {" SITES ", "SITES hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {"usrplot", "usrplot hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {"DefList", "DefList hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {"defplot", "defplot hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {"Varlix_003_ErrorBits", "Varlix_003_ErrorBits hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        {"varlix_1000_arch", "varlix_1000_arch hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen."},
        // Names near them that name no file of the program.
        {"sites.xml", ""},
        {"Varlix_3_Arch", ""},
        {"Varlix_003_Matrix", ""},
        {"my sites", ""},
    };
    // A failing case prints the name it was checking.
    for (const sCase& c : cases)
        EXPECT_EQ(SiteNameProblem(QString::fromUtf8(c.name), folder), QString::fromUtf8(c.problem)) << c.name;

    CScriptedPrompt prompt;
    // CheckSiteName shows the problem through the prompt and returns false. The accepted name adds
    // no message, so exactly one is recorded.
    EXPECT_FALSE(CheckSiteName(QStringLiteral(""), folder));
    EXPECT_TRUE(CheckSiteName(QStringLiteral("Hall 9"), folder));
    EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("Anlagenname fehlt")});
}

TEST(SiteFile, MovingAFileListsTheNewNameWhileBothFilesExist)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("move"));
    const QString from = folder + QStringLiteral("/Hall 7.xml");
    const QString to = folder + QStringLiteral("/Hall 8.xml");
    ASSERT_TRUE(TestEnv::WriteFile(from, "<site client=\"A\"/>"));

    // The sites file fails to take the new name: the files stay as they were.
    EXPECT_FALSE(MoveSiteFile(from, to, [] { return false; }));
    EXPECT_EQ(TestEnv::ReadFile(from), QByteArray("<site client=\"A\"/>"));
    EXPECT_FALSE(QFileInfo::exists(to));

    // While the new name is listed, a crash leaves the file under either name the sites file may hold.
    bool bothExisted = false;
    // The callback records whether both files existed while it ran. This shows the copy is made
    // before listing and the source is removed only after the listing succeeds.
    EXPECT_TRUE(MoveSiteFile(from, to, [&] { return bothExisted = QFileInfo::exists(from) && QFileInfo::exists(to); }));
    EXPECT_TRUE(bothExisted);
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(TestEnv::ReadFile(to), QByteArray("<site client=\"A\"/>"));

    // Another site's file is never overwritten; a site without a file only gets listed.
    ASSERT_TRUE(TestEnv::WriteFile(from, "<site client=\"B\"/>"));
    int listed = 0;
    // An existing target is refused before the callback runs, so listed is still 0 after this
    // call.
    EXPECT_FALSE(MoveSiteFile(from, to, [&] { return ++listed > 0; }));
    EXPECT_EQ(TestEnv::ReadFile(to), QByteArray("<site client=\"A\"/>"));
    // A missing source only runs the callback and succeeds, which brings listed to 1.
    EXPECT_TRUE(MoveSiteFile(folder + QStringLiteral("/none.xml"), folder + QStringLiteral("/other.xml"), [&] { return ++listed > 0; }));
    EXPECT_EQ(listed, 1);
}

TEST(SitesFile, TreeRoundTripAndRename)
{
    const QString path = TestEnv::NewFolder(QStringLiteral("sites")) + QStringLiteral("/sites.xml");
    // The root element's name is not checked, elements other than site and folder are skipped, and
    // folders nest.
    ASSERT_TRUE(TestEnv::WriteFile(path, R"(<anything><site name="A"/><other name="skipped"/>
      <folder name="F"><site name="B"/><folder name="G"><site name="C"/></folder></folder></anything>)"));
    std::vector<sSiteTreeItem> items = CSitesFile::Read(path);
    // The two top items are site A and folder F. F holds B and folder G, and G holds C.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].children[1].children[0].name, QStringLiteral("C"));
    EXPECT_TRUE(CSitesFile::FindSite(items, QStringLiteral("C")));
    EXPECT_FALSE(CSitesFile::FindSite(items, QStringLiteral("F"))); // a folder is not a site

    // Renaming onto a name already in the tree is refused.
    EXPECT_FALSE(CSitesFile::RenameSite(items, QStringLiteral("C"), QStringLiteral("A")));
    EXPECT_TRUE(CSitesFile::RenameSite(items, QStringLiteral("C"), QStringLiteral("D")));
    ASSERT_TRUE(CSitesFile::Write(path, items));
    // Comparing the read tree with the renamed one shows that Write keeps the whole nested
    // structure.
    EXPECT_EQ(CSitesFile::Read(path), items);
    // A missing file reads as an empty tree.
    EXPECT_TRUE(CSitesFile::Read(path + QStringLiteral(".missing")).empty());
}
