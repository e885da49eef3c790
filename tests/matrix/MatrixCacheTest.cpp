/*
 * Checks the binary cache file that CMatrixCatalog::LoadAll writes into the application data
 * folder, reading it back with CCacheReader and comparing every field with the loaded catalogue.
 * The file holds a header with the program's build stamp, the newest modification time of the
 * matrix files and a checksum of the version numbers. These are followed by all definitions, then
 * the versions that list their values by position, then the heads. The second test shows that a
 * load replaces an old file, that a later load writes the changed content, and that an unwritable
 * folder does not make the load fail.
 */
#include "MatrixFixture.h"

#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCache.h"
#include "matrix/MatrixCatalog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <zlib.h>

using MatrixFixture::sRow;

namespace {
// Reads the cache file back field by field.
class CCacheReader
{
public:
    // Reads little-endian fields in sequence from the start of the bytes, and every read advances
    // the position.
    explicit CCacheReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    QByteArray Bytes(int count)
    {
        const QByteArray bytes = m_bytes.mid(m_position, count);
        // The position advances by the full count even when fewer bytes remain, so AtEnd also
        // fails afterward.
        m_position += count;
        if (bytes.size() != count)
            ADD_FAILURE() << "cache file ends early";
        return bytes;
    }
    quint8 Byte() { return quint8(Bytes(1).at(0)); }
    qint32 Int()
    {
        const QByteArray b = Bytes(4);
        // The top byte is widened to unsigned before the 24-bit shift, so a byte of 0x80 or more
        // cannot overflow int.
        return qint32(quint8(b[0]) | quint8(b[1]) << 8 | quint8(b[2]) << 16 | quint32(quint8(b[3])) << 24);
    }
    qint64 Int64()
    {
        // The low word is read in its own statement because the order in which the operands of a
        // single expression are evaluated is unspecified.
        const quint32 low = quint32(Int());
        return qint64(quint64(quint32(Int())) << 32 | low);
    }
    char16_t Unit()
    {
        const QByteArray b = Bytes(2);
        return char16_t(quint8(b[0]) | quint8(b[1]) << 8);
    }
    QString String()
    {
        // The length is a single 16-bit unit, followed by that many units and then a zero unit.
        const int count = Unit();
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(Unit());
        EXPECT_EQ(Unit(), 0) << "string without terminating zero";
        return text;
    }
    QStringList Strings()
    {
        QStringList texts;
        for (int count = Int(); count > 0; --count)
            texts.append(String());
        return texts;
    }
    QList<quint8> Flags()
    {
        QList<quint8> flags;
        for (int count = Int(); count > 0; --count)
            flags.append(Byte());
        return flags;
    }
    bool AtEnd() const { return m_position == m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
};

qint32 PositionOf(const CDeviceValue* value)
{
    // A null link is stored as position -1.
    return value ? value->position : -1;
}
} // namespace

TEST(MatrixCache, HoldsTheWholeCatalogueInItsLayout)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("dmx"));
    const QString appData = TestEnv::NewFolder(QStringLiteral("appdata"));
    MatrixFixture::WriteMatrix(folder, 5, MatrixFixture::Rows({
        sRow{.coordinate = "A-0", .macro = "HEAD_A", .registerNumber = "-1", .type = "head16_t", .format = ""},
        sRow{.coordinate = "A-1", .macro = "Flow", .registerNumber = "20", .registerCount = "2", .access = "C",
             .type = "float", .format = "%.2f", .minimum = "-1", .maximum = "9e9", .defaultValue = "", .unit = "&Sel"},
        sRow{.coordinate = "C-2", .macro = "Sel", .type = "menu16_t", .format = "K1|K2"},
        sRow{.coordinate = "C-3", .macro = "Hex", .type = "hex16_t", .format = "%04X"},
    }));
    MatrixFixture::WriteMatrix(folder, 3, MatrixFixture::Rows({
        sRow{.coordinate = "A-1", .macro = "Flow", .registerNumber = "22", .registerCount = "2", .access = "C",
             .type = "float", .format = "%.2f", .unit = "m3"},
        sRow{.coordinate = "C-3", .macro = "Hex", .type = "hex16_t", .format = "%04X"},
    }));
    MatrixFixture::WriteLanguages(folder, 5, {R"("HEAD_A";"Pfad 2";"";"Path 2";"";"";"")", R"("K1";"eins";"";"one";"";"";"")"});
    MatrixFixture::WriteSupplement(folder, 5, {"HEAD_A;;;Путь 2;", "Sel;;{один|два};Выбор;"});
    // Collects any message the load shows.
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    ASSERT_TRUE(catalogue.LoadAll(folder, appData));

    const QString cachePath = appData + QStringLiteral("/dmxcache.bin");
    CCacheReader cache(TestEnv::ReadFile(cachePath));
    // The 28-byte header is DMXBIN and a space, then the 20-character build stamp at offsets 7 to
    // 26, then a zero byte.
    const QByteArray header = cache.Bytes(28);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DMXBIN [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$"))
                    .match(QString::fromLatin1(header.left(27)))
                    .hasMatch())
        << header.toStdString();
    EXPECT_EQ(header.at(27), '\0');
    EXPECT_EQ(header.mid(7, 20), ProgramBuildStamp());

    // The stored time is the newest modification time, in seconds, of the folder and of the three
    // matrix files written above.
    qint64 newest = QFileInfo(folder).lastModified().toSecsSinceEpoch();
    for (const char* name : {"Varlix_005_Matrix.dmx", "Varlix_005_Matrix_ru.dmx", "Varlix_003_Matrix.dmx"})
        newest = std::max(newest, QFileInfo(folder + u'/' + QLatin1String(name)).lastModified().toSecsSinceEpoch());
    EXPECT_EQ(cache.Int64(), newest);
    const uchar versions[8] = {5, 0, 0, 0, 3, 0, 0, 0};
    // The checksum covers the version numbers 5 and 3, each as four little-endian bytes, in that
    // order.
    EXPECT_EQ(quint32(cache.Int()), quint32(crc32(0, versions, 8)));

    // Definitions follow in catalogue order, and links such as next and variableUnit are stored as
    // the position of their target.
    ASSERT_EQ(cache.Int(), catalogue.Definitions().size());
    for (const CDeviceValue* value : catalogue.Definitions()) {
        SCOPED_TRACE(value->macro.toStdString());
        EXPECT_EQ(cache.Int(), value->position);
        EXPECT_EQ(cache.String(), value->macro);
        EXPECT_EQ(quint32(cache.Int()), value->versionMask);
        EXPECT_EQ(cache.String(), value->minimum);
        EXPECT_EQ(cache.String(), value->maximum);
        EXPECT_EQ(cache.String(), value->defaultValue);
        EXPECT_EQ(cache.Int(), PositionOf(value->next));
        EXPECT_EQ(cache.Int(), value->registerNumber);
        EXPECT_EQ(cache.Int(), value->registerCount);
        EXPECT_EQ(cache.String(), value->coordLetters);
        EXPECT_EQ(cache.Int(), value->coordNumber);
        EXPECT_EQ(cache.Int(), int(value->type));
        // The 67 here, the zero byte below and the closing -1 are the same for every definition.
        EXPECT_EQ(cache.Int(), 67);
        EXPECT_EQ(cache.Byte(), quint8(value->isUnsigned));
        EXPECT_EQ(cache.Byte(), quint8(value->isHexInput));
        EXPECT_EQ(cache.Byte(), 0);
        EXPECT_EQ(cache.Int(), value->access);
        EXPECT_EQ(cache.String(), value->unit[0]);
        EXPECT_EQ(cache.String(), value->unit[1]);
        for (int language = 0; language < 3; ++language)
            EXPECT_EQ(cache.Strings(), value->MenuTexts(language));
        for (int language = 0; language < 3; ++language)
            EXPECT_EQ(cache.String(), value->Description(language));
        EXPECT_EQ(cache.Byte(), quint8(value->supplied));
        EXPECT_EQ(cache.Int(), PositionOf(value->variableUnit));
        EXPECT_EQ(cache.String(), value->format);
        for (int language = 0; language < 3; ++language)
            EXPECT_EQ(cache.String(), value->Text(language));
        EXPECT_EQ(cache.Int(), -1);
    }
    ASSERT_EQ(cache.Int(), 2);
    for (const CDeviceWerte* version : catalogue.Versions()) {
        // Each version first lists its values by their positions.
        QList<qint32> positions;
        for (int count = cache.Int(); count > 0; --count)
            positions.append(cache.Int());
        QList<qint32> expected;
        for (const CDeviceValue* value : version->Values())
            expected.append(value->position);
        EXPECT_EQ(positions, expected);
        EXPECT_EQ(cache.Int(), version->VersionNumber());
        EXPECT_EQ(cache.String(), version->FilePath());
        EXPECT_EQ(quint32(cache.Int()), version->VersionBit());
        for (int language = 0; language < 3; ++language)
            EXPECT_EQ(cache.Strings(), version->Headings(language));
        EXPECT_EQ(cache.Flags(), version->HeadingSuppliedFlags());
        EXPECT_EQ(cache.Flags(), version->PathNumbers());
    }
    ASSERT_EQ(cache.Int(), catalogue.Heads().size());
    for (const CDeviceValue* head : catalogue.Heads())
        EXPECT_EQ(cache.Int(), head->position);
    // Nothing may follow the heads.
    EXPECT_TRUE(cache.AtEnd());

    // Spot checks that the catalogue itself holds what the file was compared with.
    const CDeviceWerte* newestVersion = catalogue.FindVersion(5);
    EXPECT_EQ(newestVersion->Headings(2), (QStringList{"Путь 2"}));
    EXPECT_EQ(newestVersion->PathNumbers(), (QList<quint8>{2}));
    EXPECT_EQ(newestVersion->Find(u"Flow")->variableUnit, newestVersion->Find(u"Sel"));
    EXPECT_EQ(newestVersion->Find(u"Sel")->MenuTexts(2), (QStringList{"один", "два"}));
    // Rows that are equal in both versions share one definition, while Flow's two register numbers
    // keep its definitions apart; HEAD_A is not among the four.
    EXPECT_EQ(catalogue.Definitions().size(), 4); // Flow twice, Sel, Hex shared
}

