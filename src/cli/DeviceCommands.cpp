#include "cli/CliCommand.h"

#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/PasswordInput.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/PolledRegisters.h"
#include "devices/Site.h"
#include "devices/ValueUnits.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "modbus/ModbusLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace {
const char* const kReadUsage =
    "read (--site NAME [--device NAME] | --ip ADDR [--ipport N] | --port COMn [--baud N] [--format 8N1]) [--addr N]\n"
    "       [--devicename NAME] [--macro MACRO]... [--follow] [--stats] [--timeout S]\n"
    "       read values of a device (--follow: every second until Ctrl-C; --stats: with the communication figures)";
const char* const kWriteUsage =
    "write (--site NAME [--device NAME] | --ip ADDR [--ipport N] | --port COMn [--baud N] [--format 8N1]) [--addr N]\n"
    "       [--devicename NAME] --level Configurator|Expert --password TEXT|- [--timeout S] MACRO TEXT\n"
    "       write one value (\"--password -\": the password from standard input)";

// What the user asked for.
struct sDeviceOptions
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
    QStringList macros;
    bool follow = false;
    bool stats = false;
    int timeoutSeconds = 10;
    QString level;
    QString password;
    QStringList positional;
};

bool ParseNumber(const QString& text, int minimum, int maximum, int& number)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return false;
    number = value;
    return true;
}

bool ParseOptions(const QStringList& arguments, sDeviceOptions& options, QString& error)
{
    const auto take = [&options](const QString& option, const QString& value) {
        bool ok = true;
        if (option == QStringLiteral("--follow"))
            options.follow = true;
        else if (option == QStringLiteral("--stats"))
            options.stats = true;
        else if (option == QStringLiteral("--site"))
            options.site = value;
        else if (option == QStringLiteral("--device"))
            options.device = value;
        else if (option == QStringLiteral("--ip"))
            options.ip = value;
        else if (option == QStringLiteral("--ipport"))
            ok = ParseNumber(value, 1, 65535, options.ipPort);
        else if (option == QStringLiteral("--port"))
            options.comPort = value.toUpper();
        else if (option == QStringLiteral("--baud"))
            ok = ParseNumber(value, 1, 4000000, options.baud);
        else if (option == QStringLiteral("--format"))
            options.lineFormat = value.toUpper();
        else if (option == QStringLiteral("--addr"))
            ok = ParseNumber(value, 1, 255, options.address);
        else if (option == QStringLiteral("--devicename"))
            options.deviceName = value;
        else if (option == QStringLiteral("--macro"))
            options.macros.append(value);
        else if (option == QStringLiteral("--timeout"))
            ok = ParseNumber(value, 1, 3600, options.timeoutSeconds);
        else if (option == QStringLiteral("--level"))
            options.level = value;
        else if (option == QStringLiteral("--password"))
            options.password = value;
        else
            return eCliOption::Unknown;
        return ok ? eCliOption::Taken : eCliOption::BadValue;
    };
    if (!ParseCliOptions(arguments, {QStringLiteral("--follow"), QStringLiteral("--stats")}, [&options](const QString& word) { options.positional.append(word); },
                         take, error))
        return false;
    const int connections = int(!options.site.isEmpty()) + int(!options.ip.isEmpty()) + int(!options.comPort.isEmpty());
    if (connections != 1) {
        error = QStringLiteral("give exactly one of --site, --ip and --port");
        return false;
    }
    return true;
}

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}

// The receiver of a queued write's end.
class CWriteResult : public QObject
{
public:
    int status = -1;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == UM_MODBUS_RESULT)
            status = static_cast<CModbusResultEvent*>(event)->Status();
    }
};

// One device of a transient site (nothing written to the user's site or reference files),
// connected and identified.
class CDeviceSession
{
public:
    CDeviceSession(sCliContext& context, const sDeviceOptions& options)
        : m_context(context)
        , m_options(options)
    {
    }

    ~CDeviceSession()
    {
        m_site.reset();
        m_app.Shutdown();
    }

    // Settings, catalogue, login state and the transient site; false after a message.
    bool Start()
    {
        if (m_app.Startup({}, QStringLiteral("kalmeda-cli"), QCoreApplication::applicationDirPath()))
            return false;
        sSiteEnvironment environment = m_app.SiteEnvironment();
        environment.persistent = false;
        m_site = std::make_unique<CSite>(std::move(environment));
        return true;
    }

    // Creates the device and waits for its identification; 0 when it is identified, else the
    // exit code after a message.
    int Connect()
    {
        sSiteDevice entry;
        if (!Entry(entry))
            return 1;
        m_device = m_site->AddDevice(entry.settings, entry.name, entry.visibility, entry.messwerkNr, entry.messwerkState, false);
        m_deadline.start();
        return WaitForIdentification();
    }

