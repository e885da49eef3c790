/*
 * Routes prompts to an installed IUserPrompt, or while none is set to a console prompt that prints
 * the text and answers cautiously.
 */
#include "base/UserPrompt.h"

#include <cstdio>

namespace {
IUserPrompt* g_prompt = nullptr;
}

eMsgAnswer CConsolePrompt::ShowMessage(eMsgButtons buttons, const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    switch (buttons) {
    case eMsgButtons::Ok: return eMsgAnswer::Ok;
    case eMsgButtons::OkCancel: return eMsgAnswer::Cancel;
    case eMsgButtons::YesNo: return eMsgAnswer::No;
    case eMsgButtons::AbortRetryIgnore: return eMsgAnswer::Abort;
    case eMsgButtons::RetryCancel: return eMsgAnswer::Cancel;
    }
    return eMsgAnswer::Cancel;
}

QString CConsolePrompt::ChooseFolder(const QString&, const QString&)
{
    return {};
}

IUserPrompt& UserPrompt()
{
    static CConsolePrompt console;
    return g_prompt ? *g_prompt : console;
}

void SetUserPrompt(IUserPrompt* prompt)
{
    // The prompt is not owned; passing null goes back to the console prompt.
    g_prompt = prompt;
}
