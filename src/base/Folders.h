#pragma once

#include <QString>

// The program's folders.
//  - program folder: the installed resource folder <prefix>/share/kalmeda, found from the
//    executable in <prefix>/bin (in a build tree the build's own share/kalmeda);
//  - application data folder: $XDG_DATA_HOME/Kalmeda (default ~/.local/share/Kalmeda);
//  - user data folder: the "UserDataDir" setting, else ~/Documents/Kalmeda.
class CFolders
{
public:
    static CFolders& Instance();

    // Finds the folders from the executable's folder; creates the application data folder.
    // Returns false when the application data folder cannot be created.
    bool Init(const QString& executableFolder);

    QString ProgramFolder() const { return m_program; }
    QString AppDataFolder() const { return m_appData; }
    QString MatrixFolder() const { return m_appData + QStringLiteral("/dmx"); }
    QString UserDataFolder() const { return m_userData; }
    void SetUserDataFolder(const QString& folder) { m_userData = folder; }

    // Manual of a language: <program>/Doku_<code>/Kalmeda_<code>.pdf.
    QString ManualFile(const QString& languageCode) const;
    // Workflow folder of a language: <app data>/Workflows_<code>.
    QString WorkflowFolder(const QString& languageCode) const;

    static QString ProgramFolderFor(const QString& executableFolder);
    static QString DefaultAppDataFolder();
    static QString DefaultUserDataFolder();

private:
    CFolders() = default;
    QString m_program;
    QString m_appData;
    QString m_userData;
};

// The files the program itself keeps in its folders, named here only: whoever reads or writes one
// takes its name from here, so that the site name rules know every one of them.
namespace ProgramFiles {
// In the matrix folder: the sites tree, the built-in lists and plots, and the user lists and plots
// of older installations.
inline constexpr char kSites[] = "sites.xml";
inline constexpr char kDefaultLists[] = "deflist.xml";
inline constexpr char kDefaultPlots[] = "defplot.xml";
inline constexpr char kOldUserLists[] = "usrlist.ini";
inline constexpr char kOldUserPlots[] = "usrplot.ini";
// In the application data folder: the user lists and plots.
inline constexpr char kUserLists[] = "usrlist.xml";
inline constexpr char kUserPlots[] = "usrplot.xml";
// The files of each matrix version in the matrix folder: "Varlix_" + the version as three digits
// + "_" + one of these kinds.
inline constexpr char kMatrixKind[] = "Matrix.dmx";
inline constexpr char kSupplementKind[] = "Matrix_ru.dmx";
inline constexpr char kLanguagesKind[] = "Languages.Csv";
inline constexpr char kVisibilityBitsKind[] = "VisibilityBits.xml";
inline constexpr char kErrorBitsKind[] = "ErrorBits.xml";
inline constexpr char kStatusBitsKind[] = "StatusBits.xml";
inline constexpr char kArchKind[] = "Arch.xml";

QString VersionFileName(int version, const char* kind);
// True when a file name, compared without case, is the name of one of the files above (with any
// version number).
bool IsProgramFileName(const QString& fileName);
} // namespace ProgramFiles

class IUserPrompt;

// Makes sure the user data folder exists: while it cannot be created, asks the user
// ("Kann Directory %s nicht erzeugen...") and lets them choose another. Returns the folder
// that exists, or an empty text when the user cancelled.
QString EnsureUserDataFolder(QString folder, IUserPrompt& prompt);
