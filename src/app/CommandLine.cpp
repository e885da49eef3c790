/*
 * Turns the arguments after the program name into an sCommandLine and builds the usage text that
 * is shown when they cannot be parsed. Parse first resets every field, so a second call keeps
 * nothing from an earlier one. Each known option is bound to a small setter in a lookup table, and
 * the options are applied pair by pair. Once all pairs are in, the connection options are checked
 * together.
 */
#include "app/CommandLine.h"

#include <functional>
#include <map>

bool sCommandLine::Parse(const QStringList& arguments)
{
    *this = sCommandLine{};
    // A first argument beginning with "X" switches the whole command line off.
    if (!arguments.isEmpty() && arguments.first().startsWith(u'X'))
        return true;

    // These flags record which connection options were given, so the checks after the loop can see
    // that even when a given value is empty.
    bool hasPort = false;
    bool hasIp = false;
    bool wmvOk = true;
    const std::map<QString, std::function<void(const QString&)>> options = {
        {QStringLiteral("--port"), [&](const QString& v) { comPort = v.toUpper(); hasPort = true; }},
        {QStringLiteral("--ip"), [&](const QString& v) { ipAddress = v; hasIp = true; }},
        {QStringLiteral("--devicename"), [&](const QString& v) { deviceName = v; }},
        {QStringLiteral("--sitename"), [&](const QString& v) { siteName = v; }},
        {QStringLiteral("--dmw"), [&](const QString& v) { dmwFile = v; }},
        {QStringLiteral("--wfile"), [&](const QString& v) { wFile = v; }},
        {QStringLiteral("--wmv"), [&](const QString& v) { wmv = v.toInt(&wmvOk); }},
        {QStringLiteral("--wlang"), [&](const QString& v) { wLang = v; }},
        {QStringLiteral("--deflang"), [&](const QString& v) { defLang = v; }},
        {QStringLiteral("--level"), [&](const QString& v) { level = v; }},
        {QStringLiteral("--password"), [&](const QString& v) { password = v; }},
    };

    // Arguments are read strictly as option and value pairs. An unknown option, or an option with
    // no value after it, fails: for {"--port", "COM3", "--ip"} the third argument fails, because i
    // + 1 = 3 is not below 3. A repeated option keeps its last value.
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const auto option = options.find(arguments.at(i));
        if (option == options.end() || i + 1 >= arguments.size())
            return false;
        option->second(arguments.at(i + 1));
        // Only "--wmv" can clear wmvOk, so "--wmv abc" fails right after its pair.
        if (!wmvOk)
            return false;
    }

    // Device mode needs exactly one of "--port" and "--ip", plus a device name. Outside device
    // mode any "--sitename" is dropped.
    deviceMode = hasPort || hasIp;
    isIp = hasIp;
    if (deviceMode) {
        if (hasPort == hasIp || deviceName.isEmpty())
            return false;
    } else {
        siteName.clear();
    }
    return true;
}

QString CommandLineUsage(const QString& programPath)
{
    // %1 becomes the program path as it was invoked.
    return QStringLiteral(
               "error parsing command line\nuse:\n   %1 [options]...\n\noptions:\n   --dmw string, dmw file to use\n"
               "--port COM-port, requires --devicename\n--ip   IP-address, requires --devicename\n"
               "--devicename string, for port|ip\n--sitename string for port|ip\n--wfile string, dmx file to write\n"
               "--wmv number, matrix version for wfile\n--wlang lang_id, language for wfile\n"
               "--deflang lang_id default language for wfile\n--level Level\r\n        Monitor\r\n        Operator\r\n"
               "        Configurator\r\n        Expert\r\n--password Passsword\r\n")
        .arg(programPath);
}
