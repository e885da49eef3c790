/*
 * Turns fault specifications such as "delay=100@25%" into per-fault settings and, for each
 * request, decides which switched-on faults hit. Each fault has its own random stream, reseeded
 * from the device seed and the fault index when it is switched on, so draws for one fault never
 * shift another's. Archive corruption is instead a pure function of seed, archive and record.
 * MutateAnswer only edits a unit frame as a plan already drawn by DrawRequest says.
 */
#include "SimFaults.h"

#include <QStringList>

namespace {
// Indexed by the eSimFault value, so the order must match the enum; FaultFromName returns the
// position here as the fault number.
const std::array<const char*, CSimFaults::kFaultCount> kNames = {
    "noanswer", "delay", "badcrc", "short", "address", "function", "bytecount",
    "exception", "close", "refuse", "type", "version", "archivecrc", "logfull",
};

// Faults whose argument is required (no sensible default).
bool NeedsArgument(eSimFault fault)
{
    return fault == eSimFault::Exception;
}

// Only these four accept "=ARG": SwitchOn rejects an argument for any other fault, and Describe
// prints one only for these.
bool TakesArgument(eSimFault fault)
{
    return fault == eSimFault::Delay || fault == eSimFault::Exception || fault == eSimFault::OtherType
        || fault == eSimFault::OtherVersion;
}

// The text is taken by value because the percent sign is chopped. "25%" and "0.25" both give 0.25;
// 0, negatives, values above 1 and NaN fail the range test and leave fraction untouched.
bool ParseFraction(QString text, double& fraction)
{
    bool percent = false;
    if (text.endsWith(u'%')) {
        percent = true;
        text.chop(1);
    }
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok)
        return false;
    if (percent)
        value /= 100.0;
    if (!(value > 0.0 && value <= 1.0))
        return false;
    fraction = value;
    return true;
}
} // namespace

CSimFaults::CSimFaults(uint64_t seed) : m_seed(seed)
{
}

QString CSimFaults::Name(eSimFault fault)
{
    const int index = int(fault);
    return index >= 0 && index < kFaultCount ? QString::fromLatin1(kNames[size_t(index)]) : QString();
}

int CSimFaults::FaultFromName(const QString& name)
{
    for (int i = 0; i < kFaultCount; ++i) {
        if (name == QLatin1StringView(kNames[size_t(i)]))
            return i;
    }
    return -1;
}

int CSimFaults::DefaultArgument(eSimFault fault)
{
    switch (fault) {
    case eSimFault::Delay:
        return 2500;
    case eSimFault::OtherType:
        return 1003;
    case eSimFault::OtherVersion:
        return 7;
    default:
        return 0;
    }
}

bool CSimFaults::SwitchOn(const QString& spec, QString* error)
{
    // The "@" part is split off first, so in "delay=100@25%" the fraction is "25%" and only
    // "delay=100" is left for name and argument.
    QString rest = spec.trimmed();
    double fraction = 1.0;
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0) {
        if (!ParseFraction(rest.mid(at + 1), fraction)) {
            if (error)
                *error = QStringLiteral("bad fraction in \"%1\" (use 0.25 or 25%, above 0 and at most 1)").arg(spec);
            return false;
        }
        rest.truncate(at);
    }
    QString argumentText;
    const qsizetype equals = rest.indexOf(u'=');
    if (equals >= 0) {
        argumentText = rest.mid(equals + 1);
        rest.truncate(equals);
    }
    const int index = FaultFromName(rest);
    if (index < 0) {
        if (error) {
            QStringList names;
            for (const char* name : kNames)
                names << QString::fromLatin1(name);
            *error = QStringLiteral("unknown fault \"%1\" (known: %2)").arg(rest, names.join(u' '));
        }
        return false;
    }
    const auto fault = eSimFault(index);
    int argument = DefaultArgument(fault);
    // "name=" with nothing after it still enters here; the empty text fails toInt and is reported
    // as a bad argument.
    if (!argumentText.isEmpty() || equals >= 0) {
        bool ok = false;
        argument = argumentText.toInt(&ok, 0);
        // Exception codes must be 1 to 255, delays 0 to 600000 ms, type and version codes 0 to
        // 65535.
        const bool inRange = fault == eSimFault::Exception ? argument >= 1 && argument <= 255
                           : fault == eSimFault::Delay    ? argument >= 0 && argument <= 600000
                                                          : argument >= 0 && argument <= 65535;
        if (!TakesArgument(fault) || !ok || !inRange) {
            if (error)
                *error = TakesArgument(fault) ? QStringLiteral("bad argument in \"%1\"").arg(spec)
                                              : QStringLiteral("fault \"%1\" takes no argument").arg(rest);
            return false;
        }
    } else if (NeedsArgument(fault)) {
        if (error)
            *error = QStringLiteral("fault \"%1\" needs a code, e.g. %1=2").arg(rest);
        return false;
    }
    SwitchOn(fault, argument, fraction);
    return true;
}

