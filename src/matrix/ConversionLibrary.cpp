/*
 * Loads the conversion shared library, resolves its single entry and calls it for one value at a
 * time. A non-null m_convert is what marks the library as usable.
 */
#include "matrix/ConversionLibrary.h"

#include "base/Folders.h"

#include <algorithm>

// The reinterpret_cast in Convert relies on std::array adding no padding around its 16 bytes.
static_assert(sizeof(CConversionLibrary::sReferenceBytes) == kConversionReferenceBytes,
              "reference buffers are passed to the library as an array of 16-byte blocks");

CConversionLibrary::~CConversionLibrary()
{
    Unload();
}

QString CConversionLibrary::FileName()
{
    return QStringLiteral("libVarlix_Orbisk_DLL.so");
}

QString CConversionLibrary::DefaultPath()
{
    return CFolders::Instance().ProgramFolder() + u'/' + FileName();
}

bool CConversionLibrary::Load(const QString& path)
{
    Unload();
    m_library.setFileName(path);
    if (!m_library.load())
        return false;
    m_convert = reinterpret_cast<ConvertValueBinaryToTextFn>(m_library.resolve(kConvertValueEntryName));
    // Unloads again, so a library without the entry does not stay loaded while IsLoaded reports
    // false.
    if (!m_convert)
        m_library.unload();
    return m_convert != nullptr;
}

void CConversionLibrary::Unload()
{
    if (m_library.isLoaded())
        m_library.unload();
    m_convert = nullptr;
}

bool CConversionLibrary::Convert(const QString& macro, const quint8* value, const QString& format,
                                 const sReferenceBytes* references, int referenceCount, QString& text) const
{
    if (!m_convert)
        return false;
    // The capacity passed to the library includes the terminator. If none of the 200 units is zero
    // after the call, the text is rejected rather than cut off.
    char16_t buffer[kTextCapacity] = {};
    const auto* referenceBlocks = reinterpret_cast<const unsigned char(*)[kConversionReferenceBytes]>(references);
    if (m_convert(reinterpret_cast<const char16_t*>(macro.utf16()), buffer, kTextCapacity, value,
                  reinterpret_cast<const char16_t*>(format.utf16()), referenceBlocks, referenceCount) == 0)
        return false;
    const char16_t* end = std::find(buffer, buffer + kTextCapacity, u'\0');
    if (end == buffer + kTextCapacity)
        return false;
    text = QString::fromUtf16(buffer, end - buffer);
    return true;
}
