// Fuzzes the decoding of archive records as a device sends them: CRC checks, conversion to host
// order, the choice of the current header, the walk over the ring and every field text. The input
// is the header file (four records of four registers) followed by the data file (a ring of twelve
// event records of eight registers); missing bytes stay erased (0xFF) as in a read.

#include "base/UserPrompt.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/ArchiveData.h"
#include "matrix/ArchiveListing.h"
#include "matrix/MatrixCatalog.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
// The event archive of the installed description, with its matrix field as the fix field it is in
// every version, so that no matrix is needed.
const QByteArray kDescription = R"(<Archives_Configuration>
  <Archive MacroName="EventArchive" HeaderExtendedMemoryFileNumber="1" HeaderRecordName="ArchiveHeader"
           NumberOfHeaderRecords="4" DataExtendedMemoryFileNumber="2" DataRecordName="EventRecord" NumberOfDataRecords="12"/>
  <Record MacroName="ArchiveHeader">
    <FixField MacroName="OrderNumber" DataType="uint16_t" DataFormat="%u"/>
    <FixField MacroName="OldestIndex" DataType="uint16_t" DataFormat="%u"/>
    <FixField MacroName="NewestIndex" DataType="uint16_t" DataFormat="%u"/>
    <FixField MacroName="Crc" DataType="hex16_t" DataFormat="%04X"/>
  </Record>
  <Record MacroName="EventRecord">
    <FixField MacroName="OrderNumber" DataType="uint16_t" DataFormat="%u"/>
    <FixField MacroName="IdentNumber" DataType="int16_t" DataFormat="%d"/>
    <FixField MacroName="TimeStamp" DataType="unixTime32_t"/>
    <FixField MacroName="Number" DataType="uint16_t" DataFormat="%u"/>
    <FixField MacroName="MessageType" DataType="messageType16_t"/>
    <FixField MacroName="StatusRegister0" DataType="hex16_t" DataFormat="%04X"/>
    <FixField MacroName="Crc" DataType="hex16_t" DataFormat="%04X"/>
  </Record>
</Archives_Configuration>)";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CArchivesCfg archives;
    static CMatrixCatalog catalog; // empty tables: texts fall back to numbers and keys
    if (archives.Count() == 0 && !archives.Parse(kDescription))
        return 0;
    CArchiveData buffers;
    if (!buffers.Prepare(*archives.At(0), nullptr))
        return 0;
    const std::size_t headerBytes = std::size_t(2 * buffers.HeaderLength() * buffers.HeaderCount());
    const std::size_t dataBytes = std::size_t(2 * buffers.DataLength() * buffers.DataCount());
    std::memcpy(buffers.HeaderRecordBytes(0), data, std::min(size, headerBytes));
    if (size > headerBytes)
        std::memcpy(buffers.DataRecordBytes(0), data + headerBytes, std::min(size - headerBytes, dataBytes));
    buffers.MarkDataReceived(0, int((std::min(size, headerBytes + dataBytes) - std::min(size, headerBytes)) / std::size_t(2 * buffers.DataLength())));
    const sArchiveContext context{&catalog, nullptr, {}};
    const sArchiveListing listing = ListArchive(context, buffers);
    ArchiveCsv(listing);
    return 0;
}
