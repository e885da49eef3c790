/*
 * Tests the reading of workflow XML files. ParseWorkflow turns a root "wkz" element into a title,
 * a size and a list of screens, resolving help files against the folder of the path it is given.
 * IsUrlText decides which texts are links, WorkflowCatalogue decides which files of the workflow
 * folders are offered, and FindWorkflowFile decides where a stored path is found.
 */
#include "workflow/WorkflowCatalog.h"
#include "workflow/WorkflowFile.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
std::optional<sWorkflow> Parse(const char* xml)
{
    // The fixed path makes "/work/flows" the workflow's folder and the base of relative help
    // paths.
    return ParseWorkflow(QByteArray(xml), QStringLiteral("/work/flows/job.xml"));
}
} // namespace

TEST(WorkflowFile, ReadsRootScreensListsHelpAndButtons)
{
    const std::optional<sWorkflow> workflow = Parse(R"(<?xml version="1.0"?>
<wkz title="Job" width="700" height="500" gridheight="120">
  <screen id="a" title="First" hideback="true" nextscreen="c">
    <valuelist><v macro="Qm"/><v macro=" Pressure "/><v other="x"/></valuelist>
    <help src="pages\intro.html"/>
    <button1 goto="c"> Jump </button1>
  </screen>
  <screen id="b" title="Second" hidenext="true" final="true" gridheight="0">
    <help src="https://example.org/help"/>
  </screen>
  <screen id="c" title="Third">
    <help><p ReadFromDEVICE="Qm:W">x</p><![CDATA[<b>bold</b>]]></help>
    <button2 goto="a">Again</button2>
  </screen>
</wkz>)");
    ASSERT_TRUE(workflow);
    EXPECT_EQ(workflow->title, QStringLiteral("Job"));
    EXPECT_EQ(workflow->width, 700);
    EXPECT_EQ(workflow->height, 500);
    EXPECT_EQ(workflow->folder, QStringLiteral("/work/flows"));
    ASSERT_EQ(workflow->screens.size(), 3u);

    const sWorkflowScreen& first = workflow->screens[0];
    EXPECT_EQ(first.id, QStringLiteral("a"));
    EXPECT_TRUE(first.hideBack);
    EXPECT_FALSE(first.hideNext);
    EXPECT_EQ(first.nextScreen, QStringLiteral("c"));
    EXPECT_FALSE(first.final);
    EXPECT_EQ(first.gridHeight, 120); // the root's
    // Macros are trimmed, and a v element without a macro attribute is skipped.
    EXPECT_EQ(first.macros, (QStringList{"Qm", "Pressure"}));
    EXPECT_EQ(first.help.kind, sWorkflowHelp::FILE);
    // The backslash of the help source becomes a slash, and the relative path is joined to the
    // workflow folder.
    EXPECT_EQ(first.help.text, QStringLiteral("/work/flows/pages/intro.html"));
    // Button labels are trimmed; a button the screen does not have leaves an empty label, as
    // buttons[1] shows.
    EXPECT_EQ(first.buttons[0].label, QStringLiteral("Jump"));
    EXPECT_EQ(first.buttons[0].target, QStringLiteral("c"));
    EXPECT_TRUE(first.buttons[1].label.isEmpty());

    const sWorkflowScreen& second = workflow->screens[1];
    EXPECT_TRUE(second.hideNext);
    EXPECT_TRUE(second.final);
    // A screen's own gridheight replaces the root's, even when it is 0.
    EXPECT_EQ(second.gridHeight, 0);
    EXPECT_EQ(second.help.kind, sWorkflowHelp::URL);
    EXPECT_EQ(second.help.text, QStringLiteral("https://example.org/help"));

    const sWorkflowScreen& third = workflow->screens[2];
    EXPECT_TRUE(third.final) << "the last screen is always final";
    EXPECT_EQ(third.help.kind, sWorkflowHelp::INLINE);
    // Inline help keeps its child markup as text and takes the CDATA content unescaped.
    EXPECT_EQ(third.help.text, QStringLiteral("<p ReadFromDEVICE=\"Qm:W\">x</p><b>bold</b>"));
    EXPECT_EQ(third.buttons[1].label, QStringLiteral("Again"));
    EXPECT_EQ(third.help.kind, sWorkflowHelp::INLINE);
}

