#pragma once

#include "devices/SiteFile.h"

#include <QString>

#include <optional>

// The dialogs that the device core and the start-up need. The window layer implements them;
// command-line tools answer on the console and tests script the answers.

// The question of the measuring-unit check when a device reports another Messwerk-Nr than the
// one expected, with every text prepared.
struct sMesswerkNrQuestion
{
    QString caption;           // "<device>: Messwerknummer geändert"
    QString text;              // connection address, expected and read number
    QString choiceExchanged;   // the device was exchanged: take the new number
    QString choiceCheckConnection; // cannot be: the connection is to be checked
    QString note;              // how to switch the check off for devices exchanged regularly
};

enum class eMesswerkNrChoice { DeviceExchanged, CheckConnection };

class IMesswerkNrPrompt
{
public:
    virtual ~IMesswerkNrPrompt() = default;
    // Modal; the user must pick one of the two choices.
    virtual eMesswerkNrChoice Ask(const sMesswerkNrQuestion& question) = 0;
};

// Prints the question to standard error and keeps the expected number (the choice that changes
// no stored data).
class CConsoleMesswerkNrPrompt : public IMesswerkNrPrompt
{
public:
    eMesswerkNrChoice Ask(const sMesswerkNrQuestion& question) override;
};

// The prompt in use for this process (a console prompt until another is installed).
IMesswerkNrPrompt& MesswerkNrPrompt();
void SetMesswerkNrPrompt(IMesswerkNrPrompt* prompt);

// The site selector of the start-up: the chosen site's name, or nothing when the user cancels.
class ISiteChooser
{
public:
    virtual ~ISiteChooser() = default;
    virtual std::optional<QString> ChooseSite(const QString& preselected) = 0;
};

// The device settings dialog of the start-up, opened while a device lacks its connection (or
// for a new device when the site has none): the edited entry, or nothing when the user
// cancels.
class IDeviceSettingsEditor
{
public:
    virtual ~IDeviceSettingsEditor() = default;
    virtual std::optional<sSiteDevice> EditDevice(const sSiteDevice& device, bool newDevice) = 0;
};
