// The device's archives over time: the records a commissioned device has collected before the
// simulator starts, and the interval, day and month records it writes while it runs.

#include "SimDevice.h"

#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueBytes.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kDay = 86400;
constexpr int kHistoryDays = 930;       // the month archive's 24 records wrap within this span
constexpr int kDayArchiveDays = 120;    // the day archive does not wrap
constexpr int kIntervalOverrun = 56;    // records beyond the interval ring: it has wrapped
// Events of the history begin between one hour and this many days before the device clock at
// start.
constexpr int kEventDays = 60;
// Parameter changes of the history lie between one and this many days back.
constexpr int kParameterDays = 120;

// An error condition of the past: a bit from start to end.
struct sEpisode
{
    // Device-clock seconds; the episode covers the half-open span from start to end, which is how
    // activeBits and the overlap test compare spans.
    int64_t start = 0;
    int64_t end = 0;
    int bit = 0;
};

// Bits that show up in a device's history, as often as they occur in the field.
constexpr int kHistoryBits[] = {19, 19, 19, 22, 22, 21, 21, 7, 7, 16, 18, 11, 2, 1, 0, 3};

// Picks the values that may show up as changed parameters: display values and the listed command
// macros are left out, and only plain integer, float and menu types qualify, so that a previous
// and a present number can be made up for them.
bool IsParameterForHistory(const CDeviceValue* value)
{
    static const QStringList kCommands = {
        QStringLiteral("CodeWord"),      QStringLiteral("CodeWordNew"), QStringLiteral("ErrorReset"),
        QStringLiteral("VbPreset"),      QStringLiteral("VmPreset"),    QStringLiteral("DateTime"),
        QStringLiteral("ModbusAddress"), QStringLiteral("ArchiveClearCode"), QStringLiteral("OutputTest"),
    };
    if (value->access == ACCESS_ANZEIGEWERT || kCommands.contains(value->macro))
        return false;
    switch (value->type) {
    case T_MENU16:
    case T_UINT16:
    case T_INT16:
    case T_UINT32:
    case T_INT32:
    case T_FLOAT:
    case T_DOUBLE:
        return true;
    default:
        return false;
    }
}
} // namespace

// The interval period register holds minutes; a non-finite value gives 60, anything else is
// truncated and clamped to 1..60, so 15 gives 900 s, 0 gives 60 s and 90 gives 3600 s.
int CSimDevice::IntervalSeconds() const
{
    const double minutes = m_registers.Number(QStringLiteral("IntervalPeriod"));
    const int period = std::isfinite(minutes) ? std::clamp(int(minutes), 1, 60) : 60;
    return 60 * period;
}

// Reads the day boundary as six ASCII digits HHMMSS; a missing register, fewer than six bytes or a
// non-digit falls back to 06:00:00. The sum is taken modulo a day, so "060000" gives 21600 and
// "240000" gives 0.
int CSimDevice::DayBoundarySeconds() const
{
    const CDeviceValue* value = m_registers.Find(QStringLiteral("DayBoundaryTime"));
    if (!value)
        return 6 * 3600;
    const QByteArray digits = m_registers.HostBytes(value);
    bool ok = digits.size() >= 6;
    for (int i = 0; ok && i < 6; ++i)
        ok = digits[i] >= '0' && digits[i] <= '9';
    if (!ok)
        return 6 * 3600;
    const int hours = digits.mid(0, 2).toInt();
    const int minutes = digits.mid(2, 2).toInt();
    const int seconds = digits.mid(4, 2).toInt();
    return (hours * 3600 + minutes * 60 + seconds) % kDay;
}

int CSimDevice::BillingDay() const
{
    const double day = m_registers.Number(QStringLiteral("BillingDay"));
    // Clamped to 1..28 so the day exists in every month; non-finite gives day 1.
    return std::isfinite(day) ? std::clamp(int(day), 1, 28) : 1;
}

