#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// Where protocol layouts come from.
enum eRprCatalogue : int {
    RPR_USER = 0,           // the folder last used for layouts ("RprRpr")
    RPR_CUSTOMER = 1,       // program folder "rpr_cust_<language>"
    RPR_TEST_CERTIFICATE = 2, // program folder "rpr_test_cert_<language>"
    RPR_CURVE_CORRECTION = 3, // program folder "rpr_kk_<language>"
};

// One layout of a catalogue.
struct sRpr
{
    QString name; // the file name
    QString path; // full path
    int catalogue = RPR_USER;
};

// The "*.rpr" files of the layout folders (no subfolders), sorted by name. Each folder's list is
// kept and read again only when the folder or its modification time changes.
class CLayoutCatalog
{
public:
    // The folder of a catalogue: the remembered layout folder, or the program folder's subfolder
    // for the current user-interface language.
    static QString Folder(int catalogue);
    // The lists themselves, by folder.
    QList<sRpr> Layouts(int catalogue);
    QList<sRpr> LayoutsIn(const QString& folder, int catalogue);

    // The settings key of the folder last used for layouts.
    static constexpr char kUserFolderKey[] = "RprRpr";
    // The settings key of the folder last used for PDF outputs of layouts.
    static constexpr char kPdfFolderKey[] = "RprPdf";

private:
    struct sCached
    {
        QDateTime modified;
        QList<sRpr> layouts;
    };
    QHash<QString, sCached> m_cache; // by folder and catalogue
};

// The program's catalogue (the application owns its layout catalogues).
CLayoutCatalog& ProgramLayoutCatalog();
