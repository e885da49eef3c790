/*
 * Tests the low-level pieces the matrix loader reads files with: the byte scrambler, UTF-16
 * decoding that requires a byte order mark, numbered line splitting, and splitting a row into
 * trimmed fields. The helpers turn reader output into string lists, so expectations can be written
 * as literals.
 */
#include "matrix/MatrixFileText.h"
#include "matrix/Scrambler.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {
// The lines of a text, each prefixed with the number the reader gives it.
QStringList Lines(const QString& text)
{
    QStringList lines;
    // The reader starts counting at 7, so the expected strings show that numbering follows the
    // given start rather than starting at 1.
    CTextLines reader(text, 7);
    for (QStringView line; reader.Next(line);)
        lines.append(QString::number(reader.LineNumber()) + u':' + line.toString());
    return lines;
}

QStringList Fields(const QString& line)
{
    MatrixFields fields;
    SplitMatrixFields(line, fields);
    QStringList texts;
    for (QStringView field : fields)
        texts.append(field.toString());
    return texts;
}
} // namespace

TEST(Scrambler, SameRoutineRestoresTheBytesAndEveryFileStartsTheStreamAfresh)
{
    // A header, a long run of zero bytes and a tail give both structured and repetitive input.
    const QByteArray plain = QByteArrayLiteral("\xFF\xFE# Varlix") + QByteArray(300, '\0') + QByteArray("tail");
    QByteArray scrambled = plain;
    ScrambleDmx(scrambled);
    EXPECT_NE(scrambled, plain);
    EXPECT_NE(scrambled.left(8), plain.left(8));
    // Runs of equal bytes do not give runs of equal output.
    EXPECT_NE(scrambled.mid(20, 16), scrambled.mid(36, 16));

    QByteArray again = plain;
    // A second pass over the same input gives the same bytes, and a further pass over scrambled
    // bytes restores the plain ones.
    ScrambleDmx(again);
    EXPECT_EQ(again, scrambled);
    ScrambleDmx(again);
    EXPECT_EQ(again, plain);
}

TEST(Scrambler, LongFilesGoOnWithTheSameStream)
{
    // Longer than the part of the stream the scrambler keeps.
    const QByteArray plain(5 * 1024 * 1024, 'x');
    QByteArray whole = plain;
    ScrambleDmx(whole);
    QByteArray head = plain.left(1000);
    ScrambleDmx(head);
    // The first 1000 bytes match those of a short buffer, so a long buffer continues one stream
    // from its start.
    EXPECT_EQ(whole.left(1000), head);
    const QByteArray tail = whole.right(64 * 1024);
    EXPECT_NE(tail, plain.right(64 * 1024));
    // More than 200 distinct byte values appear in the last 64 KiB of constant input.
    EXPECT_GT(QSet<char>(tail.begin(), tail.end()).size(), 200); // not a short cycle
    ScrambleDmx(whole);
    EXPECT_EQ(whole, plain);
}

TEST(MatrixFileText, Utf16NeedsTheByteOrderMarkAndEndsAtTheFirstZero)
{
    QString text;
    // Without the little-endian mark FF FE the decoder refuses the data, and it also refuses empty
    // input.
    EXPECT_FALSE(DecodeUtf16WithBom(QByteArray("A\0B\0", 4), text));
    EXPECT_FALSE(DecodeUtf16WithBom(QByteArray("\xFE\xFF\0A", 4), text)); // big-endian mark
    EXPECT_FALSE(DecodeUtf16WithBom(QByteArray(), text));

    // Decoding stops at the first zero character and drops what follows it.
    ASSERT_TRUE(DecodeUtf16WithBom(EncodeUtf16WithBom(u"Zähler\u0000ignored"), text));
    EXPECT_EQ(text, QStringLiteral("Zähler"));
    ASSERT_TRUE(DecodeUtf16WithBom(EncodeUtf16WithBom(u"Ж"), text));
    EXPECT_EQ(text, QStringLiteral("Ж"));
}

TEST(MatrixFileText, LinesEndWithLfAndDropOneCr)
{
    // LF ends a line, and a single CR right before it is removed.
    EXPECT_EQ(Lines(QStringLiteral("a\r\nb\nc")), (QStringList{"7:a", "8:b", "9:c"}));
    EXPECT_EQ(Lines(QStringLiteral("a\r\n")), (QStringList{"7:a"}));                 // no empty last row
    EXPECT_EQ(Lines(QStringLiteral("a\n\nb\n")), (QStringList{"7:a", "8:", "9:b"}));  // an empty row stays
    EXPECT_EQ(Lines(QStringLiteral("a\r\r\nb")), (QStringList{"7:a\r", "8:b"}));    // only one CR is dropped
    EXPECT_TRUE(Lines(QString()).isEmpty());
}

TEST(MatrixFileText, FieldsAreTrimmedAndAnEmptyFirstFieldIsDropped)
{
    EXPECT_EQ(Fields(QStringLiteral(" A-1 ; Macro ;;x")), (QStringList{"A-1", "Macro", "", "x"}));
    // A leading field that is empty or holds only blanks is dropped, while a trailing empty field
    // is kept.
    EXPECT_EQ(Fields(QStringLiteral(";A-1;Macro")), (QStringList{"A-1", "Macro"}));
    EXPECT_EQ(Fields(QStringLiteral("  ;A")), (QStringList{"A"}));
    EXPECT_TRUE(Fields(QString()).isEmpty());
    EXPECT_EQ(Fields(QStringLiteral("a;")), (QStringList{"a", ""}));
}
