/*
 * Provides shared helpers for the benchmarks and a site built from simulated devices. The free
 * functions prepare the process in order: private XDG folders and, for window benchmarks, the
 * offscreen platform, both before the application object exists; then the program folders. After
 * that, Out, RunUntil and Stats serve the measurements. CSimulatedSite loads the matrix catalogue,
 * starts varlix-sim with one spec per device, writes a COM port map for its RTU links, and adds
 * one device per spec. A one-second timer then ticks the site until Close stops it and drops the
 * site.
 */
#include "SimulatedSite.h"

#include "base/Folders.h"
#include "devices/DeviceSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

bool UsePrivateHome(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // Each variable points to a subfolder named after it, e.g. XDG_DATA_HOME becomes
    // <folder>/XDG_DATA_HOME. Earlier values are overwritten.
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        setenv(variable, QFile::encodeName(folder + u'/' + QString::fromLatin1(variable)).constData(), 1);
    return true;
}

bool PrepareBenchmark(const QTemporaryDir& home, bool windows)
{
    if (!home.isValid() || !UsePrivateHome(home.path()))
        return false;
    // An existing QT_QPA_PLATFORM is kept as it is.
    if (windows && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

QString SetUpProgramFolders()
{
    const QString binFolder = QCoreApplication::applicationDirPath();
    // Returns an empty string on failure, which the benchmarks answer by exiting with 2.
    return CFolders::Instance().Init(binFolder) ? binFolder : QString();
}

QTextStream& Out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool RunUntil(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked first, so one that is already true returns at once without
    // processing events.
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        // Events are processed in slices of at most 20 ms, and the condition is checked again
        // after each slice.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

sStats Stats(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    // Works on a sorted copy. The median is the element at size / 2: of 30 samples the 16th
    // smallest, of 3 the second.
    return {samples[samples.size() / 2], samples.back()};
}

bool CSimulatedSite::Start(const QString& binFolder, const QString& home, int devices, QString* error)
{
    QStringList specs;
    for (int device = 0; device < devices; ++device)
        specs << QStringLiteral("tcp=0,addr=1,visibility=30");
    return StartDevices(binFolder, home, specs, error);
}

bool CSimulatedSite::StartTcpAndRtu(const QString& binFolder, const QString& home, int baud, const QString& options,
                                    QString* error)
{
    // The options are appended to both specs, e.g. "visibility=30" gives
    // "tcp=0,addr=1,visibility=30".
    const QString extra = options.isEmpty() ? QString() : u',' + options;
    const QString link = home + QStringLiteral("/evc-rtu");
    return StartDevices(binFolder, home,
                        {QStringLiteral("tcp=0,addr=1") + extra,
                         QStringLiteral("rtu=%1,addr=1,baud=%2,linespeed=on").arg(link).arg(baud) + extra},
                        error);
}

bool CSimulatedSite::StartDevices(const QString& binFolder, const QString& home, const QStringList& specs, QString* error)
{
    const CFolders& folders = CFolders::Instance();
    if (!m_catalog.LoadAll(folders.ProgramFolder() + QStringLiteral("/dmx"), folders.AppDataFolder())) {
        *error = QStringLiteral("cannot load the matrix from ") + folders.ProgramFolder();
        return false;
    }
    if (!m_simulator.Start(binFolder + QStringLiteral("/varlix-sim"), specs, home, {}, error))
        return false;
    sSiteEnvironment environment;
    environment.catalog = &m_catalog;
    environment.matrixFolder = folders.MatrixFolder();
    environment.appDataFolder = folders.AppDataFolder();
    environment.persistent = false;
    environment.portMapFile = home + QStringLiteral("/comports.map");
    QByteArray portMap;
    for (int device = 0; device < specs.size(); ++device) {
        if (specs[device].startsWith(QStringLiteral("rtu=")))
            portMap += QStringLiteral("COM%1=%2\n").arg(device + 1).arg(specs[device].section(u',', 0, 0).mid(4)).toUtf8();
    }
    QFile map(environment.portMapFile);
    if (!map.open(QIODevice::WriteOnly) || map.write(portMap) != portMap.size()) {
        *error = QStringLiteral("cannot write ") + environment.portMapFile;
        return false;
    }
    map.close();
    m_site = std::make_unique<CSite>(environment);
    for (int device = 0; device < specs.size(); ++device) {
        sDeviceSettings settings;
        if (specs[device].startsWith(QStringLiteral("rtu="))) {
            settings.isTcp = false;
            settings.comPort = QStringLiteral("COM%1").arg(device + 1);
        } else {
            settings.ipAddress = QStringLiteral("127.0.0.1");
            // TcpPort counts specs from 1, as the COM numbers do.
            settings.ipPort = m_simulator.TcpPort(device + 1);
        }
        m_site->AddDevice(settings, QStringLiteral("EVC %1").arg(device + 1), 0x1E, 0, 0, false);
    }
    // The timer's lambda uses m_site, which is why Close stops the timer before resetting the
    // site.
    QObject::connect(&m_tick, &QTimer::timeout, [this] { m_site->Tick(); });
    m_tick.start(1000);
    m_site->WaitForFirstContact();
    return true;
}

void CSimulatedSite::Close()
{
    // Stopped first, so that no tick reaches the site once it is destroyed.
    m_tick.stop();
    m_site.reset();
}
