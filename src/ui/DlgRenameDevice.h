#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;

// "Umbenennen <name>": a new name for a device. The name must not be empty, must be usable in a
// file name and must differ from the names of the site's other devices; an unchanged name ends
// the dialog as cancelled.
class CDlgRenameDevice : public QDialog
{
    Q_OBJECT

public:
    CDlgRenameDevice(const QString& currentName, QStringList otherNames, QWidget* parent = nullptr);

    QString NewName() const { return m_newName; }

    void accept() override;

private:
    QString m_currentName;
    QStringList m_otherNames;
    QString m_newName;
    QLineEdit* m_name;
};
