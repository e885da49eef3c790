/*
 * Implements the screen moves on a history of indices: showing a screen appends its index, Back
 * removes the last one, and the current screen is always the last entry (-1 when the history is
 * empty).
 */
#include "workflow/WorkflowNavigator.h"

bool CWorkflowNavigator::Start()
{
    // Clearing first lets a restart begin with a one-entry history, so Back is disabled on the
    // first screen.
    m_history.clear();
    if (m_workflow.screens.empty())
        return false;
    Show(0);
    return true;
}

const sWorkflowScreen* CWorkflowNavigator::CurrentScreen() const
{
    const int index = Current();
    return index < 0 ? nullptr : &m_workflow.screens[size_t(index)];
}

bool CWorkflowNavigator::NextEnds() const
{
    const sWorkflowScreen* screen = CurrentScreen();
    return !screen || screen->final;
}

bool CWorkflowNavigator::Next()
{
    if (NextEnds())
        return true;
    // An empty or unknown nextscreen gives -1 from IndexOf, and the move falls back to the screen
    // after the current one.
    const int named = IndexOf(CurrentScreen()->nextScreen);
    Show(named >= 0 ? named : Current() + 1);
    return false;
}

bool CWorkflowNavigator::Back()
{
    if (!BackEnabled())
        return false;
    // The previous screen shows again without a new history entry.
    m_history.removeLast();
    return true;
}

bool CWorkflowNavigator::GoTo(const QString& id)
{
    const int index = IndexOf(id);
    if (index < 0)
        return false;
    Show(index);
    return true;
}

int CWorkflowNavigator::IndexOf(const QString& id) const
{
    if (id.isEmpty())
        return -1;
    // With duplicate ids, the first screen in file order is the one found.
    for (size_t i = 0; i < m_workflow.screens.size(); ++i) {
        if (m_workflow.screens[i].id == id)
            return int(i);
    }
    return -1;
}
