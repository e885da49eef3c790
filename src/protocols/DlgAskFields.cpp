/*
 * Builds a dialog with one QLineEdit per prompt in a form layout and keeps the inputs in m_inputs
 * at the same index as their prompt in m_prompts. Answers pairs the two lists by that index. Focus
 * starts in the first input.
 */
#include "protocols/DlgAskFields.h"

#include "base/UiText.h"
#include "protocols/ProtocolsTexts.h"
#include "ui/DialogButtons.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgAskFields::CDlgAskFields(const QStringList& prompts, QWidget* parent)
    : QDialog(parent)
    , m_prompts(prompts)
{
    setWindowTitle(LoadUiText(TXT_PROT_ASK_FIELDS));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (int index = 0; index < m_prompts.size(); ++index) {
        auto* input = new QLineEdit(this);
        // Numbered names, askField0, askField1 and so on, so that each input can be found by name.
        input->setObjectName(QStringLiteral("askField%1").arg(index));
        input->setMinimumWidth(260);
        form->addRow(m_prompts[index], input);
        m_inputs.append(input);
    }
    layout->addLayout(form);
    layout->addWidget(AddOkCancelButtons(this));
    if (!m_inputs.isEmpty())
        m_inputs.constFirst()->setFocus();
}

QMap<QString, QString> CDlgAskFields::Answers() const
{
    QMap<QString, QString> answers;
    // QMap keys on the prompt text, so for a repeated prompt only the last input's text is kept.
    for (int index = 0; index < m_prompts.size(); ++index)
        answers.insert(m_prompts[index], m_inputs[index]->text());
    return answers;
}
