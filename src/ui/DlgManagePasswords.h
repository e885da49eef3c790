#pragma once

#include <QDialog>

class CLogin;
class QTableWidget;

// "Passworte verwalten": the user password entries in a grid of name, password and level.
// A stored password is never shown: its cell shows a mask and keeps the stored hash until the
// user types a new password.
class CDlgManagePasswords : public QDialog
{
    Q_OBJECT

public:
    enum eColumn { COL_NAME, COL_PASSWORD, COL_LEVEL };

    explicit CDlgManagePasswords(CLogin& login, QWidget* parent = nullptr);

    QTableWidget* Grid() const { return m_grid; }
    static QString PasswordMask();

    void accept() override;

private:
    void AppendRow(const QString& name, const QString& storedHash, int level);
    void OnCellChanged(int row, int column);
    // Where the user corrects a refused row.
    void SelectPasswordCell(int row);

    CLogin& m_login;
    QTableWidget* m_grid;
};
