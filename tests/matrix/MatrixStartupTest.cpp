/*
 * Drives app.Startup with the --wfile command line against a program folder that has bin next to a
 * share folder holding version 5. Each test first clears the user's matrix folder and cache in the
 * default application data folder, so Startup must install the program data again. The tests then
 * check the exit code and the prompts. On success they also check that the template was written in
 * code page 1251, that the catalogue was loaded from the user's matrix folder, and that
 * dmxcache.bin was created.
 */
#include "MatrixFixture.h"

#include "app/KalmedaApp.h"
#include "base/Folders.h"
#include "matrix/CodePage.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "support/ScriptedPrompt.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using MatrixFixture::sRow;

namespace {
// A program folder layout <root>/bin and <root>/share/kalmeda/dmx with version 5 installed.
QString ProgramWithMatrix()
{
    const QString root = TestEnv::NewFolder(QStringLiteral("install"));
    const QString dmx = root + QStringLiteral("/share/kalmeda/dmx");
    QDir().mkpath(root + QStringLiteral("/bin"));
    QDir().mkpath(dmx);
    // Version 5 has a single row, Flow, with German text Durchfluss and English text Flow; the
    // other language fields are empty.
    MatrixFixture::WriteMatrix(dmx, 5, MatrixFixture::Rows({sRow{.macro = "Flow"}}));
    MatrixFixture::WriteLanguages(dmx, 5, {R"("Flow";"Durchfluss";"";"Flow";"";"";"")"});
    // Startup is given this bin folder and finds the installed data from it.
    return root + QStringLiteral("/bin");
}

void ClearUserMatrixFolder()
{
    // Removing both the matrix folder and the cache makes each test start as if nothing had been
    // installed or cached.
    QDir(CFolders::DefaultAppDataFolder() + QStringLiteral("/dmx")).removeRecursively();
    QFile::remove(CFolders::DefaultAppDataFolder() + QStringLiteral("/dmxcache.bin"));
}
} // namespace

TEST(MatrixStartup, WithoutMatrixDataStartupEndsAfterTheMessage)
{
    ClearUserMatrixFolder();
    // bin lies under a new folder with no data beside it. No matrix file is found, so Startup
    // returns 1 after one fatal message.
    const QString bin = TestEnv::NewFolder(QStringLiteral("empty-install")) + QStringLiteral("/bin");
    CScriptedPrompt prompt;
    CKalmedaApp app;
    EXPECT_EQ(app.Startup({QStringLiteral("--wfile"), QStringLiteral("x.txt")}, QStringLiteral("kalmeda"), bin), std::optional<int>(1));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].startsWith(QStringLiteral("Fatal: kein dmx-File in ")));
}

TEST(MatrixStartup, WfileWritesTheTemplateFromTheInstalledDataAndEnds)
{
    ClearUserMatrixFolder();
    const QString bin = ProgramWithMatrix();
    const QString output = TestEnv::NewFolder(QStringLiteral("out")) + QStringLiteral("/Varlix_005_Matrix_ru.txt");
    CScriptedPrompt prompt;
    CKalmedaApp app;
    // Russian is written with German as the default language; the success message reports code
    // page 1251 for ru.
    EXPECT_EQ(app.Startup({"--wfile", output, "--wmv", "5", "--wlang", "ru", "--deflang", "de"}, QStringLiteral("kalmeda"), bin),
              std::optional<int>(0));
    EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("%1\nwritten.\nlang=ru\ncode page=1251").arg(output)});
    QString text;
    ASSERT_TRUE(DecodeCodePage(1251, TestEnv::ReadFile(output), text));
    // The Russian unit and menu fields are empty. With no German description, the description
    // column repeats the German text.
    EXPECT_TRUE(text.contains(QStringLiteral("Flow;;;Durchfluss;Durchfluss\r\n"))) << text.toStdString();
    // The data were installed into the user's matrix folder and loaded from there.
    EXPECT_TRUE(QFileInfo::exists(CFolders::Instance().MatrixFolder() + QStringLiteral("/Varlix_005_Matrix.dmx")));
    EXPECT_EQ(app.Catalog().NewestVersion()->FilePath(), CFolders::Instance().MatrixFolder() + QStringLiteral("/Varlix_005_Matrix.dmx"));
    EXPECT_TRUE(QFileInfo::exists(CFolders::Instance().AppDataFolder() + QStringLiteral("/dmxcache.bin")));
}

TEST(MatrixStartup, WfileErrorsEndWithExitCodeOne)
{
    ClearUserMatrixFolder();
    const QString bin = ProgramWithMatrix();
    CScriptedPrompt prompt;
    CKalmedaApp app;
    // Version 7 is not installed, so the template check fails and Startup returns 1 with only that
    // message.
    EXPECT_EQ(app.Startup({"--wfile", "out.txt", "--wmv", "7", "--wlang", "ru"}, QStringLiteral("kalmeda"), bin), std::optional<int>(1));
    EXPECT_EQ(prompt.messages, QStringList{QStringLiteral("Matrix version 7 is not installed")});
}
