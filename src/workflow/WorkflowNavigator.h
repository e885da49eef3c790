#pragma once

#include "workflow/WorkflowFile.h"

#include <QList>
#include <QString>

// The screen state machine of a workflow: which screen shows, the history of visited screens
// (most recent last) and where the buttons lead. It knows nothing of windows; the dialog shows
// the current screen after each move.
class CWorkflowNavigator
{
public:
    explicit CWorkflowNavigator(const sWorkflow& workflow)
        : m_workflow(workflow)
    {
    }

    // Shows the first screen; false for a workflow without screens.
    bool Start();

    // "Weiter": true when the workflow ends (a final screen); else the screen named by
    // nextscreen, or the following one when nextscreen is empty or names no screen.
    bool Next();
    // "Zurück": the previous screen of the history again; false (nothing changes) on the first.
    bool Back();
    // An extra button or a "goto:" link: the screen with that id; false (the current screen
    // stays) for an unknown id.
    bool GoTo(const QString& id);

    int Current() const { return m_history.isEmpty() ? -1 : m_history.last(); }
    const sWorkflowScreen* CurrentScreen() const;
    const QList<int>& History() const { return m_history; }
    bool BackEnabled() const { return m_history.size() > 1; }
    // The "Weiter" button ends the workflow here (and reads "OK").
    bool NextEnds() const;
    // The index of the screen with an id, or -1.
    int IndexOf(const QString& id) const;

private:
    void Show(int index) { m_history.append(index); }

    const sWorkflow& m_workflow;
    QList<int> m_history;
};