void CSimFaults::SwitchOn(eSimFault fault, int argument, double fraction)
{
    sFault& entry = m_faults[size_t(fault)];
    entry.on = true;
    entry.argument = argument;
    entry.fraction = fraction;
    // Restarting the stream makes the pattern of hits after switching on repeatable.
    entry.stream = CSimRandom(CSimRandom::DeriveSeed(m_seed, 0x46a17, uint64_t(fault)));
}

void CSimFaults::SwitchOff(eSimFault fault)
{
    m_faults[size_t(fault)].on = false;
}

void CSimFaults::SwitchAllOff()
{
    for (sFault& entry : m_faults)
        entry.on = false;
}

bool CSimFaults::Draw(eSimFault fault)
{
    sFault& entry = m_faults[size_t(fault)];
    return entry.on && entry.stream.Chance(entry.fraction);
}

sSimFaultPlan CSimFaults::DrawRequest()
{
    // Each switched-on fault draws once per request even when an earlier hit already settles the
    // outcome, so every stream advances at the same pace whatever the others do.
    sSimFaultPlan plan;
    plan.noAnswer = Draw(eSimFault::NoAnswer);
    if (Draw(eSimFault::Delay))
        plan.delayMs = Argument(eSimFault::Delay);
    plan.badCrc = Draw(eSimFault::BadCrc);
    plan.shortFrame = Draw(eSimFault::ShortFrame);
    plan.otherAddress = Draw(eSimFault::OtherAddress);
    plan.otherFunction = Draw(eSimFault::OtherFunction);
    plan.wrongByteCount = Draw(eSimFault::WrongByteCount);
    if (Draw(eSimFault::Exception))
        plan.exception = Argument(eSimFault::Exception);
    plan.closeConnection = Draw(eSimFault::CloseConnection);
    if (Draw(eSimFault::OtherType))
        plan.typeCode = Argument(eSimFault::OtherType);
    if (Draw(eSimFault::OtherVersion))
        plan.version = Argument(eSimFault::OtherVersion);
    plan.logFull = Draw(eSimFault::LogFull);
    return plan;
}

bool CSimFaults::DrawRefuse()
{
    return Draw(eSimFault::RefuseConnection);
}

bool CSimFaults::IsArchiveRecordCorrupt(int archive, int record) const
{
    const sFault& entry = m_faults[size_t(eSimFault::ArchiveCrc)];
    if (!entry.on)
        return false;
    if (entry.fraction >= 1.0)
        return true;
    const uint64_t mixed = CSimRandom::DeriveSeed(m_seed, 0xa7c4u + uint64_t(archive), uint64_t(record));
    // The top 53 bits of the mix give a number in [0, 1); a record is corrupt when it falls below
    // the fraction, and the same record always gets the same answer for a given seed.
    return double(mixed >> 11) * 0x1.0p-53 < entry.fraction;
}

QString CSimFaults::Describe() const
{
    QStringList parts;
    for (int i = 0; i < kFaultCount; ++i) {
        const sFault& entry = m_faults[size_t(i)];
        if (!entry.on)
            continue;
        QString part = QString::fromLatin1(kNames[size_t(i)]);
        if (TakesArgument(eSimFault(i)))
            part += u'=' + QString::number(entry.argument);
        // A fraction of 1 is not printed, so "badcrc" and "badcrc@1" describe the same.
        if (entry.fraction < 1.0)
            part += u'@' + QString::number(entry.fraction, 'g', 6);
        parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(u' ');
}

void CSimFaults::MutateAnswer(QByteArray& unitFrame, const sSimFaultPlan& plan)
{
    if (unitFrame.size() < 2)
        return;
    const auto function = quint8(unitFrame[1]);
    // Exception answers and frames under six bytes keep their count. For a 0x10 answer the echoed
    // quantity's low byte rises by 1; otherwise byte 2, the byte count, rises by 2.
    if (plan.wrongByteCount && !(function & 0x80) && unitFrame.size() >= 6) {
        if (function == 0x10)
            unitFrame[5] = char(quint8(unitFrame[5]) + 1); // echoed quantity, low byte
        else
            unitFrame[2] = char(quint8(unitFrame[2]) + 2);
    }
    if (plan.otherAddress)
        unitFrame[0] = char(quint8(unitFrame[0]) % 247 + 1);
    if (plan.otherFunction)
        unitFrame[1] = char((function & 0x80) | ((function & 0x7F) + 1));
    // Applied last, so a short frame keeps only the possibly changed address and function code.
    if (plan.shortFrame)
        unitFrame.truncate(2);
}
