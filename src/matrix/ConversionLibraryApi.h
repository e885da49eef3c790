#pragma once

// The one entry point of the device maker's conversion library, shared by the program (which
// calls it) and our own library in tools/varlix-conv (which implements it). Plain C types
// only: the library may be built by another compiler.
//
//  macro          the value's macro, zero-terminated UTF-16
//  text           output buffer for zero-terminated UTF-16 text
//  capacity       size of text in UTF-16 code units, terminator included (the program passes 200)
//  value          the value's own raw bytes in host order
//  format         the definition's display format, zero-terminated UTF-16
//  references     the conversion references' raw bytes in host order, 16 bytes each
//  referenceCount number of references
// Returns non-zero when text holds the value's display text, zero on failure.
extern "C" {
typedef unsigned char (*ConvertValueBinaryToTextFn)(const char16_t* macro, char16_t* text, int capacity,
                                                    const void* value, const char16_t* format,
                                                    const unsigned char (*references)[16], int referenceCount);
}

inline constexpr char kConvertValueEntryName[] = "ConvertValue_Binary_To_Text";
inline constexpr int kConversionReferenceBytes = 16;
