#pragma once

#include <QDialog>
#include <QList>

class CDeviceWerte;
class QButtonGroup;
class QComboBox;
class QRadioButton;

// "Neue benutzerdefinierte Liste: Auswahl Typ": the kind of a new list (the first preselected)
// and, for a list of new parameters, the older and the newer matrix version. "Bearbeiten" goes on
// to the list editor.
class CDlgAddCustomList : public QDialog
{
    Q_OBJECT
public:
    // versions: the installed matrix versions, newest first.
    CDlgAddCustomList(const QList<CDeviceWerte*>& versions, QWidget* parent = nullptr);

    int Kind() const; // eListKind 0..3
    CDeviceWerte* OlderVersion() const;
    CDeviceWerte* NewerVersion() const;

    QRadioButton* KindChoice(int kind) const;
    QComboBox* OlderChoice() const { return m_older; }
    QComboBox* NewerChoice() const { return m_newer; }

private:
    QButtonGroup* m_kinds;
    QComboBox* m_older;
    QComboBox* m_newer;
};
