/*
 * Turns the simulator's command line and configuration files into sSimOptions and sSimDeviceConfig
 * values, reporting the first thing that fails as one message. ParseArguments walks the options in
 * order and hands each --device text to ParseDevice, which splits KEY=VALUE pairs and range-checks
 * them with the small parsers below. A --config option reads its file through ReadConfigFile and
 * feeds the resulting arguments back into ParseArguments on the same options. Fault specs are
 * checked by switching them on in a throwaway CSimFaults and are stored as text.
 */
#include "SimConfig.h"

#include "SimFaults.h"

#include <QDateTime>
#include <QFile>

#include <cmath>

namespace {
// Accepts the given word or its digit form ("1" for on, "0" for off); any other text returns false
// and leaves value as it was.
bool ParseOnOff(const QString& text, const QString& on, const QString& off, bool& value)
{
    if (text == on || text == QStringLiteral("1")) {
        value = true;
        return true;
    }
    if (text == off || text == QStringLiteral("0")) {
        value = false;
        return true;
    }
    return false;
}

// Base 0 lets the text carry C prefixes: "0x1F90" reads as 8080 and a leading zero means octal, so
// "010" is 8. Both bounds are inclusive, and empty or non-numeric text fails with value kept.
bool ParseInteger(const QString& text, qint64 low, qint64 high, qint64& value)
{
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 0);
    if (!ok || number < low || number > high)
        return false;
    value = number;
    return true;
}

// NaN compares false with both bounds, so the isfinite test is what keeps it out; the range itself
// is inclusive.
bool ParseReal(const QString& text, double low, double high, double& value)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < low || number > high)
        return false;
    value = number;
    return true;
}

// Stores the message only when the caller passed a place for it and returns it as well, so a null
// error pointer just discards the text.
QString Fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return message;
}
} // namespace

