#pragma once

#include "base/UserPrompt.h"

#include <QMessageBox>

// Asks the user with message boxes and the platform's folder chooser.
class CMessageBoxPrompt : public IUserPrompt
{
public:
    eMsgAnswer ShowMessage(eMsgButtons buttons, const QString& text) override;
    void ShowInformation(const QString& text) override;
    eMsgAnswer AskWithWarning(const QString& text) override;
    QString ChooseFolder(const QString& title, const QString& startFolder) override;

private:
    static eMsgAnswer Show(QMessageBox::Icon icon, eMsgButtons buttons, const QString& text);
};
