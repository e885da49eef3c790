/*
 * Reads and writes the user settings of section "Settings" through CIni. VisitKeys names each key
 * with its field once, and a reader or writer functor, overloaded on the field's type, performs
 * the access, so a key added there is handled in both directions. Reading starts from the struct's
 * defaults, which are also the fallback for absent keys.
 */
#include "base/Settings.h"

#include "base/Ini.h"


namespace {
const QString kSection = QString::fromLatin1(kSectionSettings);

// Every key once, so reading and writing cannot drift apart.
template <typename Settings, typename Visitor>
void VisitKeys(Settings& s, Visitor&& visit)
{
    visit("DefaultSite", s.defaultSite);
    visit("LastSelectedSite", s.lastSelectedSite);
    visit("Winpos", s.winpos);
    visit("Sprache", s.sprache);
    visit("Startmaske", s.startmaske);
    visit("DefaultList", s.defaultList);
    visit("DefaultPlot", s.defaultPlot);
    visit("UserDataDir", s.userDataDir);
    visit("RememberUdLast", s.rememberUdLast);
    visit("Tooltips", s.tooltips);
    visit("ModbusColumn", s.modbusColumn);
    visit("AdvancedMode", s.advancedMode);
    visit("UseMacroForFiltering", s.useMacroForFiltering);
    visit("ProtTyp", s.protTyp);
    visit("plotExportTyp", s.plotExportTyp);
    visit("LogExportTyp", s.logExportTyp);
    visit("PEPrintBreite", s.pePrintBreite);
    visit("PEPrintHoehe", s.pePrintHoehe);
    visit("PEPrintRandLinks", s.pePrintRandLinks);
    visit("PEPrintRandOben", s.pePrintRandOben);
    visit("PEPrintOrientierung", s.pePrintOrientierung);
    visit("csvTrennzeichen", s.csvTrennzeichen);
    visit("csvDezimalpunkt", s.csvDezimalpunkt);
    visit("KennKorrWinpos", s.kennKorrWinpos);
    visit("KennKorrMethodPwl", s.kennKorrMethodPwl);
    visit("KennKorrInputAcfh", s.kennKorrInputAcfh);
    visit("enable_ddeserver", s.enableDdeServer);
}

struct sReader
{
    const CIni& ini;
    // The field still holds its default here, so it becomes the fallback for an absent key.
    void operator()(const char* key, QString& v) const { v = ini.ReadString(kSection, QString::fromLatin1(key), v); }
    void operator()(const char* key, QByteArray& v) const
    {
        const QByteArray stored = ini.ReadBinary(kSection, QString::fromLatin1(key));
        // An empty stored value keeps the default instead of clearing the field.
        if (!stored.isEmpty())
            v = stored;
    }
    void operator()(const char* key, int& v) const { v = ini.ReadInt(kSection, QString::fromLatin1(key), v); }
    // Booleans are stored as integers; any nonzero value reads as true.
    void operator()(const char* key, bool& v) const { v = ini.ReadInt(kSection, QString::fromLatin1(key), v ? 1 : 0) != 0; }
};

struct sWriter
{
    CIni& ini;
    void operator()(const char* key, const QString& v) const { ini.WriteString(kSection, QString::fromLatin1(key), v); }
    void operator()(const char* key, const QByteArray& v) const { ini.WriteBinary(kSection, QString::fromLatin1(key), v); }
    void operator()(const char* key, int v) const { ini.WriteInt(kSection, QString::fromLatin1(key), v); }
    void operator()(const char* key, bool v) const { ini.WriteInt(kSection, QString::fromLatin1(key), v ? 1 : 0); }
};

QString WithoutTrailingSeparator(QString folder)
{
    // "/home/u/data//" becomes "/home/u/data"; a lone "/" is kept.
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}
} // namespace

void sSettings::Read(const CIni& ini, int defaultLanguage)
{
    *this = sSettings{};
    sprache = defaultLanguage;
    VisitKeys(*this, sReader{ini});
    userDataDir = WithoutTrailingSeparator(userDataDir);
}

void sSettings::Write(CIni& ini) const
{
    VisitKeys(*this, sWriter{ini});
}
