// dmxtool: builds the program's matrix data from plain sources, turns scrambled files back into
// text and checks matrix files exactly as the program loads them.

#include "DmxSources.h"

#include "base/UserPrompt.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/MatrixFileText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {
// Function-local static streams are made on first use and shared by every command.
QTextStream& Out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& Err()
{
    static QTextStream stream(stderr);
    return stream;
}

int Usage()
{
    // Exit code 2 marks a usage problem, apart from 1 for a command that failed.
    Err() << "usage:\n"
             "  dmxtool build SOURCE_FOLDER OUTPUT_FOLDER     all installed matrix data of the sources\n"
             "  dmxtool build-matrix SOURCE OUTPUT_FOLDER     one Varlix_NNN_Matrix.dmx per version\n"
             "  dmxtool build-languages SOURCE OUTPUT_FILE    text catalogue (UTF-16 LE)\n"
             "  dmxtool build-supplement SOURCE OUTPUT_FILE   Russian supplement (code page 1251, scrambled)\n"
             "  dmxtool unscramble FILE [OUTPUT_FILE]         a .dmx file as UTF-8 text\n"
             "  dmxtool check FILE [--version N]              load a matrix file as the program does\n"
             "  dmxtool check-source SOURCE_FOLDER            build the sources and load them all\n";
    // Flushed at once because QTextStream buffers and the program may return right after.
    Err().flush();
    return 2;
}

// Prints its own error, so callers only return 1.
bool ReadAll(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Err() << "dmxtool: " << path << ": " << file.errorString() << '\n';
        return false;
    }
    bytes = file.readAll();
    return true;
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    // QSaveFile replaces the target only on commit; a failed write leaves an existing file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Err() << "dmxtool: " << path << ": " << file.errorString() << '\n';
        return false;
    }
    return true;
}

// Keeps the program's messages instead of printing them as they come, so that they can be
// reported with their file and line.
class CCollectingPrompt : public IUserPrompt
{
public:
    // Registers itself as the program's prompt and clears that registration when destroyed, so the
    // load it watches must run while it is alive.
    CCollectingPrompt() { SetUserPrompt(this); }
    ~CCollectingPrompt() override { SetUserPrompt(nullptr); }
    eMsgAnswer ShowMessage(eMsgButtons, const QString& text) override
    {
        // Records the text and answers Ok without showing anything.
        messages.append(text);
        return eMsgAnswer::Ok;
    }
    // No folder is ever chosen; the empty result is returned.
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QStringList messages;
};

// Maps a problem in a built file back to the source line it came from.
using LineMapper = std::function<QString(const sMatrixLoadError&)>;

QString Location(const sMatrixLoadError& error)
{
    // "path:line" when the problem has a line above 0, otherwise the path alone.
    return error.line > 0 ? QStringLiteral("%1:%2").arg(error.path).arg(error.line) : error.path;
}

// Prints the problems of a load; returns the exit code (0 when there were none).
int Report(const CMatrixCatalog& catalogue, bool loaded, const CCollectingPrompt& prompt, const LineMapper& where)
{
    int problems = 0;
    // Each print counts one problem; line breaks in the message become spaces so every problem
    // takes one output line.
    const auto print = [&](const sMatrixLoadError& error) {
        Out() << where(error) << ": " << QString(error.message).replace(u'\r', u' ').replace(u'\n', u' ');
        if (!error.detail.isEmpty())
            Out() << " [" << error.detail << ']';
        Out() << '\n';
        ++problems;
    };
    for (const sMatrixLoadError& warning : catalogue.FormatWarnings())
        print(warning);
    // The load error is printed only when the load failed.
    if (!loaded)
        print(catalogue.LastError());
    // Messages that are not tied to a file line (a text catalogue that cannot be read).
    for (const QString& message : prompt.messages) {
        // A prompt message equal to an error or warning already printed is not counted twice.
        const bool known = message == catalogue.LastError().message
            || std::any_of(catalogue.FormatWarnings().begin(), catalogue.FormatWarnings().end(),
                           [&](const sMatrixLoadError& warning) { return warning.message == message; });
        if (!known) {
            Out() << QString(message).replace(u'\r', u' ').replace(u'\n', u' ') << '\n';
            ++problems;
        }
    }
    Out().flush();
    // Any problem at all gives exit code 1.
    return problems == 0 ? 0 : 1;
}