// Looks for a day boundary in the half-open span (from, to] and reports only the first one, which
// is enough because callers pass spans no longer than an hour.
bool CSimDevice::IsDayBoundary(int64_t from, int64_t to, int64_t& boundary) const
{
    const int64_t offset = DayBoundarySeconds();
    // The first boundary after "from".
    int64_t candidate = from - ((from - offset) % kDay + kDay) % kDay + kDay;
    if (candidate > to)
        return false;
    boundary = candidate;
    return true;
}

// Builds one archive record keyed by the archives' record names; the four volumes go through the
// process's counter reading together with its exponent, and the averages supply the condition and
// status fields.
QHash<QString, double> CSimDevice::IntervalValues(int64_t time, const sSimAverages& averages, double vb, double vm,
                                                  double vbError, double vmError) const
{
    QHash<QString, double> values;
    values.insert(QStringLiteral("TimeStamp"), double(time));
    values.insert(QStringLiteral("VolumeBaseValue"), m_process->CounterReading(vb));
    values.insert(QStringLiteral("VolumeMeasurement"), m_process->CounterReading(vm));
    values.insert(QStringLiteral("VolumeBaseError"), m_process->CounterReading(vbError));
    values.insert(QStringLiteral("VolumeMeasurementError"), m_process->CounterReading(vmError));
    values.insert(QStringLiteral("Exponent"), m_process->CounterExponent());
    values.insert(QStringLiteral("PressureAverage"), averages.pressure);
    values.insert(QStringLiteral("TemperatureAverage"), averages.temperature);
    values.insert(QStringLiteral("CompressibilityAverage"), averages.compressibility);
    values.insert(QStringLiteral("OverallStatus"), averages.status);
    return values;
}

void CSimDevice::WriteIntervalRecords()
{
    const CSimProcess& process = *m_process;
    auto take = [&](CSimAccumulator& conditions) {
        return conditions.Take(process.Pressure(), process.Temperature(), process.Compressibility());
    };
    auto append = [&](CSimArchive* archive, const sSimAverages& averages) {
        if (archive) {
            archive->Append(IntervalValues(m_clock, averages, process.Vb(), process.Vm(), process.VbError(),
                                           process.VmError()));
        }
    };
    // Interval records fall on device times that are whole multiples of the period, e.g. every 900
    // s for a 15-minute period.
    if (m_clock % IntervalSeconds() == 0) {
        append(ArchiveWithHeaderFile(7), take(m_intervalConditions));
        m_registers.SetNumber(QStringLiteral("LastArchiveTime"), double(m_clock));
        UpdateArchiveRegisters();
    }
    int64_t boundary = 0;
    // Checking the span from one second back to now catches a boundary exactly at the current tick
    // once.
    if (IsDayBoundary(m_clock - 1, m_clock, boundary)) {
        // The day record is appended before the process starts its new day.
        append(ArchiveWithHeaderFile(9), take(m_dayConditions));
        m_process->StartNewDay();
        // A month record is written only on the day boundary whose date has the billing day as day
        // of month.
        if (DeviceDate(boundary).day() == BillingDay())
            append(ArchiveWithHeaderFile(11), take(m_monthConditions));
        UpdateArchiveRegisters();
    }
}