TEST(MatrixCache, EveryLoadRewritesTheCacheFile)
{
    const QString folder = TestEnv::NewFolder(QStringLiteral("dmx"));
    const QString appData = TestEnv::NewFolder(QStringLiteral("appdata"));
    MatrixFixture::WriteMatrix(folder, 5, MatrixFixture::Rows({sRow{}}));
    MatrixFixture::WriteLanguages(folder, 5, {});
    const QString cachePath = appData + QStringLiteral("/dmxcache.bin");
    // The load below must replace this stale content, not keep it.
    ASSERT_TRUE(TestEnv::WriteFile(cachePath, "old cache"));
    CScriptedPrompt prompt;
    CMatrixCatalog catalogue;
    EXPECT_TRUE(catalogue.LoadAll(folder, appData));
    const QByteArray first = TestEnv::ReadFile(cachePath);
    EXPECT_NE(first, QByteArray("old cache"));
    EXPECT_GE(first.size(), 28); // at least the header
    EXPECT_TRUE(prompt.messages.isEmpty());
    // Only the cache file is left, so the write leaves no temporary file behind.
    EXPECT_EQ(QDir(appData).entryList(QDir::Files), QStringList{"dmxcache.bin"}); // no temporary left behind

    // The next load after the matrix changed writes the new content.
    MatrixFixture::WriteMatrix(folder, 5, MatrixFixture::Rows({sRow{}, sRow{.coordinate = "A-2", .macro = "Other", .registerNumber = "101"}}));
    CMatrixCatalog changed;
    EXPECT_TRUE(changed.LoadAll(folder, appData));
    EXPECT_NE(TestEnv::ReadFile(cachePath), first);

    // An application data folder where nothing can be written: the load still succeeds.
    CMatrixCatalog second;
    // This path lies below a regular file, so no folder can be created there.
    EXPECT_TRUE(second.LoadAll(folder, cachePath + QStringLiteral("/not-a-folder")));
}
