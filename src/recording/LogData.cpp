/*
 * Parses a device log file into one sample array per second and per standard value. Read checks
 * the signature line and its announced count. It collects read-once texts and units from a header
 * block that ends at the first empty line. It maps the column header to standard values and
 * requires each active continuous value exactly once. Data rows are parsed as raw bytes into
 * records of time and values, then placed into arrays indexed backwards from the latest stamp,
 * which SampleAt and SetPosition use. Every failure clears the object and sets a message with the
 * path and line number.
 */
#include "recording/LogData.h"

#include "base/Language.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "matrix/CodePage.h"
#include "recording/CsvRecorder.h"
#include "recording/RecordingTexts.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {
const QByteArray kSignature = QByteArrayLiteral("OrbiskDEVICE Log File V1");
const char kSeparator = ';';
constexpr int kStandardValueCount = CDeviceMonitor::kStandardValueCount;

// A text line: UTF-8 when it is UTF-8, else the 8-bit code page that recordings are written in.
QString DecodeLine(QByteArrayView bytes)
{
    // A stateless decoder reports invalid UTF-8 through hasError. The fallback uses the code page
    // of the current interface language, the same one CCsvRecorder::CodePageFor gives for writing.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        DecodeCodePage(CCsvRecorder::CodePageFor(CLanguage::Instance().Current()), bytes.toByteArray(), text);
    return text;
}

// The file's lines without their line ends, taken one by one. The data lines are parsed as
// bytes: a day of log must load in well under a second.
class CLines
{
public:
    explicit CLines(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        // A UTF-8 byte order mark is skipped, so the signature comparison starts at the real first
        // byte.
        if (m_bytes.startsWith("\xEF\xBB\xBF"))
            m_position = 3;
    }

    bool AtEnd() const { return m_position >= m_bytes.size(); }
    // The number (1-based) of the line that Take() returns next.
    int Number() const { return m_taken + 1; }
    // The next line; *terminated tells whether a line break ended it.
    QByteArrayView Take(bool* terminated = nullptr)
    {
        const qsizetype end = m_bytes.indexOf('\n', m_position);
        const qsizetype stop = end < 0 ? m_bytes.size() : end;
        // The view points into m_bytes and stays valid only until Release or destruction.
        QByteArrayView line(m_bytes.constData() + m_position, stop - m_position);
        if (line.endsWith('\r'))
            line.chop(1);
        // This moves past the '\n'. For a last line with no break, stop + 1 exceeds the size, so
        // AtEnd turns true. "a\r\nb" yields "a" (terminated) and then "b" (not terminated).
        m_position = stop + 1;
        ++m_taken;
        if (terminated)
            *terminated = end >= 0;
        return line;
    }
    void Release() { m_bytes = QByteArray(); }

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
    int m_taken = 0;
};

QStringList Fields(QByteArrayView line)
{
    return DecodeLine(line).split(QLatin1Char(kSeparator));
}

void SplitFields(QByteArrayView line, std::vector<QByteArrayView>& fields)
{
    // Empty fields are kept: "1;;2" gives three fields and an empty line gives one, so the count
    // always matches the number of separators plus one.
    fields.clear();
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = line.indexOf(kSeparator, start);
        if (end < 0) {
            fields.push_back(line.sliced(start));
            return;
        }
        fields.push_back(line.sliced(start, end - start));
        start = end + 1;
    }
}