void CSimDevice::FillHistory()
{
    // The history draws from its own stream derived from the device seed, so the same seed always
    // yields the same archives, events and parameter changes.
    CSimRandom random(CSimRandom::DeriveSeed(m_seed, 0x415));
    const int64_t now = m_clock;

    // Past error conditions, each bit at most once at a time.
    std::vector<sEpisode> episodes;
    // Only candidates that do not overlap an episode of the same bit are kept, so fewer than the
    // drawn count may remain.
    const int episodeCount = int(random.Integer(20, 34));
    for (int i = 0; i < episodeCount; ++i) {
        sEpisode episode;
        episode.bit = kHistoryBits[random.Integer(0, int(std::size(kHistoryBits)) - 1)];
        episode.start = now - random.Integer(3600, int64_t(kEventDays) * kDay);
        const char kind = MessageTypeLetter(episode.bit);
        // The longest duration depends on the message type letter: 2 h for 'H', 8 h for 'W',
        // otherwise 3 h; the end is kept at least a minute before the present.
        const int64_t longest = kind == 'H' ? 7200 : kind == 'W' ? 8 * 3600 : 3 * 3600;
        episode.end = std::min(now - 60, episode.start + random.Integer(60, longest));
        const bool overlaps = std::any_of(episodes.begin(), episodes.end(), [&](const sEpisode& other) {
            return other.bit == episode.bit && other.start < episode.end && episode.start < other.end;
        });
        if (!overlaps && episode.end > episode.start)
            episodes.push_back(episode);
    }
    std::sort(episodes.begin(), episodes.end(), [](const sEpisode& a, const sEpisode& b) { return a.start < b.start; });
    // Error word of a span: every bit whose episode overlaps it.
    auto activeBits = [&](int64_t from, int64_t to) {
        uint32_t bits = 0;
        for (const sEpisode& episode : episodes) {
            if (episode.start < to && from < episode.end)
                bits |= 1u << episode.bit;
        }
        return bits;
    };

    // Volumes and conditions, one archive interval after the other.
    const int step = IntervalSeconds();
    // The latest interval-aligned time at or before now, with a positive remainder for negative
    // times; now 1000 and step 900 give 900.
    const int64_t last = now - ((now % step) + step) % step;
    CSimArchive* interval = ArchiveWithHeaderFile(7);
    CSimArchive* day = ArchiveWithHeaderFile(9);
    CSimArchive* month = ArchiveWithHeaderFile(11);
    // The extra records beyond the ring's capacity make the interval archive wrap before the
    // simulation starts.
    const int intervalRecords = interval ? interval->DataCount() + kIntervalOverrun : 0;
    const int64_t intervalStart = last - int64_t(intervalRecords) * step;
    const int64_t dayStart = now - int64_t(kDayArchiveDays) * kDay;
    // Before the interval archive's records hourly steps are enough (whole interval periods).
    const int coarse = 3600 / step * step;
    // Goes back the history span from the interval start, rounded up to whole coarse steps, so
    // stepping by coarse from here hits the interval start exactly.
    const int64_t first = intervalStart - (int64_t(kHistoryDays) * kDay + coarse - 1) / coarse * coarse;
    if (interval) {
        // The header order numbers pass their wrap within the last records: the header records
        // read 9998, 9999, 0, 1 in turn, the last one current.
        const int wrap = CSimArchive::kOrderNumberWrap;
        const int headers = std::max(1, interval->HeaderCount());
        // Both the header order number and the header index start intervalRecords steps before 2
        // and before 0, taken modulo the wrap and the header count respectively; with 4 headers
        // and 1000 records the index starts at 0.
        interval->SetNextHeaderOrder(((2 - intervalRecords) % wrap + wrap) % wrap,
                                     ((-intervalRecords) % headers + headers) % headers);
    }
    for (int i = 0; i < m_archives.Count(); ++i) {
        CSimArchive* archive = m_archives.At(i);
        archive->SetNextRecordOrder(int(random.Integer(1, 30000)));
        // Kept in the lower half of the range so these archives never reach the wrap while
        // filling.
        if (archive != interval) // order numbers that do not wrap within the history
            archive->SetNextHeaderOrder(int(random.Integer(0, CSimArchive::kOrderNumberWrap / 2 - 1)));
    }

    const sSimOperatingPoint& nominal = m_process->Nominal();
    double vm = random.Uniform(150000.0, 900000.0);
    // The base counters start at a fixed 3.9 times the measurement counters.
    double vb = vm * 3.9;
    double vmError = random.Uniform(10.0, 400.0);
    double vbError = vmError * 3.9;
    double vbDayStart = vb;
    double vbYesterday = 0.0;
    CSimAccumulator intervalConditions;
    CSimAccumulator dayConditions;
    CSimAccumulator monthConditions;
    double dayFactor = 1.0;
    double season = 0.0;
    // Sentinel that makes the first step draw its day factor and season.
    int64_t factorDay = std::numeric_limits<int64_t>::min();
    // t is the end of each step; steps are coarse up to the interval start and one period after
    // it.
    for (int64_t t = first + coarse; t <= last; t += (t < intervalStart ? coarse : step)) {
        // At t equal to the interval start the step that ended there is still a coarse one.
        const int length = t <= intervalStart ? coarse : step; // the step that ends at t
        const int64_t middle = t - length / 2;
        // Floor division, so times before the epoch fall on the right day.
        const int64_t dayNumber = middle >= 0 ? middle / kDay : (middle - kDay + 1) / kDay;
        if (dayNumber != factorDay) {
            factorDay = dayNumber;
            const QDate date = DeviceDate(middle);
            // Each day draws a factor of 0.85..1.15, and Saturdays and Sundays get 0.8 of it.
            dayFactor = random.Uniform(0.85, 1.15) * (date.dayOfWeek() >= 6 ? 0.8 : 1.0);
            // The season is 1 around day 20 of the year and -1 about half a year later; it raises
            // the flow by up to 30% and lowers the temperature by up to 5.
            season = std::cos(2.0 * kPi * (date.dayOfYear() - 20) / 365.25);
        }
        const double hour = double(middle - dayNumber * kDay) / 3600.0;
        const double qm = nominal.flow * CSimProcess::FlowProfile(hour) * (1.0 + 0.3 * season) * dayFactor;
        const double pressure = nominal.pressure - 0.0004 * qm + random.Gaussian(0.0, 0.01);
        // The daily temperature sine peaks at hour 15.
        const double temperature = nominal.temperature + 4.0 * std::sin(2.0 * kPi * (hour - 9.0) / 24.0) - 5.0 * season
                                 + random.Gaussian(0.0, 0.1);
        const double conversion = m_process->ConversionAt(pressure, temperature);
        const double k = m_process->CompressibilityAt(pressure, temperature);
        const uint32_t bits = activeBits(t - length, t);
        const double volume = qm * length / 3600.0;
        // While a bit of the error category is active, the step's volume goes to the error
        // counters instead of the undisturbed ones.
        if (bits & m_errorClass) {
            vmError += volume;
            vbError += volume * conversion;
        } else {
            vm += volume;
            vb += volume * conversion;
        }
        for (CSimAccumulator* conditions : {&intervalConditions, &dayConditions, &monthConditions})
            conditions->Add(pressure, temperature, k, uint16_t(bits & 0xFFFF));
        // Taken on every step, coarse ones included, so the first interval record averages only
        // its own period.
        const sSimAverages intervalAverages = intervalConditions.Take(pressure, temperature, k);
        if (interval && t > intervalStart)
            interval->Append(IntervalValues(t, intervalAverages, vb, vm, vbError, vmError));
        int64_t boundary = 0;
        // Day records carry the boundary time but the counters and conditions as of the end of the
        // step containing it.
        if (IsDayBoundary(t - length, t, boundary)) {
            const sSimAverages dayAverages = dayConditions.Take(pressure, temperature, k);
            // The day conditions are taken even for boundaries before the day archive's span, so
            // each kept record averages a single day.
            if (day && boundary >= dayStart)
                day->Append(IntervalValues(boundary, dayAverages, vb, vm, vbError, vmError));
            // Yesterday's base volume is the growth since the previous boundary.
            vbYesterday = vb - vbDayStart;
            vbDayStart = vb;
            if (DeviceDate(boundary).day() == BillingDay()) {
                const sSimAverages monthAverages = monthConditions.Take(pressure, temperature, k);
                if (month)
                    month->Append(IntervalValues(boundary, monthAverages, vb, vm, vbError, vmError));
            }
        }
    }
    // The live process continues from the counters and day volumes the history ended with.
    m_process->SetVolumes(vb, vm, vbError, vmError);
    m_process->SetDayVolumes(vbDayStart, vbYesterday);
    m_registers.SetNumber(QStringLiteral("LastArchiveTime"), double(last));

    // Events: each episode comes and goes; the message archive keeps the arrivals.
    struct sChange
    {
        int64_t time;
        int bit;
        bool coming;
    };
    std::vector<sChange> changes;
    for (const sEpisode& episode : episodes) {
        changes.push_back({episode.start, episode.bit, true});
        changes.push_back({episode.end, episode.bit, false});
    }
    // Stable sort keeps the start order of episodes whose changes share a time.
    std::stable_sort(changes.begin(), changes.end(), [](const sChange& a, const sChange& b) { return a.time < b.time; });
    uint32_t word = 0;
    for (const sChange& change : changes) {
        if (change.coming)
            word |= 1u << change.bit;
        else
            word &= ~(1u << change.bit);
        // The status registers of the moment are derived from the word: always measuring on path
        // 1, error counting while an error-category bit is set, external power unless the
        // mains-failure bit is set.
        const uint32_t status = (1u << ST_MEASURING) | (1u << ST_PATH1_ACTIVE)
                              | ((word & m_errorClass) ? 1u << ST_ERROR_COUNTING : 0u)
                              | ((word & (1u << ERR_MAINS_FAIL)) ? 0u : 1u << ST_EXTERNAL_POWER);
        RecordEvent(change.time, change.bit, change.coming, word, status);
    }

    // Parameter changes of menu and other values; the newest value of each is its present one.
    QList<const CDeviceValue*> menus;
    QList<const CDeviceValue*> others;
    for (const CDeviceValue* value : m_registers.Values()) {
        if (IsParameterForHistory(value))
            (value->type == T_MENU16 ? menus : others).append(value);
    }
    // Fisher-Yates shuffle with the history's random stream.
    auto shuffle = [&](QList<const CDeviceValue*>& list) {
        for (qsizetype i = list.size() - 1; i > 0; --i)
            list.swapItemsAt(i, qsizetype(random.Integer(0, i)));
    };
    shuffle(menus);
    shuffle(others);
    QList<const CDeviceValue*> chosen;
    const int changeCount = int(random.Integer(12, 20));
    // Alternates an other value and a menu value, other first, until the drawn count is reached or
    // both lists run out.
    for (int i = 0; int(chosen.size()) < changeCount && (i < menus.size() || i < others.size()); ++i) {
        if (i < others.size())
            chosen.append(others[i]);
        if (i < menus.size() && int(chosen.size()) < changeCount)
            chosen.append(menus[i]);
    }
    std::vector<int64_t> times;
    for (qsizetype i = 0; i < chosen.size(); ++i)
        times.push_back(now - random.Integer(kDay, int64_t(kParameterDays) * kDay));
    // Sorting the times gives the changes in chronological order; which value gets which time
    // stays random through the shuffles.
    std::sort(times.begin(), times.end());
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const CDeviceValue* value = chosen[i];
        const double present = m_registers.Number(value);
        double previous = present;
        if (value->type == T_MENU16) {
            // A menu's previous entry differs from the present one by 1 to entries-1, modulo the
            // entry count: 4 entries, present 3 and a draw of 2 give 1.
            const int entries = std::max<int>(2, int(value->MenuKeys().size()));
            previous = double((int(present) + int(random.Integer(1, entries - 1))) % entries);
        } else if (value->type == T_FLOAT || value->type == T_DOUBLE) {
            // Floats get a previous value 0.8..1.25 times the present one, or 0.5..2 when it is
            // zero, rounded to three decimals; integers differ by ±1..9.
            previous = present != 0.0 ? present * random.Uniform(0.8, 1.25) : random.Uniform(0.5, 2.0);
            previous = std::round(previous * 1000.0) / 1000.0;
        } else {
            previous = present + double(random.Integer(1, 9)) * (random.Chance(0.5) ? 1 : -1);
        }
        AppendParameterRecord(times[size_t(i)], value, previous, present, int(random.Integer(0, 2)));
    }
    // The change counter exceeds the records written, since the archive only holds part of the
    // device's changes.
    m_paramChangeCount = uint16_t(random.Integer(40, 200) + chosen.size());
    m_registers.SetNumber(QStringLiteral("ParamChangeCount"), m_paramChangeCount);
}
