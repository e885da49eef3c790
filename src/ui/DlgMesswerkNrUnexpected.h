#pragma once

#include "devices/DevicePrompts.h"

#include <QDialog>

class QButtonGroup;
class QPushButton;

// Asks what an unexpected Messwerk-Nr means: the device was exchanged, or the connection is
// to be checked. OK stays disabled until one of the two is chosen; there is no way around the
// choice.
class CDlgMesswerkNrUnexpected : public QDialog
{
    Q_OBJECT

public:
    explicit CDlgMesswerkNrUnexpected(const sMesswerkNrQuestion& question, QWidget* parent = nullptr);

    eMesswerkNrChoice Choice() const;
    QPushButton* OkButton() const { return m_ok; }

    void reject() override;

private:
    QButtonGroup* m_choices;
    QPushButton* m_ok;
};

// The measuring-unit question of the device core, answered with the dialog.
class CMesswerkNrDialogPrompt : public IMesswerkNrPrompt
{
public:
    eMesswerkNrChoice Ask(const sMesswerkNrQuestion& question) override;
};