    CKalmedaApp& App() { return m_app; }
    CDevice& Device() { return *m_device; }
    CMatrixCatalog& Catalog() { return m_app.Catalog(); }
    qint64 RemainingMs() const { return std::max<qint64>(0, m_options.timeoutSeconds * 1000LL - m_deadline.elapsed()); }

    // One round of the program's loop: results of jobs, then a monitor tick.
    void Pass(std::chrono::milliseconds pause)
    {
        std::this_thread::sleep_for(pause);
        QCoreApplication::processEvents();
        m_site->Tick();
    }

    // Waits until every range of the handle has been read while the device is online.
    bool WaitForValues(CMbId& handle)
    {
        while (!(handle.AllValid() && m_device->IsOnline())) {
            if (RemainingMs() == 0)
                return Fail(QStringLiteral("the values of %1 could not be read within %2 s%3")
                                .arg(Where(), QString::number(m_options.timeoutSeconds), LastMessage()));
            Pass(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Prints the message; the exit code of a failure.
    int Error(const QString& message) const
    {
        m_context.err << "kalmeda-cli: " << message << '\n';
        m_context.err.flush();
        return 1;
    }
    bool Fail(const QString& message) const
    {
        Error(message);
        return false;
    }

    // ": <the device's last Modbus message>", or nothing.
    QString LastMessage() const
    {
        QString last;
        for (const CModbusLog::sEntry& entry : CModbusLog::Instance().Entries()) {
            if (entry.device == m_device->Name())
                last = entry.text;
        }
        return last.isEmpty() ? QString() : QStringLiteral(": ") + last;
    }

    QString Where() const
    {
        const sDeviceSettings settings = m_device->Settings();
        const QString address = settings.isTcp ? QStringLiteral("%1:%2").arg(settings.ipAddress).arg(settings.ipPort)
                                               : settings.comPort;
        const QString unit = QStringLiteral("Modbus address %1").arg(settings.modbusAddress);
        if (m_device->Name() == address)
            return QStringLiteral("%1 (%2)").arg(address, unit);
        return QStringLiteral("\"%1\" (%2, %3)").arg(m_device->Name(), address, unit);
    }

private:
    bool Entry(sSiteDevice& entry) const
    {
        if (!m_options.site.isEmpty()) {
            const QString path = m_site->FilePath(m_options.site);
            sSiteFile file;
            if (!file.Read(path))
                return Fail(QStringLiteral("site \"%1\" not found (no readable site file %2)").arg(m_options.site, path));
            for (const sSiteDevice& device : file.devices) {
                if (m_options.device.isEmpty() || device.name == m_options.device) {
                    entry = device;
                    return true;
                }
            }
            return Fail(m_options.device.isEmpty() ? QStringLiteral("site \"%1\" has no device").arg(m_options.site)
                                                   : QStringLiteral("site \"%1\" has no device \"%2\"").arg(m_options.site, m_options.device));
        }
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

    int WaitForIdentification()
    {
        const CDeviceMonitor* monitor = m_device->Monitor();
        while (!monitor->FirstIdentificationDone()) {
            if (m_device->IsOtherKind())
                return Error(QStringLiteral("%1 is no Varlix EVC%2").arg(Where(), LastMessage()));
            if (RemainingMs() == 0) {
                if (m_device->Master().ErrorState())
                    return Error(QStringLiteral("cannot reach %1 within %2 s%3")
                                    .arg(Where(), QString::number(m_options.timeoutSeconds), LastMessage()));
                return Error(QStringLiteral("%1 was not identified within %2 s").arg(Where(), QString::number(m_options.timeoutSeconds)));
            }
            Pass(std::chrono::milliseconds(100));
        }
        return 0;
    }

    sCliContext& m_context;
    const sDeviceOptions& m_options;
    CKalmedaApp m_app;
    std::unique_ptr<CSite> m_site;
    CDevice* m_device = nullptr;
    QElapsedTimer m_deadline;
};

// The definitions to show: the named macros or the sixteen standard values.
QList<CDeviceValue*> Definitions(CDeviceSession& session, const QStringList& macros)
{
    QList<CDeviceValue*> values;
    for (const QString& macro : macros)
        values.append(session.Catalog().FindHead(macro));
    return values;
}

void PrintValues(CDeviceSession& session, const QStringList& macros, const QList<CDeviceValue*>& values,
                 const CMbId& handle, QTextStream& out)
{
    CDevice& device = session.Device();
    const sConversionDevice conversion = device.ConversionDevice();
    const CPolledRegisters source(device, handle);
    int width = 0;
    for (const QString& macro : macros)
        width = std::max(width, int(macro.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        const CDeviceValue* resolved = CMatrixCatalog::Resolve(values[i], device.Werte());
        const QString text = DisplayText(conversion, values[i], source, sOutputForm::Screen());
        const QString unit = DisplayUnit(conversion, resolved, source);
        out << macros[i].leftJustified(width + 2) << text;
        if (!unit.isEmpty())
            out << ' ' << unit;
        out << '\n';
    }
    out.flush();
}

int RunRead(sCliContext& context)
{
    sDeviceOptions options;
    QString error;
    if (!ParseOptions(context.arguments, options, error) || !options.positional.isEmpty()) {
        if (error.isEmpty())
            error = QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first());
        context.err << "kalmeda-cli read: " << error << "\nusage: kalmeda-cli " << kReadUsage << '\n';
        return 2;
    }
    CDeviceSession session(context, options);
    if (!session.Start())
        return 1;
    if (const int exit = session.Connect())
        return exit;

    QStringList macros = options.macros;
    if (macros.isEmpty()) {
        for (int i = 0; i < CDeviceMonitor::kStandardValueCount; ++i)
            macros.append(CDeviceMonitor::Macro(i));
    }
    const QList<CDeviceValue*> values = Definitions(session, macros);
    CMbId handle;
    for (const CDeviceValue* value : values) {
        if (value)
            session.Device().AddValueRanges(handle, value);
    }
    if (!session.WaitForValues(handle))
        return 1;
    const auto print = [&] {
        if (options.stats)
            context.out << "stats: " << session.Device().Master().Reporter().Statistics().Snapshot().Text() << '\n';
        PrintValues(session, macros, values, handle, context.out);
    };
    if (!options.follow) {
        print();
        return 0;
    }
    g_interrupted = 0;
    const auto previous = std::signal(SIGINT, OnInterrupt);
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    while (!g_interrupted) {
        if (clock.elapsed() >= next) {
            context.out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\n';
            print();
            next += 1000;
        }
        session.Pass(std::chrono::milliseconds(100));
    }
    std::signal(SIGINT, previous);
    return 0;
}

int RunWrite(sCliContext& context)
{
    sDeviceOptions options;
    QString error;
    if (!ParseOptions(context.arguments, options, error) || options.positional.size() != 2) {
        if (error.isEmpty())
            error = QStringLiteral("the value's macro and text are needed");
        context.err << "kalmeda-cli write: " << error << "\nusage: kalmeda-cli " << kWriteUsage << '\n';
        return 2;
    }
    const QString macro = options.positional[0];
    const QString text = options.positional[1];
    CDeviceSession session(context, options);
    if (!session.Start())
        return 1;
    // Writing device values needs Configurator or Expert, opened by that level's password.
    CLogin& login = session.App().Login();
    const int level = CLogin::LevelFromWord(options.level);
    QString userName;
    if (level == LEVEL_MONITOR)
        return session.Error(QStringLiteral("writing needs --level Configurator or Expert with its --password"));
    const QString password = options.password == PasswordInput::kFromStandardInput
                               ? PasswordInput::ReadLine(QStringLiteral("%1 password: ").arg(options.level)).value_or(QString())
                               : options.password;
    if (!login.CheckPassword(password, level, &userName))
        return session.Error(QStringLiteral("wrong password for level %1").arg(options.level));
    if (const int exit = session.Connect())
        return exit;

    CDevice& device = session.Device();
    CDeviceValue* value = session.Catalog().FindHead(macro);
    if (!CMatrixCatalog::Resolve(value, device.Werte()))
        return session.Error(QStringLiteral("%1 is no value of matrix version %2").arg(macro).arg(device.Werte()->VersionNumber()));
    CMbId handle;
    device.AddValueRanges(handle, value);
    if (!session.WaitForValues(handle))
        return 1;

    login.LogIn(level, userName);
    const QString oldText = DisplayText(device.ConversionDevice(), value, CPolledRegisters(device, handle), sOutputForm::Screen());
    CWriteResult result;
    if (!device.WriteValue(value, text, &handle, true, &result, 1))
        return session.Error(QStringLiteral("\"%1\" is no valid value for %2").arg(text, macro));
    while (result.status < 0 && session.RemainingMs() > 0)
        session.Pass(std::chrono::milliseconds(20));
    switch (result.status) {
    case MB_JOB_OK:
        context.out << macro << ": " << oldText << " -> " << text << '\n';
        return 0;
    case MB_JOB_REJECTED:
        return session.Error(QStringLiteral("%1 refused %2 = %3 (not allowed now or out of range)").arg(session.Where(), macro, text));
    case MB_JOB_FAILED:
        return session.Error(QStringLiteral("writing %1 to %2 failed%3").arg(macro, session.Where(), session.LastMessage()));
    default:
        return session.Error(QStringLiteral("writing %1 to %2 did not end within %3 s").arg(macro, session.Where()).arg(options.timeoutSeconds));
    }
}

const CCliRegistration readRegistration("read", kReadUsage, &RunRead);
const CCliRegistration writeRegistration("write", kWriteUsage, &RunWrite);
} // namespace
