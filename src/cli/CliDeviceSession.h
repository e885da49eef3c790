#pragma once

#include "cli/CliCommand.h"
#include "protocols/ParameterSet.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <memory>

class CDevice;
class CKalmedaApp;
class CMatrixCatalog;
class CMbId;
class CSite;
struct sSiteDevice;

// How a command reaches one device: a device of a saved site or a device given by its address,
// with the time it may take and, for commands that change the device, the login level.
struct sCliDeviceOptions
{
    QString site;
    QString device;
    QString ip;
    int ipPort = 502;
    QString comPort;
    int baud = 38400;
    QString lineFormat = QStringLiteral("8N1");
    int address = 1;
    QString deviceName;
    int timeoutSeconds = 10;
    QString level;
    QString password;

    // Takes one of the options above (connection, --timeout, --level, --password).
    eCliOption Take(const QString& option, const QString& value);
    // Exactly one way to the device must be given.
    bool Check(QString& error) const;
};

bool ParseCliNumber(const QString& text, int minimum, int maximum, int& number);

// One device of a transient site (nothing written to the user's site or reference files),
// connected and identified, on the program's own application object.
class CCliDeviceSession
{
public:
    CCliDeviceSession(sCliContext& context, const sCliDeviceOptions& options);
    ~CCliDeviceSession();

    // Settings, catalogue, login state and the transient site; false after a message.
    bool Start();
    // Opens the login level the options name with its password (read from standard input for
    // "-"); false after a message. minimumLevel is the lowest level the command accepts; action
    // names what needs it in the message ("writing").
    bool LogIn(int minimumLevel, const QString& action);
    // Creates the device and waits for its identification; 0 when it is identified, else the
    // exit code after a message.
    int Connect();

    CKalmedaApp& App() { return *m_app; }
    CDevice& Device() { return *m_device; }
    CMatrixCatalog& Catalog();
    qint64 RemainingMs() const;
    const sCliDeviceOptions& Options() const { return m_options; }

    // One round of the program's loop: results of jobs, then a monitor tick.
    void Pass(std::chrono::milliseconds pause);
    // Waits until every range of the handle has been read while the device is online.
    bool WaitForValues(CMbId& handle);
    // Reads the device's parameters (parametersOnly) or all its values within the session's
    // time, in matrix order; false after a message.
    bool ReadParameters(bool parametersOnly, ParameterSet& set);

    // Prints the message; the exit code of a failure.
    int Error(const QString& message) const;
    bool Fail(const QString& message) const;
    // ": <the device's last Modbus message>", or nothing.
    QString LastMessage() const;
    // The device's name and address for messages.
    QString Where() const;

private:
    bool Entry(sSiteDevice& entry);
    int WaitForIdentification();

    sCliContext& m_context;
    const sCliDeviceOptions& m_options;
    std::unique_ptr<CKalmedaApp> m_app;
    std::unique_ptr<CSite> m_site;
    CDevice* m_device = nullptr;
    QElapsedTimer m_deadline;
};
