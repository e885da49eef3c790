/*
 * Writes a device's reference CSV from its monitor's active standard values plus its visibility
 * and measuring-unit number. Write goes through QSaveFile, so the old file is replaced only on
 * commit. Write and NewName do nothing in a non-persistent environment.
 */
#include "devices/DeviceReference.h"

#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/Site.h"
#include "devices/SiteFile.h"
#include "matrix/DeviceValue.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Other tools read the units in metric form.
QString ReferenceUnit(const QString& unit)
{
    // Only these two units are mapped; every other unit passes through unchanged.
    if (unit == u"ft/s")
        return QStringLiteral("m/s");
    if (unit == u"acfh")
        return QStringLiteral("m3/h");
    return unit;
}
} // namespace

CDeviceReference::CDeviceReference(CDevice& device)
    : m_device(device)
{
}

QString CDeviceReference::FilePath(const QString& deviceName) const
{
    return m_device.Site().Environment().appDataFolder + u'/' + ReplaceFileNameCharacters(deviceName)
        + QStringLiteral(".ref.csv");
}

QString CDeviceReference::FilePath() const
{
    return FilePath(m_device.Name());
}

QByteArray CDeviceReference::Content() const
{
    QString names;
    QString macros = QStringLiteral("Time");
    QString units;
    // Without a monitor, the three lists hold only the header lines, with "Time" in the macro
    // line.
    if (const CDeviceMonitor* monitor = m_device.Monitor()) {
        for (int i = 0; i < CDeviceMonitor::kStandardValueCount; ++i) {
            const CDeviceMonitor::sStandardValue& value = monitor->Value(i);
            // Inactive values have no definition to name, so they are skipped. Each kept value
            // adds one field to all three lines, which keeps the columns aligned, and the leading
            // ";" of names and units leaves the Time column empty.
            if (!value.active)
                continue;
            names += u';' + value.definition->Text();
            macros += u';' + value.macro;
            // A variable unit uses the language-0 unit from the last sample; a fixed one uses the
            // definition's unit for language 0.
            units += u';' + ReferenceUnit(value.definition->IsVariableUnit() ? value.unitText0 : value.definition->Unit(0));
        }
    }
    const QString text = QStringLiteral("OrbiskDEVICE Reference File Ver2.0\r\n")
        + QString::asprintf("Visibility %u\r\n", m_device.Visibility())
        + QString::asprintf("MesswerkNr %u\r\n", m_device.MesswerkNr()) + names + QStringLiteral("\r\n") + macros
        + QStringLiteral("\r\n") + units + QStringLiteral("\r\n");
    return text.toUtf8();
}

void CDeviceReference::Reset()
{
    Write();
}

void CDeviceReference::Write() const
{
    if (!m_device.Site().Environment().persistent)
        return;
    QSaveFile file(FilePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(Content());
    file.commit();
}

void CDeviceReference::NewName(const QString& oldName) const
{
    const QString from = FilePath(oldName);
    const QString to = FilePath();
    if (!m_device.Site().Environment().persistent || from == to || !QFileInfo::exists(from))
        return;
    // The existing target is removed first, because QFile::rename fails when the new name already
    // exists.
    QFile::remove(to);
    QFile::rename(from, to);
}