int Check(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return Usage();
    const QString path = arguments[0];
    int version = -1;
    // Only "FILE --version N" or "FILE" alone are accepted; any other shape is a usage error.
    if (arguments.size() == 3 && arguments[1] == u"--version") {
        bool ok = false;
        version = arguments[2].toInt(&ok);
        if (!ok)
            return Usage();
    }
    else if (arguments.size() != 1) {
        return Usage();
    }
    // Without a version, it comes from the file name: "Varlix_012_Matrix.dmx" gives 12; a negative
    // --version also falls back to the name.
    if (version < 0) {
        static const QRegularExpression pattern(QStringLiteral("^Varlix_([0-9]+)_Matrix\\.dmx$"));
        const QRegularExpressionMatch match = pattern.match(QFileInfo(path).fileName());
        if (!match.hasMatch()) {
            Err() << "dmxtool: " << path << " is not named Varlix_NNN_Matrix.dmx; give --version N\n";
            return 2;
        }
        version = match.captured(1).toInt();
    }
    // Created before the load so messages raised while loading are collected.
    CCollectingPrompt prompt;
    CMatrixCatalog catalogue;
    const bool loaded = catalogue.LoadSingleFile(path, version);
    // Problems are reported at the checked file's own path and line.
    const int code = Report(catalogue, loaded, prompt, Location);
    if (code == 0)
        Out() << path << ": version " << version << ", " << catalogue.Definitions().size() << " definitions, ok\n";
    return code;
}

int CheckSource(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return Usage();
    const QString sourceFolder = arguments[0];
    // The build goes into a temporary folder that is removed when temporary goes out of scope.
    QTemporaryDir temporary;
    QStringList written;
    QString error;
    if (!temporary.isValid() || !BuildMatrixData(sourceFolder, temporary.path() + QStringLiteral("/dmx"), written, error)) {
        Err() << "dmxtool: " << error << '\n';
        return 1;
    }
    QByteArray bytes;
    sMatrixSource source;
    // The source is parsed again so the mapper below can rebuild each version's line map.
    if (!ReadAll(sourceFolder + u'/' + QLatin1StringView(kMatrixSourceName), bytes) || !ParseMatrixSource(bytes, source, error))
        return 1;

    static const QRegularExpression matrixName(QStringLiteral("^Varlix_([0-9]+)_Matrix\\.dmx$"));
    static const QRegularExpression supplementName(QStringLiteral("^Varlix_([0-9]+)_Matrix_ru\\.dmx$"));
    const LineMapper where = [&](const sMatrixLoadError& problem) {
        const QString name = QFileInfo(problem.path).fileName();
        if (const QRegularExpressionMatch match = matrixName.match(name); match.hasMatch() && problem.line > 0) {
            const int version = match.captured(1).toInt();
            const QList<int> lines = BuildMatrixText(source, version).sourceLines;
            const int line = problem.line <= lines.size() ? lines[problem.line - 1] : 0;
            return QStringLiteral("%1/%2:%3 (version %4)").arg(sourceFolder, QLatin1StringView(kMatrixSourceName)).arg(line).arg(version);
        }
        // Supplement lines match their source one to one, so only the file name changes.
        if (const QRegularExpressionMatch match = supplementName.match(name); match.hasMatch()) {
            const QString file = sourceFolder + u'/' + SupplementSourceName(match.captured(1).toInt());
            return problem.line > 0 ? QStringLiteral("%1:%2").arg(file).arg(problem.line) : file;
        }
        // Any other file keeps its own location.
        return Location(problem);
    };
    CCollectingPrompt prompt;
    CMatrixCatalog catalogue;
    // Loads every built file from the temporary folder, as the program would load its installed
    // data.
    const bool loaded = catalogue.LoadAll(temporary.path() + QStringLiteral("/dmx"), temporary.path());
    const int code = Report(catalogue, loaded, prompt, where);
    if (code == 0) {
        Out() << sourceFolder << ": " << catalogue.VersionCount() << " versions, " << catalogue.Definitions().size()
              << " distinct definitions, ok\n";
    }
    return code;
}

