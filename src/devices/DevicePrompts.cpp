/*
 * Keeps the process-wide measuring-unit prompt. It is the installed prompt when set, otherwise a
 * static console prompt that prints the question and answers CheckConnection.
 */
#include "devices/DevicePrompts.h"

#include <cstdio>

namespace {
IMesswerkNrPrompt* g_prompt = nullptr;
}

eMesswerkNrChoice CConsoleMesswerkNrPrompt::Ask(const sMesswerkNrQuestion& question)
{
    std::fprintf(stderr, "%s\n%s\n-> %s\n", question.caption.toLocal8Bit().constData(), question.text.toLocal8Bit().constData(),
                 question.choiceCheckConnection.toLocal8Bit().constData());
    return eMesswerkNrChoice::CheckConnection;
}

IMesswerkNrPrompt& MesswerkNrPrompt()
{
    static CConsoleMesswerkNrPrompt console;
    return g_prompt ? *g_prompt : console;
}

// Passing nullptr restores the console prompt.
void SetMesswerkNrPrompt(IMesswerkNrPrompt* prompt)
{
    g_prompt = prompt;
}
