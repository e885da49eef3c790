#pragma once

#include "base/UserPrompt.h"

#include <QStringList>

#include <deque>

// A user prompt for tests: records every message and gives the scripted answers in order
// (OK, or the last button's default, when the script has run out). Installs itself as the
// process's prompt for its lifetime.
class CScriptedPrompt : public IUserPrompt
{
public:
    CScriptedPrompt();
    ~CScriptedPrompt() override;

    eMsgAnswer ShowMessage(eMsgButtons buttons, const QString& text) override;
    QString ChooseFolder(const QString& title, const QString& startFolder) override;

    std::deque<eMsgAnswer> answers;
    std::deque<QString> folders;
    QStringList messages;
    QStringList folderTitles;

private:
    IUserPrompt* m_previous;
};
