// Fuzzes the reader of the archive description ("Varlix_%3.3d_Arch.xml") and what is computed
// from it before a read: record lengths, field offsets and the buffers of a read.

#include "matrix/ArchiveCfg.h"
#include "matrix/ArchiveData.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CArchivesCfg archives;
    if (!archives.Parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    for (int i = 0; i < archives.Count(); ++i) {
        const CArchiveCfg& archive = *archives.At(i);
        for (const CRecordCfg* record : {archive.headerRecord, archive.dataRecord}) {
            if (!record)
                continue;
            record->Length(nullptr);
            for (int k = 0; k <= record->FieldCount(); ++k)
                record->FieldOffset(k, nullptr);
            record->ExtraColumnCount();
        }
        // Small rings only: a prepared read allocates the whole ring.
        if (archive.dataCount <= 1000) {
            CArchiveData buffers;
            if (buffers.Prepare(archive, nullptr)) {
                buffers.Decode();
                buffers.RingWalk(buffers.CurrentWindow());
            }
        }
    }
    return 0;
}
