/*
 * Tests CWorkflowNavigator, which walks the screens of a workflow. Start shows the first screen,
 * and Next follows a screen's nextScreen id or else the following screen, returning true once a
 * final screen ends the workflow. GoTo jumps by id, and Back returns along the History of visited
 * screen indexes.
 */
#include "workflow/WorkflowNavigator.h"

#include <gtest/gtest.h>

namespace {
// Builds screens with the given ids and nextScreen texts and marks the last one final; the list
// must not be empty, since back() is called on the result.
sWorkflow Screens(std::initializer_list<std::pair<const char*, const char*>> idsAndNext)
{
    sWorkflow workflow;
    for (const auto& [id, next] : idsAndNext) {
        sWorkflowScreen screen;
        screen.id = QString::fromLatin1(id);
        screen.nextScreen = QString::fromLatin1(next);
        workflow.screens.push_back(screen);
    }
    workflow.screens.back().final = true;
    return workflow;
}
} // namespace

TEST(WorkflowNavigator, NextFollowsNextScreenOrTheFollowingOne)
{
    const sWorkflow workflow = Screens({{"a", "c"}, {"b", ""}, {"c", "missing"}, {"d", ""}});
    CWorkflowNavigator navigator(workflow);
    ASSERT_TRUE(navigator.Start());
    EXPECT_EQ(navigator.Current(), 0);
    EXPECT_FALSE(navigator.BackEnabled());
    // Next returns false while the workflow goes on.
    EXPECT_FALSE(navigator.Next());
    EXPECT_EQ(navigator.Current(), 2) << "nextscreen names c";
    EXPECT_FALSE(navigator.Next());
    EXPECT_EQ(navigator.Current(), 3) << "a missing id moves to the following screen";
    EXPECT_TRUE(navigator.NextEnds());
    EXPECT_TRUE(navigator.Next()) << "the last screen ends the workflow";
    // Ending adds no entry, so the history stays {0, 2, 3}.
    EXPECT_EQ(navigator.History(), (QList<int>{0, 2, 3}));
}

TEST(WorkflowNavigator, BackShowsThePreviousScreenWithoutANewEntry)
{
    const sWorkflow workflow = Screens({{"a", ""}, {"b", ""}, {"c", ""}});
    CWorkflowNavigator navigator(workflow);
    navigator.Start();
    EXPECT_FALSE(navigator.Back()) << "nothing before the first screen";
    navigator.Next();
    EXPECT_TRUE(navigator.BackEnabled());
    EXPECT_TRUE(navigator.Back());
    EXPECT_EQ(navigator.Current(), 0);
    // Back removes the current entry instead of adding the previous screen again.
    EXPECT_EQ(navigator.History(), (QList<int>{0}));
    EXPECT_FALSE(navigator.BackEnabled());
}

TEST(WorkflowNavigator, GoToKnownIdsOnly)
{
    const sWorkflow workflow = Screens({{"a", ""}, {"b", ""}, {"c", ""}});
    CWorkflowNavigator navigator(workflow);
    navigator.Start();
    EXPECT_TRUE(navigator.GoTo(QStringLiteral("c")));
    EXPECT_TRUE(navigator.NextEnds());
    EXPECT_FALSE(navigator.GoTo(QStringLiteral("nowhere")));
    EXPECT_FALSE(navigator.GoTo(QString()));
    EXPECT_EQ(navigator.Current(), 2) << "an unknown id keeps the screen";
    EXPECT_TRUE(navigator.GoTo(QStringLiteral("a")));
    // GoTo adds an entry as Next does, so Back from "a" returns to "c", index 2.
    EXPECT_EQ(navigator.History(), (QList<int>{0, 2, 0}));
    EXPECT_TRUE(navigator.Back());
    EXPECT_EQ(navigator.Current(), 2);
}

TEST(WorkflowNavigator, FinalScreenEndsBeforeTheLast)
{
    sWorkflow workflow = Screens({{"a", ""}, {"b", ""}});
    workflow.screens[0].final = true;
    CWorkflowNavigator navigator(workflow);
    navigator.Start();
    EXPECT_TRUE(navigator.NextEnds());
    EXPECT_TRUE(navigator.Next());
    // Ending on a final screen leaves that screen current.
    EXPECT_EQ(navigator.Current(), 0);
}

TEST(WorkflowNavigator, WorkflowWithoutScreensShowsNothing)
{
    const sWorkflow workflow;
    CWorkflowNavigator navigator(workflow);
    EXPECT_FALSE(navigator.Start());
    EXPECT_EQ(navigator.CurrentScreen(), nullptr);
    EXPECT_TRUE(navigator.NextEnds());
    EXPECT_FALSE(navigator.BackEnabled());
}