// Returns -1 for a macro that is no standard value; such columns are read but ignored.
int StandardValueOf(const QString& macro)
{
    for (int index = 0; index < kStandardValueCount; ++index) {
        if (CDeviceMonitor::Macro(index) == macro)
            return index;
    }
    return -1;
}

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// A recorded value text: "-" is no value, "," and "." both mark decimals; a text that is no
// number is no value too rather than a failed file.
double ParseSample(QByteArrayView field)
{
    field = Trimmed(field);
    char buffer[64];
    // A text of 64 bytes or more cannot fit the buffer and counts as no value.
    if (field.isEmpty() || field == "-" || field.size() >= qsizetype(sizeof buffer))
        return CDeviceMonitor::kNoValue;
    for (qsizetype i = 0; i < field.size(); ++i)
        buffer[i] = field[i] == ',' ? '.' : field[i];
    // A leading '+' is skipped because from_chars does not accept it.
    const char* begin = buffer[0] == '+' ? buffer + 1 : buffer;
    const char* end = buffer + field.size();
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The whole text must be consumed, so "3.5V" is no value.
    return error == std::errc() && stop == end ? value : CDeviceMonitor::kNoValue;
}

// scanf's "%d": leading white space, a sign, digits.
bool ScanInt(QByteArrayView text, qsizetype& position, int& number)
{
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+'))
        negative = text[position++] == '-';
    const qsizetype digits = position;
    qint64 value = 0;
    // Digits are read until the value reaches 100000000. Nine digits are accepted; a tenth digit
    // left unread makes the scan fail below, so the result always fits an int.
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' && value < 100000000)
        value = value * 10 + (text[position++] - '0');
    // Fails when there is no digit, or when digits are left that the cap stopped.
    if (position == digits || (position < text.size() && text[position] >= '0' && text[position] <= '9'))
        return false;
    number = int(negative ? -value : value);
    return true;
}

// Local midnight is looked up once per hour of the log: the zone's rules are slow to ask.
class CLocalTimes
{
public:
    // Only the start of the hour goes through the time zone. Minutes and seconds are added as
    // plain seconds, so 14:25:07 is hourStart + 1507.
    std::optional<qint64> Seconds(int year, int month, int day, int hour, int minute, int second)
    {
        const QDate date(year, month, day);
        if (!date.isValid() || !QTime::isValid(hour, minute, second))
            return std::nullopt;
        // Consecutive rows of the same date and hour reuse the cached hour start.
        if (date != m_date || hour != m_hour) {
            m_date = date;
            m_hour = hour;
            m_hourStart = QDateTime(date, QTime(hour, 0), Qt::LocalTime).toSecsSinceEpoch();
        }
        return m_hourStart + minute * 60 + second;
    }

private:
    QDate m_date;
    int m_hour = -1;
    qint64 m_hourStart = 0;
};

std::optional<qint64> ParseTime(QByteArrayView text, CLocalTimes& times)
{
    int parts[6];
    // The pattern is year-month-day, white space, then hour:minute:second. The '\0' after the
    // seconds means no separator follows, and the text must end there.
    const char separators[6] = {'-', '-', ' ', ':', ':', '\0'};
    qsizetype position = 0;
    for (int part = 0; part < 6; ++part) {
        if (!ScanInt(text, position, parts[part]))
            return std::nullopt;
        if (separators[part] == ' ') {
            // A blank in the format matches any white space, also none.
            while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
                ++position;
        } else if (separators[part] != '\0') {
            if (position >= text.size() || text[position] != separators[part])
                return std::nullopt;
            ++position;
        }
    }
    // Trailing characters after the seconds reject the stamp.
    if (position != text.size())
        return std::nullopt;
    return times.Seconds(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

struct sRecord
{
    qint64 time;
    std::array<double, kStandardValueCount> values;
};
} // namespace

void CLogData::Clear()
{
    *this = CLogData();
}

void CLogData::SetPosition(qint64 time)
{
    // The position is kept within the first and last second of the log.
    m_position = std::clamp(time, First(), Last());
}

std::optional<double> CLogData::SampleAt(int index, qint64 time) const
{
    if (index < 0 || index >= kStandardValueCount)
        return std::nullopt;
    const std::vector<double>& samples = m_samples[size_t(index)];
    // back counts seconds before the latest stamp, and index 0 is the latest. With m_last 1000 and
    // time 998, samples[2] is read.
    const qint64 back = m_last - time;
    if (back < 0 || back >= qint64(samples.size()))
        return std::nullopt;
    const double sample = samples[size_t(back)];
    // kNoValue marks seconds with no row or with an unreadable value.
    if (sample == CDeviceMonitor::kNoValue)
        return std::nullopt;
    return sample;
}

bool CLogData::Load(const QString& path, const ActiveValues& active, QString* message)
{
    Clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *message = FormatText(LoadUiText(TXT_REC_LOG_READ_ERROR), path);
        return false;
    }
    return Read(file.readAll(), path, active, message);
}

