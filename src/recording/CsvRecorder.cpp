/*
 * Writes a recording's CSV file. Start opens and truncates the file, keeps the columns, format and
 * interval, and writes three header lines. Each Tick counts one second and appends a time-stamped
 * row of every column's export text when the count reaches a multiple of the interval. Every 20
 * ticks it flushes. Stop closes the file and clears the columns, which is what IsRecording and
 * UsesDevice then report. Every line goes through WriteLine, which encodes it in the format's code
 * page and ends it with CR LF.
 */
#include "recording/CsvRecorder.h"

#include "base/Language.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/PolledRegisters.h"
#include "devices/ValueUnits.h"
#include "matrix/CodePage.h"
#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"

namespace {
constexpr int kFlushTicks = 20;

} // namespace

CCsvRecorder::~CCsvRecorder()
{
    Stop();
}

bool CCsvRecorder::Start(const QString& path, int intervalSeconds, std::vector<sColumn> columns, const sFormat& format)
{
    // A second Start closes the running file before m_file is reused. When nothing is open, Stop
    // does nothing.
    Stop();
    if (intervalSeconds < 1 || columns.empty())
        return false;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_path = path;
    m_columns = std::move(columns);
    m_format = format;
    m_interval = intervalSeconds;
    m_ticks = 0;
    WriteHeader();
    return true;
}

void CCsvRecorder::Tick(const QDateTime& now)
{
    if (!IsRecording())
        return;
    ++m_ticks;
    // With an interval of 5, rows are written at ticks 5, 10, 15 and so on. No row is written at
    // Start, so the first one comes a full interval later.
    if (m_ticks % m_interval == 0) {
        QString line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (const sColumn& column : m_columns)
            line += m_format.separator + ValueText(column);
        WriteLine(line);
    }
    // Flushing follows the tick count alone, whatever the interval is.
    if (m_ticks % kFlushTicks == 0)
        m_file.flush();
}

void CCsvRecorder::Stop()
{
    if (!IsRecording())
        return;
    m_file.close();
    m_columns.clear();
}

bool CCsvRecorder::UsesDevice(const CDevice* device) const
{
    for (const sColumn& column : m_columns)
        if (column.device == device)
            return true;
    return false;
}

int CCsvRecorder::CodePageFor(int language)
{
    return language == LANG_RUSSIAN ? 1251 : 1252;
}

QString CCsvRecorder::DurationText(int seconds)
{
    // 3725 seconds gives 3725/3600 = 1, 3725/60 % 60 = 2 and 3725 % 60 = 5, so "01:02:05".
    return FormatText(QStringLiteral("%2.2d:%2.2d:%2.2d"), seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void CCsvRecorder::WriteHeader()
{
    QString macros;
    QString texts = LoadUiText(TXT_TIME_WORD);
    QString units;
    for (const sColumn& column : m_columns) {
        // Resolve picks the definition that matches the device's values. When there is none, the
        // column's own text is used, and the units row shows kTextUnavailable.
        const CDeviceValue* resolved = CMatrixCatalog::Resolve(column.value, column.device->Werte());
        macros += m_format.separator + column.value->macro;
        texts += m_format.separator + (resolved ? resolved->Text() : column.value->Text());
        units += m_format.separator;
        units += resolved ? DisplayUnit(column.device->ConversionDevice(), resolved,
                                        CPolledRegisters(*column.device, *column.handle))
                          : QString(kTextUnavailable);
    }
    WriteLine(macros);
    WriteLine(texts);
    WriteLine(units);
}

void CCsvRecorder::WriteLine(const QString& line)
{
    // The file is meant for spreadsheet programs of the Windows world: CR LF whatever the platform.
    m_file.write(EncodeCodePageReplacing(m_format.codePage, line) + "\r\n");
}

QString CCsvRecorder::ValueText(const sColumn& column) const
{
    return DisplayText(column.device->ConversionDevice(), column.value, CPolledRegisters(*column.device, *column.handle),
                       sOutputForm::Export(m_format.decimalMark));
}
