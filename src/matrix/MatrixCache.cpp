/*
 * Serializes a loaded catalogue into the byte image of the cache file and writes it. CCacheStream
 * appends 32-bit little-endian integers, single bytes and counted strings to one buffer.
 * MatrixCacheBytes writes a header, then every distinct definition, every version and every head,
 * in that order. Definitions refer to each other, and versions and heads refer to definitions,
 * only through position, the index in Definitions(). The order of Definitions() therefore fixes
 * the numbering, and -1 stands for no definition.
 */
#include "matrix/MatrixCache.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"

#include <QSaveFile>

namespace {
// The same value is written into every definition record.
constexpr qint32 kAccessClass = 67;

class CCacheStream
{
public:
    void Bytes(const char* data, qsizetype size) { m_bytes.append(data, size); }
    void Byte(quint8 value) { m_bytes.append(char(value)); }
    // Least significant byte first, whatever the host byte order: 0x01020304 gives 04 03 02 01.
    void Int(qint32 value)
    {
        const quint32 bits = quint32(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.append(char((bits >> shift) & 0xFF));
    }
    void Unit(char16_t unit)
    {
        m_bytes.append(char(unit & 0xFF));
        m_bytes.append(char(unit >> 8));
    }
    // Count, units, then a zero unit: "ab" becomes 02 00 61 00 62 00 00 00. Longer texts are cut
    // to 65535 units so that the count fits in 16 bits.
    void String(const QString& text)
    {
        const qsizetype count = qMin<qsizetype>(text.size(), 0xFFFF);
        Unit(char16_t(count));
        for (qsizetype i = 0; i < count; ++i)
            Unit(text[i].unicode());
        Unit(0);
    }
    void Strings(const QStringList& texts)
    {
        Int(qint32(texts.size()));
        for (const QString& text : texts)
            String(text);
    }
    void Flags(const QList<quint8>& flags)
    {
        Int(qint32(flags.size()));
        for (quint8 flag : flags)
            Byte(flag);
    }
    const QByteArray& Result() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// -1 marks a link that points to no definition (next or variableUnit).
qint32 PositionOf(const CDeviceValue* value)
{
    return value ? value->position : -1;
}

// The field order is the record layout, so adding, moving or removing a field shifts everything
// after it. Menu texts, descriptions and texts are written once per entry of their per-language
// lists. The -1 at the end closes the record.
void WriteDefinition(CCacheStream& out, const CDeviceValue& value)
{
    out.Int(value.position);
    out.String(value.macro);
    out.Int(qint32(value.versionMask));
    out.String(value.minimum);
    out.String(value.maximum);
    out.String(value.defaultValue);
    out.Int(PositionOf(value.next));
    out.Int(value.registerNumber);
    out.Int(value.registerCount);
    out.String(value.coordLetters);
    out.Int(value.coordNumber);
    out.Int(value.type);
    out.Int(kAccessClass);
    out.Byte(value.isUnsigned);
    out.Byte(value.isHexInput);
    out.Byte(0);
    out.Int(value.access);
    out.String(value.unit[0]);
    out.String(value.unit[1]);
    for (const QStringList& menuTexts : value.Texts().menuTexts)
        out.Strings(menuTexts);
    for (const QString& description : value.Texts().description)
        out.String(description);
    out.Byte(value.supplied);
    out.Int(PositionOf(value.variableUnit));
    out.String(value.format);
    for (const QString& text : value.Texts().text)
        out.String(text);
    out.Int(-1);
}

// The version's definitions are written first, as positions in display order, so a reader needs
// the definition records to resolve them.
void WriteVersion(CCacheStream& out, const CDeviceWerte& version)
{
    out.Int(qint32(version.Values().size()));
    for (const CDeviceValue* value : version.Values())
        out.Int(value->position);
    out.Int(version.VersionNumber());
    out.String(version.FilePath());
    out.Int(qint32(version.VersionBit()));
    for (int language = 0; language < 3; ++language)
        out.Strings(version.Headings(language));
    out.Flags(version.HeadingSuppliedFlags());
    out.Flags(version.PathNumbers());
}
} // namespace

QByteArray ProgramBuildStamp()
{
    // __DATE__ and __TIME__ are fixed when this file is compiled, so the stamp changes only when
    // this file is rebuilt.
    return QByteArrayLiteral(__DATE__ " " __TIME__);
}

QByteArray MatrixCacheBytes(const CMatrixCatalog& catalogue, qint64 newestModification, quint32 versionCrc)
{
    CCacheStream out;
    // The header is the text, the build stamp and then a zero byte.
    const QByteArray header = QByteArrayLiteral("DMXBIN ") + ProgramBuildStamp();
    out.Bytes(header.constData(), header.size());
    out.Byte(0);
    // The 64-bit time is split into two 32-bit halves, low half first.
    const quint64 time = quint64(newestModification);
    out.Int(qint32(time & 0xFFFFFFFFu));
    out.Int(qint32(time >> 32));
    out.Int(qint32(versionCrc));

    // Each list is preceded by its count.
    out.Int(qint32(catalogue.Definitions().size()));
    for (const CDeviceValue* value : catalogue.Definitions())
        WriteDefinition(out, *value);
    out.Int(qint32(catalogue.Versions().size()));
    for (const CDeviceWerte* version : catalogue.Versions())
        WriteVersion(out, *version);
    out.Int(qint32(catalogue.Heads().size()));
    for (const CDeviceValue* head : catalogue.Heads())
        out.Int(head->position);
    return out.Result();
}

bool WriteMatrixCache(const QString& path, const QByteArray& bytes)
{
    // Through a temporary file and a rename: a program that reads the cache, or a second
    // instance loading at the same time, sees the old file or the new one, never half of one.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
