/*
 * Implements the user-prompt interface with modal Qt message boxes and the platform's folder
 * dialog. ShowMessage and AskWithWarning both go through Show. Show builds a box titled with the
 * application name and parented to the active window, relabels the standard buttons with the
 * program's own texts, and maps the clicked button back to an eMsgAnswer.
 */
#include "ui/MessageBoxPrompt.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "ui/UiTexts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

eMsgAnswer CMessageBoxPrompt::ShowMessage(eMsgButtons buttons, const QString& text)
{
    // Only Yes/No questions get the question icon; every other button set is shown as a warning.
    return Show(buttons == eMsgButtons::YesNo ? QMessageBox::Question : QMessageBox::Warning, buttons, text);
}

eMsgAnswer CMessageBoxPrompt::AskWithWarning(const QString& text)
{
    return Show(QMessageBox::Warning, eMsgButtons::YesNo, text);
}

eMsgAnswer CMessageBoxPrompt::Show(QMessageBox::Icon icon, eMsgButtons buttons, const QString& text)
{
    // The box starts with no buttons because the switch below sets them per button set. With the
    // active window as parent the box stays modal over it; with no active window the box is
    // top-level.
    QMessageBox box(icon, LoadUiText(TXT_APP_NAME), text, QMessageBox::NoButton, QApplication::activeWindow());
    switch (buttons) {
    case eMsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case eMsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.button(QMessageBox::Cancel)->setText(LoadUiText(TXT_CANCEL));
        break;
    case eMsgButtons::YesNo:
        // Qt's own button texts are English without a translator; the program has its own.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(LoadUiText(TXT_UI_YES));
        box.button(QMessageBox::No)->setText(LoadUiText(TXT_UI_NO));
        break;
    case eMsgButtons::AbortRetryIgnore:
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        // Abort carries the cancel text, so the user sees Cancel, Retry and Ignore, but the answer
        // is still Abort.
        box.button(QMessageBox::Abort)->setText(LoadUiText(TXT_CANCEL));
        box.button(QMessageBox::Retry)->setText(LoadUiText(TXT_UI_RETRY));
        box.button(QMessageBox::Ignore)->setText(LoadUiText(TXT_UI_IGNORE));
        break;
    case eMsgButtons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box.button(QMessageBox::Retry)->setText(LoadUiText(TXT_UI_RETRY));
        box.button(QMessageBox::Cancel)->setText(LoadUiText(TXT_CANCEL));
        break;
    }
    // exec blocks until the box closes. Cancel, and any result not listed here, comes back as
    // Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok: return eMsgAnswer::Ok;
    case QMessageBox::Yes: return eMsgAnswer::Yes;
    case QMessageBox::No: return eMsgAnswer::No;
    case QMessageBox::Abort: return eMsgAnswer::Abort;
    case QMessageBox::Retry: return eMsgAnswer::Retry;
    case QMessageBox::Ignore: return eMsgAnswer::Ignore;
    default: return eMsgAnswer::Cancel;
    }
}

void CMessageBoxPrompt::ShowInformation(const QString& text)
{
    QMessageBox box(QMessageBox::Information, LoadUiText(TXT_APP_NAME), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

QString CMessageBoxPrompt::ChooseFolder(const QString& title, const QString& startFolder)
{
    // QFileDialog returns an empty string when the user cancels the chooser.
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, startFolder);
}
