/*
 * Implements the device session that the device commands share, together with parsing of the
 * connection options. Start brings up the application object and a site that does not persist;
 * Connect adds one device, described by a site file or by the options, and waits for its
 * identification. One deadline, started in Connect, bounds identification and every later wait.
 * Each wait loop calls Pass, which sleeps, processes Qt events and ticks the site. Errors go to
 * standard error with exit code 1, and LastMessage and Where add the device's last Modbus message
 * and its address to them.
 */
#include "cli/CliDeviceSession.h"

#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/PasswordInput.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "devices/SiteFile.h"
#include "modbus/ModbusLog.h"
#include "protocols/ParameterReader.h"

#include <QCoreApplication>

#include <thread>

// The number is changed only on success, so a refused value leaves the option's default in place.
bool ParseCliNumber(const QString& text, int minimum, int maximum, int& number)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return false;
    number = value;
    return true;
}

// Example: "--ipport 70000" gives BadValue because the range is 1 to 65535, while "--foo" gives
// Unknown so that a command's own parser can claim options first.
eCliOption sCliDeviceOptions::Take(const QString& option, const QString& value)
{
    bool ok = true;
    if (option == QStringLiteral("--site"))
        site = value;
    else if (option == QStringLiteral("--device"))
        device = value;
    else if (option == QStringLiteral("--ip"))
        ip = value;
    else if (option == QStringLiteral("--ipport"))
        ok = ParseCliNumber(value, 1, 65535, ipPort);
    else if (option == QStringLiteral("--port"))
        comPort = value.toUpper();
    else if (option == QStringLiteral("--baud"))
        ok = ParseCliNumber(value, 1, 4000000, baud);
    else if (option == QStringLiteral("--format"))
        lineFormat = value.toUpper();
    else if (option == QStringLiteral("--addr"))
        ok = ParseCliNumber(value, 1, 255, address);
    else if (option == QStringLiteral("--devicename"))
        deviceName = value;
    else if (option == QStringLiteral("--timeout"))
        ok = ParseCliNumber(value, 1, 3600, timeoutSeconds);
    else if (option == QStringLiteral("--level"))
        level = value;
    else if (option == QStringLiteral("--password"))
        password = value;
    else
        return eCliOption::Unknown;
    return ok ? eCliOption::Taken : eCliOption::BadValue;
}

bool sCliDeviceOptions::Check(QString& error) const
{
    // Counts the non-empty connection options. Example: --site together with --ip gives 2 and is
    // refused, and no connection option gives 0.
    const int connections = int(!site.isEmpty()) + int(!ip.isEmpty()) + int(!comPort.isEmpty());
    if (connections != 1) {
        error = QStringLiteral("give exactly one of --site, --ip and --port");
        return false;
    }
    return true;
}

CCliDeviceSession::CCliDeviceSession(sCliContext& context, const sCliDeviceOptions& options)
    : m_context(context)
    , m_options(options)
    , m_app(std::make_unique<CKalmedaApp>())
{
}

CCliDeviceSession::~CCliDeviceSession()
{
    // The site goes first, while the application it was built from is still up.
    m_site.reset();
    m_app->Shutdown();
}

bool CCliDeviceSession::Start()
{
    // A true result from Startup ends the start here with false, before any site is created.
    if (m_app->Startup({}, QStringLiteral("kalmeda-cli"), QCoreApplication::applicationDirPath()))
        return false;
    sSiteEnvironment environment = m_app->SiteEnvironment();
    // Turning persistence off keeps the session from writing to the user's site files.
    environment.persistent = false;
    m_site = std::make_unique<CSite>(std::move(environment));
    return true;
}

bool CCliDeviceSession::LogIn(int minimumLevel, const QString& action)
{
    CLogin& login = m_app->Login();
    const int level = CLogin::LevelFromWord(m_options.level);
    if (level < minimumLevel) {
        // The message names Expert alone when the command needs Expert, and otherwise both
        // accepted levels.
        return Fail(minimumLevel == LEVEL_EXPERT ? QStringLiteral("%1 needs --level Expert with its --password").arg(action)
                                                 : QStringLiteral("%1 needs --level Configurator or Expert with its --password").arg(action));
    }
    // The password "-" (kFromStandardInput) is read from standard input, with a prompt; a failed
    // read gives an empty password.
    const QString password = m_options.password == PasswordInput::kFromStandardInput
                               ? PasswordInput::ReadLine(QStringLiteral("%1 password: ").arg(m_options.level)).value_or(QString())
                               : m_options.password;
    QString userName;
    if (!login.CheckPassword(password, level, &userName))
        return Fail(QStringLiteral("wrong password for level %1").arg(m_options.level));
    login.LogIn(level, userName);
    return true;
}

int CCliDeviceSession::Connect()
{
    sSiteDevice entry;
    if (!Entry(entry))
        return 1;
    m_device = m_site->AddDevice(entry.settings, entry.name, entry.visibility, entry.messwerkNr, entry.messwerkState, false);
    // The deadline starts here, so the time spent on identification also counts against later
    // reads.
    m_deadline.start();
    return WaitForIdentification();
}

CMatrixCatalog& CCliDeviceSession::Catalog()
{
    return m_app->Catalog();
}

qint64 CCliDeviceSession::RemainingMs() const
{
    // Clamped at zero. Example: a 10 s timeout after 12,300 ms gives 0, which every wait loop
    // treats as the end.
    return std::max<qint64>(0, m_options.timeoutSeconds * 1000LL - m_deadline.elapsed());
}

void CCliDeviceSession::Pass(std::chrono::milliseconds pause)
{
    // Sleeps first, then lets queued results arrive, then ticks the site, so the monitor sees the
    // latest answers.
    std::this_thread::sleep_for(pause);
    QCoreApplication::processEvents();
    m_site->Tick();
}

