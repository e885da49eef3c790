/*
 * Lets the user pick a login level from three radio buttons (Monitor, Configurator, Expert) and,
 * for any level but Monitor, type a password that CLogin checks. The constructor preselects the
 * current level. Choosing a level or typing in the field sets m_changed, and accept touches the
 * login only when that flag is set. A wrong password keeps the dialog open, clears the field and
 * turns its label red.
 */
#include "ui/DlgLogin.h"

#include "app/Login.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "ui/DialogButtons.h"
#include "ui/UiTexts.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgLogin::CDlgLogin(CLogin& login, QWidget* parent)
    : QDialog(parent)
    , m_login(login)
    , m_levels(new QButtonGroup(this))
    , m_passwordLabel(new QLabel(this))
    , m_password(new QLineEdit(this))
{
    setWindowTitle(LoadUiText(TXT_UI_PASSWORD_ENTRY));
    auto* layout = new QVBoxLayout(this);

    // Each button's id in the group is the level value itself, so checkedId and button(level)
    // translate directly between buttons and levels.
    for (int level : {LEVEL_MONITOR, LEVEL_CONFIGURATOR, LEVEL_EXPERT}) {
        auto* button = new QRadioButton(CLogin::LevelText(level), this);
        m_levels->addButton(button, level);
        layout->addWidget(button);
    }
    m_levels->button(m_login.Level())->setChecked(true);

    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    // Monitor needs no password, so the field starts disabled while Monitor is the current level.
    m_password->setEnabled(m_login.Level() != LEVEL_MONITOR);
    m_passwordLabel->setBuddy(m_password);
    ShowPasswordLabel(false);
    layout->addSpacing(6);
    layout->addWidget(m_passwordLabel);
    layout->addWidget(m_password);

    QDialogButtonBox* buttons = AddOkCancelButtons(this);
    layout->addStretch();
    layout->addWidget(buttons);

    connect(m_levels, &QButtonGroup::idClicked, this, &CDlgLogin::OnLevelChosen);
    // Typing alone counts as a change, so OK with the same level but a new password still goes
    // through the password check.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_changed = true; });

    // The password is what the user comes to type, unless they are about to leave a level.
    if (m_password->isEnabled())
        m_password->setFocus();
    else
        m_levels->button(m_login.Level())->setFocus();
}

void CDlgLogin::OnLevelChosen(int level)
{
    m_changed = true;
    m_password->setEnabled(level != LEVEL_MONITOR);
}

void CDlgLogin::ShowPasswordLabel(bool wrong)
{
    m_passwordLabel->setText(LoadUiText(wrong ? TXT_UI_WRONG_PASSWORD : TXT_UI_PASSWORD));
    // The palette is copied from the parent each time, so a later call with wrong false puts the
    // label back in its normal colour.
    QPalette palette = m_passwordLabel->parentWidget()->palette();
    if (wrong)
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_passwordLabel->setPalette(palette);
}

void CDlgLogin::accept()
{
    // Nothing chosen or typed: OK closes and leaves the login as it is.
    if (!m_changed) {
        QDialog::accept();
        return;
    }
    const int level = m_levels->checkedId();
    // Monitor is entered without any password check and with an empty user name.
    if (level == LEVEL_MONITOR) {
        m_login.LogIn(LEVEL_MONITOR, QString());
        QDialog::accept();
        return;
    }
    QString userName;
    if (m_login.CheckPassword(m_password->text(), level, &userName)) {
        // The user name filled in by a successful CheckPassword goes with the level into LogIn.
        m_login.LogIn(level, userName);
        QDialog::accept();
        return;
    }
    m_password->clear();
    ShowPasswordLabel(true);
    m_password->setFocus();
}
