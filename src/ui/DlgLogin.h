#pragma once

#include <QDialog>

class CLogin;
class QButtonGroup;
class QLabel;
class QLineEdit;

// "Passworteingabe": chooses the login level; Configurator and Expert need a password.
class CDlgLogin : public QDialog
{
    Q_OBJECT

public:
    explicit CDlgLogin(CLogin& login, QWidget* parent = nullptr);

    void accept() override;

private:
    void OnLevelChosen(int level);
    void ShowPasswordLabel(bool wrong);

    CLogin& m_login;
    QButtonGroup* m_levels;
    QLabel* m_passwordLabel;
    QLineEdit* m_password;
    bool m_changed = false;
};