bool CCliDeviceSession::WaitForValues(CMbId& handle)
{
    // Both conditions must hold at once; a device that goes offline keeps the loop waiting until
    // the deadline.
    while (!(handle.AllValid() && m_device->IsOnline())) {
        if (RemainingMs() == 0)
            return Fail(QStringLiteral("the values of %1 could not be read within %2 s%3")
                            .arg(Where(), QString::number(m_options.timeoutSeconds), LastMessage()));
        Pass(std::chrono::milliseconds(50));
    }
    return true;
}

bool CCliDeviceSession::ReadParameters(bool parametersOnly, ParameterSet& set)
{
    CParameterReader reader(*m_device, parametersOnly);
    reader.Start();
    // On the deadline the reader is cancelled; its state is then not Finished, so the failure
    // message below reports how many ranges were done.
    while (reader.State() == CParameterReader::eState::Running) {
        if (RemainingMs() == 0) {
            reader.Cancel();
            break;
        }
        Pass(std::chrono::milliseconds(CParameterReader::kPollMs));
    }
    if (reader.State() != CParameterReader::eState::Finished)
        return Fail(QStringLiteral("the parameters of %1 could not be read (%2 of %3 ranges)%4")
                        .arg(Where())
                        .arg(reader.Done())
                        .arg(reader.Total())
                        .arg(LastMessage()));
    set = reader.Result(UserConfigFileForm());
    return true;
}

int CCliDeviceSession::Error(const QString& message) const
{
    m_context.err << "kalmeda-cli: " << message << '\n';
    m_context.err.flush();
    return 1;
}

bool CCliDeviceSession::Fail(const QString& message) const
{
    Error(message);
    return false;
}

QString CCliDeviceSession::LastMessage() const
{
    QString last;
    // Walks the whole log and keeps the last entry whose device has this device's name.
    for (const CModbusLog::sEntry& entry : CModbusLog::Instance().Entries()) {
        if (entry.device == m_device->Name())
            last = entry.text;
    }
    return last.isEmpty() ? QString() : QStringLiteral(": ") + last;
}

QString CCliDeviceSession::Where() const
{
    const sDeviceSettings settings = m_device->Settings();
    const QString address = settings.isTcp ? QStringLiteral("%1:%2").arg(settings.ipAddress).arg(settings.ipPort)
                                           : settings.comPort;
    const QString unit = QStringLiteral("Modbus address %1").arg(settings.modbusAddress);
    // Example: a device named "COM3" on COM3 gives "COM3 (Modbus address 1)", and one named "Pump"
    // gives "\"Pump\" (COM3, Modbus address 1)".
    if (m_device->Name() == address)
        return QStringLiteral("%1 (%2)").arg(address, unit);
    return QStringLiteral("\"%1\" (%2, %3)").arg(m_device->Name(), address, unit);
}

bool CCliDeviceSession::Entry(sSiteDevice& entry)
{
    if (!m_options.site.isEmpty()) {
        const QString path = m_site->FilePath(m_options.site);
        sSiteFile file;
        if (!file.Read(path))
            return Fail(QStringLiteral("site \"%1\" not found (no readable site file %2)").arg(m_options.site, path));
        // Reports of the site's devices show the site's picture.
        m_site->SetInfo({file.client, file.location, file.country, file.imageForReports});
        for (const sSiteDevice& device : file.devices) {
            // Without --device, the site's first device is used; with it, the first device of that
            // name.
            if (m_options.device.isEmpty() || device.name == m_options.device) {
                entry = device;
                return true;
            }
        }
        return Fail(m_options.device.isEmpty() ? QStringLiteral("site \"%1\" has no device").arg(m_options.site)
                                               : QStringLiteral("site \"%1\" has no device \"%2\"").arg(m_options.site, m_options.device));
    }
    // Without a site, the entry is built from the options; its default name, host:port or the COM
    // port, matches the address Where prints, so Where shortens its text.
    entry.visibility = 1;
    entry.settings.isTcp = !m_options.ip.isEmpty();
    entry.settings.modbusAddress = quint8(m_options.address);
    entry.settings.ipAddress = m_options.ip;
    entry.settings.ipPort = m_options.ipPort;
    entry.settings.comPort = m_options.comPort;
    entry.settings.baud = m_options.baud;
    entry.settings.lineFormat = m_options.lineFormat;
    entry.name = !m_options.deviceName.isEmpty() ? m_options.deviceName
               : entry.settings.isTcp          ? QStringLiteral("%1:%2").arg(m_options.ip).arg(m_options.ipPort)
                                               : m_options.comPort;
    return true;
}

int CCliDeviceSession::WaitForIdentification()
{
    const CDeviceMonitor* monitor = m_device->Monitor();
    while (!monitor->FirstIdentificationDone()) {
        // A device of another kind ends the wait at once, before the deadline is checked.
        if (m_device->IsOtherKind())
            return Error(QStringLiteral("%1 is no Varlix EVC%2").arg(Where(), LastMessage()));
        if (RemainingMs() == 0) {
            // On timeout, an error state of the master means the device could not be reached;
            // otherwise it answered but was not identified.
            if (m_device->Master().ErrorState())
                return Error(QStringLiteral("cannot reach %1 within %2 s%3")
                                .arg(Where(), QString::number(m_options.timeoutSeconds), LastMessage()));
            return Error(QStringLiteral("%1 was not identified within %2 s").arg(Where(), QString::number(m_options.timeoutSeconds)));
        }
        Pass(std::chrono::milliseconds(100));
    }
    return 0;
}
