#pragma once

#include "matrix/ValueType.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// Raw register bytes of a value. On the wire every register travels high byte first, in
// address order; in host order the bytes form the value's native number. A 16-bit type swaps
// the two bytes of each register, a 32-bit type reverses each group of four (the first
// register is the high half), double reverses all eight, and the character types (and unknown)
// keep the bytes as they arrive.

// The most bytes a value has: 20 registers, the largest register count of a matrix row.
inline constexpr int kMaxValueBytes = 40;

// Registers that a type implies (raw hexadecimal display and entry); 0 for unknown, which has
// no size of its own.
int TypeRegisterCount(eValueType type);

// Wire order to host order or back (the same operation both ways) over byteCount bytes; bytes
// after the last whole group of the type are copied unchanged.
void SwapWireOrder(eValueType type, const quint8* from, qsizetype byteCount, quint8* to);
QByteArray SwapWireOrder(eValueType type, QByteArrayView bytes);

// The character registers hold code page 437. Decodes up to count bytes, stopping at the first
// zero byte.
QString DecodeCharacterBytes(const quint8* bytes, qsizetype count);
// Encodes a text; a character that code page 437 lacks becomes "?".
QByteArray EncodeCharacterBytes(QStringView text);
