#pragma once

#include "matrix/ConversionLibraryApi.h"

#include <QLibrary>
#include <QString>
#include <QtGlobal>

#include <array>

// The device maker's conversion library "Varlix_Orbisk_DLL.DLL", here the shared library
// "libVarlix_Orbisk_DLL.so" in the program folder (the usual Linux form of the same name:
// "lib" prefix, ".so" suffix, base name unchanged). Each device loads it when it is created
// and releases it when deleted; a missing library is not an error, the values that need it
// then show "???". It is loaded from the program folder by full path only, never through the
// library search path, so the environment cannot slip another library in.
class CConversionLibrary
{
public:
    static constexpr int kTextCapacity = 200;
    using sReferenceBytes = std::array<quint8, kConversionReferenceBytes>;

    CConversionLibrary() = default;
    ~CConversionLibrary();
    CConversionLibrary(const CConversionLibrary&) = delete;
    CConversionLibrary& operator=(const CConversionLibrary&) = delete;

    static QString FileName();
    // The library in the program folder (CFolders).
    static QString DefaultPath();

    // Loads the library at path and finds its entry; false (and nothing loaded) when either
    // is missing.
    bool Load(const QString& path = DefaultPath());
    void Unload();
    bool IsLoaded() const { return m_convert != nullptr; }

    // Calls the entry for one value. False when nothing is loaded, the library reports failure
    // or its text is not terminated within the buffer.
    bool Convert(const QString& macro, const quint8* value, const QString& format,
                 const sReferenceBytes* references, int referenceCount, QString& text) const;

private:
    QLibrary m_library;
    ConvertValueBinaryToTextFn m_convert = nullptr;
};
