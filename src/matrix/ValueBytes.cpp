/*
 * Converts value register bytes between wire order and host order, and between character registers
 * and text. GroupSize gives, per type, how many bytes form one number. SwapWireOrder reverses each
 * whole group and copies the rest, and TypeRegisterCount derives register counts from the same
 * group sizes, except for the fixed-size character, date and time types. Character bytes go
 * through code page 437, with a direct path for pure ASCII and a character-by-character fallback
 * when encoding fails.
 */
#include "matrix/ValueBytes.h"

#include "matrix/CodePage.h"

#include <QList>
#include <QtEndian>

#include <algorithm>

#include <cstring>

namespace {
// Bytes that the type turns around as one number.
int GroupSize(eValueType type)
{
    // Types not listed here, such as the character, date, time and unknown types, get 1, and
    // SwapWireOrder then copies them untouched.
    switch (type) {
    case T_HEAD16:
    case T_MENU16:
    case T_CODE16:
    case T_UINT16:
    case T_HEX16:
    case T_INT16:
    case T_COORDINATE16:
    case T_MESSAGETYPE16:
        return 2;
    case T_UINT32:
    case T_HEX32:
    case T_INT32:
    case T_COUNTER32:
    case T_UNIXTIME32:
    case T_FLOAT:
        return 4;
    case T_DOUBLE:
        return 8;
    default:
        return 1;
    }
}

constexpr int kCharacterCodePage = 437;

template <typename T>
void SwapGroup(const quint8* from, quint8* to)
{
    // Reads the group as big-endian and stores it in native order. Doing this twice gives back the
    // original bytes, which is why one routine serves both directions.
    const T value = qFromBigEndian<T>(from);
    std::memcpy(to, &value, sizeof(T));
}
} // namespace

int TypeRegisterCount(eValueType type)
{
    switch (type) {
    case T_DATE8_6:
    case T_TIME8_6:
        // Date and time types occupy 3 registers (6 bytes) regardless of their group size of 1.
        return 3;
    case T_DOUBLE:
    case T_STRING8_8:
        return 4;
    case T_COUNTERFACTOR8_10:
    case T_STRING8_10:
        return 5;
    case T_COUNTERFACTOR8_12:
    case T_STRING8_12:
        return 6;
    case T_UNKNOWN:
        return 0;
    default:
        // For example T_UINT32 has group 4, so 2 registers; a type with group 1 that is not listed
        // above would give 0.
        return GroupSize(type) / 2;
    }
}

void SwapWireOrder(eValueType type, const quint8* from, qsizetype byteCount, quint8* to)
{
    const int group = GroupSize(type);
    qsizetype i = 0;
    // Only whole groups are swapped: T_UINT32 over 6 bytes swaps bytes 0–3 and copies bytes 4–5.
    // Single-byte types skip the loop entirely.
    for (; group > 1 && i + group <= byteCount; i += group) {
        if (group == 2)
            SwapGroup<quint16>(from + i, to + i);
        else if (group == 4)
            SwapGroup<quint32>(from + i, to + i);
        else
            SwapGroup<quint64>(from + i, to + i);
    }
    // memmove allows from and to to be the same buffer; SwapGroup also works in place because it
    // reads the group before writing it.
    if (i < byteCount)
        std::memmove(to + i, from + i, size_t(byteCount - i));
}

QByteArray SwapWireOrder(eValueType type, QByteArrayView bytes)
{
    QByteArray result(bytes.size(), '\0');
    SwapWireOrder(type, reinterpret_cast<const quint8*>(bytes.data()), bytes.size(), reinterpret_cast<quint8*>(result.data()));
    return result;
}

QString DecodeCharacterBytes(const quint8* bytes, qsizetype count)
{
    // The text ends at the first zero byte, or at count if there is none.
    const qsizetype length = std::find(bytes, bytes + count, quint8(0)) - bytes;
    const QByteArray text(reinterpret_cast<const char*>(bytes), length);
    // Plain ASCII, the usual content, needs no code page.
    if (std::all_of(bytes, bytes + length, [](quint8 byte) { return byte < 0x80; }))
        return QString::fromLatin1(text);
    QString decoded;
    // If decoding fails, one replacement character is produced per byte, so the length still
    // matches.
    return DecodeCodePage(kCharacterCodePage, text, decoded) ? decoded : QString(length, QChar::ReplacementCharacter);
}

QByteArray EncodeCharacterBytes(QStringView text)
{
    QByteArray bytes;
    // The whole text is tried first; the slower path is needed only when some character has no
    // code.
    if (EncodeCodePage(kCharacterCodePage, text, bytes))
        return bytes;
    // Some character has no code: encode character by character, "?" for those.
    bytes.clear();
    // Working on UCS-4 code points means a surrogate pair stays one character and yields a single
    // "?".
    for (uint codePoint : text.toUcs4()) {
        const char32_t one[] = {char32_t(codePoint)};
        QByteArray encoded;
        // A character counts as known only if it encodes to exactly one byte.
        const bool known = EncodeCodePage(kCharacterCodePage, QString::fromUcs4(one, 1), encoded) && encoded.size() == 1;
        bytes.append(known ? encoded : QByteArray("?"));
    }
    return bytes;
}
