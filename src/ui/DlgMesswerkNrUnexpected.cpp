/*
 * Shows a question from the device core in a modal dialog: its text, two radio choices (device
 * exchanged, check connection) and a note. OK becomes enabled only after a choice is clicked. The
 * close button is removed and reject does nothing, so OK is how the user leaves.
 * CMesswerkNrDialogPrompt runs the dialog over the active window and returns Choice.
 */
#include "ui/DlgMesswerkNrUnexpected.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgMesswerkNrUnexpected::CDlgMesswerkNrUnexpected(const sMesswerkNrQuestion& question, QWidget* parent)
    : QDialog(parent)
    , m_choices(new QButtonGroup(this))
{
    setWindowTitle(question.caption);
    // The choice is required: the window offers no close button.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* text = new QLabel(question.text, this);
    // Plain text, so the question is shown as written and never read as markup.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    layout->addSpacing(8);

    const std::pair<QString, eMesswerkNrChoice> choices[] = {{question.choiceExchanged, eMesswerkNrChoice::DeviceExchanged},
                                                             {question.choiceCheckConnection, eMesswerkNrChoice::CheckConnection}};
    for (const auto& [label, choice] : choices) {
        auto* button = new QRadioButton(label, this);
        // The group id is the enum's value, which lets Choice map checkedId back to the choice.
        m_choices->addButton(button, int(choice));
        layout->addWidget(button);
    }

    auto* note = new QLabel(question.note, this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    layout->addSpacing(8);
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(LoadUiText(TXT_OK));
    // OK stays disabled until idClicked enables it, so it can never accept with nothing chosen.
    m_ok->setEnabled(false);
    m_ok->setDefault(true);
    layout->addWidget(buttons);

    connect(m_choices, &QButtonGroup::idClicked, this, [this] { m_ok->setEnabled(true); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgMesswerkNrUnexpected::accept);
}

eMesswerkNrChoice CDlgMesswerkNrUnexpected::Choice() const
{
    // Without a choice (the dialog closed by the program) nothing stored is changed.
    return m_choices->checkedId() == int(eMesswerkNrChoice::DeviceExchanged) ? eMesswerkNrChoice::DeviceExchanged
                                                                             : eMesswerkNrChoice::CheckConnection;
}

void CDlgMesswerkNrUnexpected::reject()
{
    // Escape does not leave the question unanswered.
}

eMesswerkNrChoice CMesswerkNrDialogPrompt::Ask(const sMesswerkNrQuestion& question)
{
    CDlgMesswerkNrUnexpected dialog(question, QApplication::activeWindow());
    dialog.exec();
    // The result of exec is ignored; the choice is read from the dialog after it ends.
    return dialog.Choice();
}