namespace SimConfig {

// config is overwritten key by key, so keys absent from the spec keep the defaults it held on
// entry. Pairs apply in order and a repeated key replaces the earlier one, except fault, which
// collects every spec; since tcp and rtu both set the transport, "tcp=5020,rtu=LINK" ends as a
// serial device. A pair without "=" has an empty value, which rtu accepts (no link) and every
// numeric key rejects.
bool ParseDevice(const QString& spec, sSimDeviceConfig& config, QString* error)
{
    config.spec = spec;
    bool transportGiven = false;
    for (const QString& pair : spec.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString key = (equals < 0 ? pair : pair.left(equals)).trimmed();
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
        qint64 number = 0;
        bool ok = true;
        if (key == QStringLiteral("tcp")) {
            ok = ParseInteger(value, 0, 65535, number);
            // tcpPort is assigned even when parsing fails (it is then 0), but ok is false and the
            // function returns false before the transport checks.
            config.tcp = true;
            config.tcpPort = int(number);
            transportGiven = true;
        } else if (key == QStringLiteral("rtu")) {
            config.tcp = false;
            config.rtuLink = value;
            transportGiven = true;
        } else if (key == QStringLiteral("addr")) {
            ok = ParseInteger(value, 1, 247, number);
            config.address = int(number);
        } else if (key == QStringLiteral("version")) {
            ok = ParseInteger(value, 1, 999, number);
            config.version = int(number);
        } else if (key == QStringLiteral("type")) {
            ok = ParseInteger(value, 0, 65535, number);
            config.typeCode = int(number);
        } else if (key == QStringLiteral("number")) {
            // The upper bound is the largest 32-bit unsigned value; the range starting at 0 keeps
            // -1 for the default derived from the seed.
            ok = ParseInteger(value, 0, 4294967295LL, number);
            config.number = number;
        } else if (key == QStringLiteral("factor")) {
            ok = ParseReal(value, 1e-9, 1e9, config.counterFactor);
        } else if (key == QStringLiteral("visibility")) {
            ok = ParseInteger(value, 0, 4294967295LL, number);
            config.visibility = number;
        } else if (key == QStringLiteral("firmware")) {
            ok = ParseInteger(value, 1, 65535, number);
            config.firmware = int(number);
        } else if (key == QStringLiteral("code")) {
            ok = ParseInteger(value, 0, 65535, number);
            config.codeWord = int(number);
        } else if (key == QStringLiteral("calib")) {
            ok = ParseOnOff(value, QStringLiteral("open"), QStringLiteral("closed"), config.calibrationOpen);
        } else if (key == QStringLiteral("codeword")) {
            ok = ParseOnOff(value, QStringLiteral("open"), QStringLiteral("closed"), config.codeWordOpen);
        } else if (key == QStringLiteral("boot")) {
            ok = ParseOnOff(value, QStringLiteral("on"), QStringLiteral("off"), config.bootLoader);
        } else if (key == QStringLiteral("flow")) {
            ok = ParseReal(value, 0.0, 1e6, config.flow);
        } else if (key == QStringLiteral("pressure")) {
            ok = ParseReal(value, 0.5, 200.0, config.pressure);
        } else if (key == QStringLiteral("temp")) {
            ok = ParseReal(value, -60.0, 100.0, config.temperature);
        } else if (key == QStringLiteral("interval")) {
            ok = ParseInteger(value, 1, 60, number);
            config.intervalMinutes = int(number);
        } else if (key == QStringLiteral("baud")) {
            // The range check runs first, so int(number) cannot overflow before IsValidBaud sees
            // it; a failed parse stores 0 in line.baud and the pair then fails.
            ok = ParseInteger(value, 1, 1000000, number) && sSimLineSettings::IsValidBaud(int(number));
            config.line.baud = int(number);
        } else if (key == QStringLiteral("format")) {
            ok = config.line.SetFormat(value);
        } else if (key == QStringLiteral("echo")) {
            ok = ParseOnOff(value, QStringLiteral("on"), QStringLiteral("off"), config.line.echo);
        } else if (key == QStringLiteral("linespeed")) {
            ok = ParseOnOff(value, QStringLiteral("on"), QStringLiteral("off"), config.line.lineSpeed);
        } else if (key == QStringLiteral("fault")) {
            // The spec is switched on in a scratch fault set only to check it; CSimFaults' own
            // message is passed on with the device spec in front, and config keeps the text.
            CSimFaults check;
            QString faultError;
            ok = check.SwitchOn(value, &faultError);
            if (!ok) {
                Fail(error, QStringLiteral("device \"%1\": %2").arg(spec, faultError));
                return false;
            }
            config.faults << value;
        } else {
            Fail(error, QStringLiteral("device \"%1\": unknown key \"%2\"").arg(spec, key));
            return false;
        }
        if (!ok) {
            Fail(error, QStringLiteral("device \"%1\": bad value \"%2\" for %3").arg(spec, value, key));
            return false;
        }
    }
    // Checked after every pair, so the transport key may appear anywhere in the spec.
    if (!transportGiven) {
        Fail(error, QStringLiteral("device \"%1\": needs tcp=PORT or rtu=LINK").arg(spec));
        return false;
    }
    // Uses the final transport, so boot=on is rejected for a TCP device whichever order the keys
    // came in.
    if (config.bootLoader && config.tcp) {
        Fail(error, QStringLiteral("device \"%1\": the boot loader runs on a serial line (rtu=...)").arg(spec));
        return false;
    }
    return true;
}

// Accepts both the space form and the ISO form with "T", because every T becomes a space before
// parsing; surrounding blanks are trimmed. Any other layout or an impossible date gives false and
// leaves seconds unchanged.
bool ParseDeviceTime(const QString& text, qint64& seconds)
{
    QString normal = text.trimmed();
    normal.replace(u'T', u' ');
    const QDateTime time = QDateTime::fromString(normal, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid())
        return false;
    // The device's clock has no time zone: its seconds are the wall-clock reading counted
    // as if it were UTC.
    seconds = QDateTime(time.date(), time.time(), Qt::UTC).toSecsSinceEpoch();
    return true;
}

// For single-value options the last one wins, while --device and --fault append. --help returns
// true at once, so options after it are not checked. Every option except --help, -h and --no-stdin
// takes the next argument, and that test comes before the name is looked up, so an unknown last
// word is reported as needing a value.
bool ParseArguments(const QStringList& arguments, sSimOptions& options, bool& help, QString* error)
{
    help = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            help = true;
            return true;
        }
        if (name == QStringLiteral("--no-stdin")) {
            options.readStdin = false;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            Fail(error, QStringLiteral("%1 needs a value").arg(name));
            return false;
        }
        const QString value = arguments[++i];
        if (name == QStringLiteral("--device")) {
            // Each device starts from a fresh default config, so no setting carries over from the
            // previous --device.
            sSimDeviceConfig config;
            if (!ParseDevice(value, config, error))
                return false;
            options.devices.append(config);
        } else if (name == QStringLiteral("--matrix")) {
            options.matrixFolder = value;
        } else if (name == QStringLiteral("--seed")) {
            bool ok = false;
            // Base 0 again, so "0x10" gives seed 16.
            options.seed = value.toULongLong(&ok, 0);
            if (!ok) {
                Fail(error, QStringLiteral("--seed needs a whole number"));
                return false;
            }
        } else if (name == QStringLiteral("--control")) {
            options.controlPath = value;
        } else if (name == QStringLiteral("--time")) {
            qint64 seconds = 0;
            if (!ParseDeviceTime(value, seconds)) {
                Fail(error, QStringLiteral("--time needs \"YYYY-MM-DD HH:MM:SS\""));
                return false;
            }
            // The time is only validated here: the computed seconds are discarded and the text is
            // kept as written.
            options.startTime = value;
        } else if (name == QStringLiteral("--fault")) {
            CSimFaults check;
            if (!check.SwitchOn(value, error))
                return false;
            options.faults << value;
        } else if (name == QStringLiteral("--config")) {
            // The file's options take effect at the position of --config, so later command-line
            // options override its single values while its devices and faults join the others. A
            // help line in the file ends the file's parsing and is otherwise ignored, as fileHelp
            // goes nowhere.
            QStringList fileArguments;
            if (!ReadConfigFile(value, fileArguments, error))
                return false;
            bool fileHelp = false;
            if (!ParseArguments(fileArguments, options, fileHelp, error))
                return false;
        } else {
            Fail(error, QStringLiteral("unknown option %1").arg(name));
            return false;
        }
    }
    return true;
}

