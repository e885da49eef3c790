/*
 * Converts between Qt's UTF-16 text and three single-byte code pages through iconv, using UTF-16LE
 * as the other side. A code page outside the three maps to no iconv name, so the converter never
 * opens and the call returns false. Decoding replaces undefined bytes and goes on; encoding fails
 * as a whole, and the replacing variant then retries one unit at a time.
 */
#include "matrix/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace {
const char* IconvName(int codePage)
{
    switch (codePage) {
    case 1251:
        return "CP1251";
    case 1252:
        return "CP1252";
    case 437:
        return "IBM437";
    default:
        return nullptr;
    }
}

// An iconv conversion descriptor, closed when it goes out of scope.
class CIconv
{
public:
    CIconv(const char* to, const char* from)
        : m_handle(to && from ? iconv_open(to, from) : reinterpret_cast<iconv_t>(-1))
    {
    }
    ~CIconv()
    {
        if (IsOpen())
            iconv_close(m_handle);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    bool IsOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    // Converts as much as possible; returns iconv's result and leaves errno set on failure.
    size_t Convert(char** in, size_t* inLeft, char** out, size_t* outLeft) { return iconv(m_handle, in, inLeft, out, outLeft); }

private:
    iconv_t m_handle;
};
} // namespace

bool DecodeCodePage(int codePage, const QByteArray& bytes, QString& text)
{
    CIconv converter("UTF-16LE", IconvName(codePage));
    if (!converter.IsOpen())
        return false;
    // One UTF-16 unit per byte is enough for single-byte code pages.
    QByteArray output(2 * bytes.size(), Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* out = output.data();
    size_t outLeft = size_t(output.size());
    while (inLeft > 0) {
        if (converter.Convert(&in, &inLeft, &out, &outLeft) != size_t(-1))
            break;
        // Any other errno, such as E2BIG, aborts the whole decode.
        if (errno != EILSEQ && errno != EINVAL)
            return false;
        // An undefined byte: U+FFFD, then go on after it.
        *out++ = char(0xFD);
        *out++ = char(0xFF);
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    const qsizetype units = (output.size() - qsizetype(outLeft)) / 2;
    text = QString(reinterpret_cast<const QChar*>(output.constData()), units);
    return true;
}

bool EncodeCodePage(int codePage, QStringView text, QByteArray& bytes)
{
    CIconv converter(IconvName(codePage), "UTF-16LE");
    if (!converter.IsOpen())
        return false;
    QByteArray input(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // One output byte per UTF-16 unit. Running out of room or meeting an unmappable character
    // makes iconv fail, and the whole call returns false.
    bytes.resize(text.size());
    char* in = input.data();
    size_t inLeft = size_t(input.size());
    char* out = bytes.data();
    size_t outLeft = size_t(bytes.size());
    if (converter.Convert(&in, &inLeft, &out, &outLeft) == size_t(-1))
        return false;
    bytes.truncate(bytes.size() - qsizetype(outLeft));
    return true;
}

QByteArray EncodeCodePageReplacing(int codePage, QStringView text)
{
    QByteArray bytes;
    if (EncodeCodePage(codePage, text, bytes))
        return bytes;
    bytes.clear();
    for (const QChar c : text) {
        QByteArray one;
        // Each UTF-16 unit is encoded alone and kept only when it yields exactly one byte;
        // otherwise it becomes "?". The result thus has one byte per unit.
        bytes += EncodeCodePage(codePage, QStringView(&c, 1), one) && one.size() == 1 ? one : QByteArray("?");
    }
    return bytes;
}
