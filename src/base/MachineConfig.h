#pragma once

#include <QString>
#include <QStringList>

// The machine-wide configuration that the administrator writes: section "settings" of
// "Veltran/Orbisk.ini" in the XDG configuration folders ($XDG_CONFIG_DIRS, default /etc/xdg).
// A folder named earlier takes precedence, key by key. The program folder and the user's own
// configuration never take part.

// The files, in order of precedence.
QStringList MachineConfigFiles();
// The file that changes go to: the one in the first folder.
QString MachineConfigFileToWrite();

// The value of a key in the first of the files that has it; empty when none has.
QString MachineSetting(const QString& key, const QStringList& files);
// The machine-wide default language ("Sprache"); -1 when none is set.
int MachineDefaultLanguage(const QStringList& files);

enum class eMachineWrite { Written, NoRights, Failed };
// Sets key=value in section "settings" of the file and keeps every other line of it as it is;
// creates the file (readable by every user) and its folder when missing. The file is replaced
// through a temporary file and a rename. Key and value are plain words (letters, digits, "_",
// "-", "."). On failure *error says why.
eMachineWrite WriteMachineSetting(const QString& file, const QString& key, const QString& value, QString* error);