// Lines are counted before skipping, so the number in messages is the line's position in the file.
// The name ends at the first space (a tab does not split), and the trimmed rest becomes one
// argument even when it holds spaces; a bare name such as "no-stdin" gives just "--no-stdin".
// arguments is appended to, not cleared.
bool ReadConfigFile(const QString& path, QStringList& arguments, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        Fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype space = line.indexOf(u' ');
        const QString name = space < 0 ? line : line.left(space);
        // Refusing a nested config keeps ParseArguments' recursion to one level and rules out a
        // file that includes itself.
        if (name == QStringLiteral("config")) {
            Fail(error, QStringLiteral("%1:%2: a configuration file cannot include another").arg(path).arg(lineNumber));
            return false;
        }
        arguments << QStringLiteral("--") + name;
        if (space >= 0)
            arguments << line.mid(space + 1).trimmed();
    }
    return true;
}

// Lists the keys and options the parsers above accept, with the defaults of sSimDeviceConfig and
// sSimOptions; it has to change when they do.
QString Usage()
{
    return QStringLiteral(
        "usage: varlix-sim [options]\n"
        "Simulates Varlix EVCs on Modbus TCP (loopback) and Modbus RTU (pseudo-terminals).\n"
        "\n"
        "options:\n"
        "  --device SPEC      a device (repeatable); without any: tcp=5020,addr=1\n"
        "  --matrix DIR       installed matrix files (default <program>/../share/kalmeda/dmx)\n"
        "  --seed N           seed of every random choice (default 1)\n"
        "  --time T           device clock at start, \"YYYY-MM-DD HH:MM:SS\" (default: now)\n"
        "  --fault SPEC       a fault of every device (repeatable)\n"
        "  --control PATH     Unix socket that takes control commands\n"
        "  --no-stdin         do not read control commands from standard input\n"
        "  --config FILE      options from a file, one \"NAME VALUE\" per line\n"
        "  --help             this text\n"
        "\n"
        "device SPEC, KEY=VALUE separated by commas:\n"
        "  tcp=PORT | rtu=LINK   transport: TCP port on 127.0.0.1 (0: any free port), or a\n"
        "                        pseudo-terminal with a symbolic link at LINK\n"
        "  addr=1..247  version=N  type=CODE  number=N  factor=X  visibility=N  firmware=N\n"
        "  code=N  calib=open|closed  codeword=open|closed  boot=on  interval=MIN\n"
        "  flow=M3H  pressure=BAR  temp=C  baud=N  format=8N1  echo=on  linespeed=on\n"
        "  fault=SPEC (repeatable)\n"
        "\n"
        "fault SPEC: NAME[=ARG][@FRACTION], FRACTION 0.25 or 25% (default: every request)\n"
        "  noanswer delay[=MS] badcrc short address function bytecount exception=CODE\n"
        "  close refuse type[=CODE] version[=N] archivecrc logfull\n"
        "\n"
        "Type \"help\" on standard input or the control socket for the control commands.\n");
}

} // namespace SimConfig