TEST(WorkflowFile, RefusesWhatIsNotAWorkflow)
{
    struct sCase
    {
        const char* name;
        const char* xml;
        bool readable;
        size_t screens;
    };
    // Text that is not well-formed, another root element and empty text are refused; a wkz root is
    // read even with no screens.
    const sCase cases[] = {
        {"not well-formed", "<wkz><screen></wkz>", false, 0},
        {"other root", "<workflow><screen id=\"a\"/></workflow>", false, 0},
        {"empty text", "", false, 0},
        {"no screens", "<wkz title=\"t\"/>", true, 0},
        {"bad numbers keep defaults", "<wkz width=\"wide\" height=\"-\"><screen id=\"a\"/></wkz>", true, 1},
        {"other children ignored", "<wkz><note/><screen id=\"a\"/><screen id=\"b\"/></wkz>", true, 2},
    };
    for (const sCase& c : cases) {
        const std::optional<sWorkflow> workflow = Parse(c.xml);
        EXPECT_EQ(workflow.has_value(), c.readable) << c.name;
        if (workflow) {
            EXPECT_EQ(workflow->screens.size(), c.screens) << c.name;
            // No readable case gives a valid size, so each keeps the default of -1 for a missing
            // or non-numeric attribute.
            EXPECT_EQ(workflow->width, -1) << c.name;
            EXPECT_EQ(workflow->height, -1) << c.name;
        }
    }
}

TEST(WorkflowFile, UrlTextsNeedASchemeAndSlashes)
{
    // A text counts as a link only with a scheme followed by "//"; a relative path, a Windows
    // drive path and "mailto:" do not.
    EXPECT_TRUE(IsUrlText(QStringLiteral("http://a/b")));
    EXPECT_TRUE(IsUrlText(QStringLiteral("file:///tmp/x.html")));
    EXPECT_FALSE(IsUrlText(QStringLiteral("pages/x.html")));
    EXPECT_FALSE(IsUrlText(QStringLiteral("C:\\flows\\x.html")));
    EXPECT_FALSE(IsUrlText(QStringLiteral("mailto:a@b")));
}

TEST(WorkflowCatalogue, OffersReadableWorkflowFilesOfBothFolders)
{
    const QString user = TestEnv::NewFolder(QStringLiteral("user-flows"));
    const QString program = TestEnv::NewFolder(QStringLiteral("program-flows"));
    ASSERT_TRUE(TestEnv::WriteFile(user + "/b.xml", "<wkz title=\"Bravo\"><screen id=\"s\"/></wkz>"));
    ASSERT_TRUE(TestEnv::WriteFile(user + "/a.xml", "<wkz><screen id=\"s\"/></wkz>"));
    // broken.xml is not well-formed, list.xml has another root and page.html does not end in .xml,
    // so none of them is offered.
    ASSERT_TRUE(TestEnv::WriteFile(user + "/broken.xml", "<wkz>"));
    ASSERT_TRUE(TestEnv::WriteFile(user + "/list.xml", "<usrlist/>"));
    ASSERT_TRUE(TestEnv::WriteFile(user + "/page.html", "<wkz/>"));
    ASSERT_TRUE(TestEnv::WriteFile(program + "/c.xml", "<wkz title=\"Charlie\"/>"));

    // The third folder does not exist and is passed over without error.
    const QList<sWorkflowEntry> entries = WorkflowCatalogue({user, program, TestEnv::Home() + "/missing"});
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].title, QStringLiteral("a")); // no title: the file name
    EXPECT_EQ(entries[1].title, QStringLiteral("Bravo"));
    EXPECT_EQ(entries[1].path, QDir(user).filePath("b.xml"));
    // c.xml has no screens and is still offered, because parsing it succeeds.
    EXPECT_EQ(entries[2].title, QStringLiteral("Charlie"));

    // A stored Windows path finds the file of that name in the folders.
    EXPECT_EQ(FindWorkflowFile(QStringLiteral("C:\\Users\\x\\Workflows_de\\c.xml"), {user, program}), QDir(program).filePath("c.xml"));
    // A path that exists is returned as it is, even with no folders to search.
    EXPECT_EQ(FindWorkflowFile(QDir(user).filePath("a.xml"), {}), QDir(user).filePath("a.xml"));
    EXPECT_TRUE(FindWorkflowFile(QStringLiteral("/nowhere/z.xml"), {user, program}).isEmpty());
}