int Build(const QStringList& arguments)
{
    if (arguments.size() != 2)
        return Usage();
    QStringList written;
    QString error;
    if (!BuildMatrixData(arguments[0], arguments[1], written, error)) {
        Err() << "dmxtool: " << error << '\n';
        return 1;
    }
    // The count covers every file written, over all versions.
    Out() << written.size() << " files written to " << arguments[1] << '\n';
    return 0;
}

int BuildMatrix(const QStringList& arguments)
{
    // Unlike build, this does not create the output folder and writes only matrix files, one per
    // version named in the source.
    if (arguments.size() != 2)
        return Usage();
    QByteArray bytes;
    sMatrixSource source;
    QString error;
    if (!ReadAll(arguments[0], bytes))
        return 1;
    if (!ParseMatrixSource(bytes, source, error)) {
        Err() << "dmxtool: " << arguments[0] << ": " << error << '\n';
        return 1;
    }
    for (int version : std::as_const(source.versions)) {
        const QString path = arguments[1] + u'/' + CMatrixCatalog::MatrixFileName(version);
        if (!WriteAll(path, MatrixFileBytes(BuildMatrixText(source, version).text)))
            return 1;
        // Each path is printed once written; the first failed write stops with 1.
        Out() << path << '\n';
    }
    return 0;
}

int BuildLanguages(const QStringList& arguments)
{
    QByteArray bytes;
    if (arguments.size() != 2)
        return Usage();
    // Exit 0 only when both reading and writing succeed.
    return ReadAll(arguments[0], bytes) && WriteAll(arguments[1], LanguagesFileBytes(bytes)) ? 0 : 1;
}

int BuildSupplement(const QStringList& arguments)
{
    QByteArray bytes;
    QByteArray supplement;
    if (arguments.size() != 2)
        return Usage();
    if (!ReadAll(arguments[0], bytes))
        return 1;
    if (!SupplementFileBytes(bytes, supplement)) {
        Err() << "dmxtool: " << arguments[0] << ": a character has no code in code page 1251\n";
        return 1;
    }
    return WriteAll(arguments[1], supplement) ? 0 : 1;
}

int Unscramble(const QStringList& arguments)
{
    QByteArray bytes;
    if (arguments.isEmpty() || arguments.size() > 2)
        return Usage();
    if (!ReadAll(arguments[0], bytes))
        return 1;
    const QByteArray text = UnscrambledText(bytes);
    if (arguments.size() == 2)
        return WriteAll(arguments[1], text) ? 0 : 1;
    // Without an output file, the text goes to standard output as raw bytes through a QFile on
    // stdout, not through the Out() stream.
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly))
        return 1;
    return output.write(text) == text.size() ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // The program path is dropped; the first remaining argument is the command and the rest go to
    // it.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return Usage();
    const QString command = arguments.takeFirst();
    const struct
    {
        const char* name;
        int (*run)(const QStringList&);
    } commands[] = {
        {"build", &Build},
        {"build-matrix", &BuildMatrix},
        {"build-languages", &BuildLanguages},
        {"build-supplement", &BuildSupplement},
        {"unscramble", &Unscramble},
        {"check", &Check},
        {"check-source", &CheckSource},
    };
    // Commands are matched by exact name; an unknown one falls through to the usage text and exit
    // code 2.
    for (const auto& [name, run] : commands) {
        if (command == QLatin1StringView(name))
            return run(arguments);
    }
    return Usage();
}
