/*
 * Implements the scripted prompt. Construction saves the current process prompt and then installs
 * this one; destruction puts the saved one back. Instances must therefore end in the reverse order
 * of their creation.
 */
#include "support/ScriptedPrompt.h"

CScriptedPrompt::CScriptedPrompt()
    : m_previous(&UserPrompt())
{
    SetUserPrompt(this);
}

CScriptedPrompt::~CScriptedPrompt()
{
    SetUserPrompt(m_previous);
}

eMsgAnswer CScriptedPrompt::ShowMessage(eMsgButtons buttons, const QString& text)
{
    messages.append(text);
    // Scripted answers are used first, one for each message, whatever buttons the message offers.
    if (!answers.empty()) {
        const eMsgAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    if (buttons == eMsgButtons::AbortRetryIgnore)
        return eMsgAnswer::Abort;
    if (buttons == eMsgButtons::RetryCancel)
        return eMsgAnswer::Cancel;
    return buttons == eMsgButtons::YesNo ? eMsgAnswer::Yes : eMsgAnswer::Ok;
}

QString CScriptedPrompt::ChooseFolder(const QString& title, const QString&)
{
    folderTitles.append(title);
    if (folders.empty())
        return {};
    const QString folder = folders.front();
    folders.pop_front();
    return folder;
}