bool CLogData::Read(QByteArray content, const QString& path, const ActiveValues& active, QString* message)
{
    Clear();
    CLines lines(std::move(content));
    int errorLine = 1;
    // errorLine holds the number of the line being read; when the file ends early, it is the
    // number the missing line would have had.
    const auto fail = [&](int text) {
        *message = FormatText(QStringLiteral("%s\n%s %d: %s"), path, LoadUiText(TXT_LINE_WORD), errorLine,
                              LoadUiText(text));
        Clear();
        return false;
    };
    // The next line where one is required.
    const auto next = [&](QByteArrayView& line) {
        errorLine = lines.Number();
        if (lines.AtEnd())
            return false;
        line = lines.Take();
        return true;
    };

    QByteArrayView line;
    if (!next(line))
        return fail(TXT_REC_UNEXPECTED_END);
    if (!line.startsWith(kSignature))
        return fail(TXT_REC_WRONG_VERSION);
    static const QRegularExpression countPattern(QStringLiteral("^ Count=(\\d{1,10})$"));
    const QRegularExpressionMatch count = countPattern.match(QString::fromLatin1(line.sliced(kSignature.size())));
    // The count comes from " Count=N" right after the signature, N having 1 to 10 digits. A
    // missing count becomes 0 and fails.
    const qint64 announced = count.hasMatch() ? count.captured(1).toLongLong() : 0;
    if (announced < 1 || announced > kMaxSampleCount)
        return fail(TXT_REC_INVALID_FILE);

    // Header lines up to the first empty one: texts and units of the read-once values.
    std::array<QString, kStandardValueCount> displayTexts;
    std::array<QString, kStandardValueCount> unitTexts;
    for (;;) {
        if (!next(line))
            return fail(TXT_REC_UNEXPECTED_END);
        if (line.isEmpty())
            break;
        const QStringList fields = Fields(line);
        // Only lines with four fields whose second field names a read-once standard value give a
        // display text and unit. All other lines of the block are skipped.
        const int index = fields.size() == 4 ? StandardValueOf(fields[1]) : -1;
        if (index >= 0 && CDeviceMonitor::Kind(index) == CDeviceMonitor::KIND_READ_ONCE) {
            displayTexts[size_t(index)] = fields[2];
            unitTexts[size_t(index)] = fields[3];
        }
    }
    // The line after the empty one is skipped, and the next one is the column header.
    if (!next(line) || !next(line))
        return fail(TXT_REC_UNEXPECTED_END);
    const QStringList header = Fields(line);
    if (header.first() != QStringLiteral("Time"))
        return fail(TXT_REC_INVALID_FILE);
    // Each column maps to a standard value index, or -1 for the time column and unknown macros.
    // columnCount counts duplicates.
    std::vector<int> columnValue(size_t(header.size()), -1);
    std::array<int, kStandardValueCount> columnCount{};
    for (qsizetype column = 1; column < header.size(); ++column) {
        const int index = StandardValueOf(header[column]);
        columnValue[size_t(column)] = index;
        if (index >= 0)
            ++columnCount[size_t(index)];
    }
    QString missing;
    for (int index = 0; index < kStandardValueCount; ++index) {
        // Only active continuous values must appear, each exactly once. All problems are collected
        // into one message rather than stopping at the first.
        if (!active[size_t(index)] || CDeviceMonitor::Kind(index) != CDeviceMonitor::KIND_CONTINUOUS)
            continue;
        const QString macro = CDeviceMonitor::Macro(index);
        if (columnCount[size_t(index)] == 0)
            missing += FormatText(QStringLiteral("Macro %s missing\n"), macro);
        else if (columnCount[size_t(index)] > 1)
            missing += FormatText(QStringLiteral("Macro %s cnt=%d\n"), macro, columnCount[size_t(index)]);
    }
    if (!missing.isEmpty()) {
        *message = FormatText(QStringLiteral("%s\n%s %d:\n %s"), path, LoadUiText(TXT_LINE_WORD), errorLine, missing);
        Clear();
        return false;
    }

    if (!next(line))
        return fail(TXT_REC_UNEXPECTED_END);
    // The units row must have as many fields as the header. Its units override units from the
    // header block for the mapped columns.
    const QStringList units = Fields(line);
    if (units.size() != header.size())
        return fail(TXT_REC_WRONG_FIELD_COUNT);
    for (qsizetype column = 1; column < header.size(); ++column) {
        if (const int index = columnValue[size_t(column)]; index >= 0)
            unitTexts[size_t(index)] = units[column];
    }

    std::vector<sRecord> records;
    // At most one day of rows (86400) is reserved up front, however large the announced count.
    records.reserve(size_t(std::min<qint64>(announced, 86400)));
    std::vector<QByteArrayView> fields;
    CLocalTimes times;
    // Reading stops after the announced number of rows, even when more lines follow.
    while (!lines.AtEnd() && qint64(records.size()) < announced) {
        errorLine = lines.Number();
        bool terminated = true;
        line = lines.Take(&terminated);
        // An empty line, or a last line the writer did not finish, ends a cut-off file.
        if (line.isEmpty())
            break;
        SplitFields(line, fields);
        if (qsizetype(fields.size()) != header.size()) {
            // A bad row fails the file only when a line break ended it. An unterminated last row
            // is taken as cut off and simply ends the data.
            if (!terminated)
                break;
            return fail(TXT_REC_WRONG_FIELD_COUNT);
        }
        const std::optional<qint64> time = ParseTime(fields.front(), times);
        if (!time) {
            if (!terminated)
                break;
            return fail(TXT_REC_INVALID_FILE);
        }
        sRecord record{*time, {}};
        // Values without a column, or whose text does not parse, stay kNoValue.
        record.values.fill(CDeviceMonitor::kNoValue);
        for (size_t column = 1; column < fields.size(); ++column) {
            if (const int index = columnValue[column]; index >= 0)
                record.values[size_t(index)] = ParseSample(fields[column]);
        }
        records.push_back(record);
    }
    lines.Release();
    if (records.empty()) {
        errorLine = lines.Number();
        return fail(TXT_REC_UNEXPECTED_END);
    }

    // The span covers the lines read and ends at the latest stamp; each sample goes to its own
    // second, so gaps stay empty and a stamp outside the span is dropped.
    m_last = std::max_element(records.begin(), records.end(),
                              [](const sRecord& a, const sRecord& b) { return a.time < b.time; })->time;
    m_span = int(records.size());
    for (int index = 0; index < kStandardValueCount; ++index) {
        // Arrays exist only for values that have a column. An empty array makes SampleAt return
        // nothing for any time.
        if (columnCount[size_t(index)] > 0)
            m_samples[size_t(index)].assign(size_t(m_span), CDeviceMonitor::kNoValue);
    }
    for (const sRecord& record : records) {
        const qint64 back = m_last - record.time;
        // When two rows share a stamp, the later row overwrites the earlier one.
        if (back >= m_span)
            continue;
        for (int index = 0; index < kStandardValueCount; ++index) {
            if (!m_samples[size_t(index)].empty())
                m_samples[size_t(index)][size_t(back)] = record.values[size_t(index)];
        }
    }
    m_displayTexts = displayTexts;
    m_unitTexts = unitTexts;
    // m_count is the announced count, which may exceed the rows actually read.
    m_count = int(announced);
    m_fileName = path;
    m_position = First();
    return true;
}
