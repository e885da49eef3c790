#pragma once

#include <QByteArray>
#include <QString>

class CDevice;

// The reference file of a device, "<device name>.ref.csv" in the application data folder:
// the expected measuring-unit number and the names, macros and units of the standard values
// (UTF-8, CR LF, ";" separated). The program writes it for other tools and never reads it.
class CDeviceReference
{
public:
    explicit CDeviceReference(CDevice& device);

    // The file of a device name; characters a file name cannot hold become "_".
    QString FilePath(const QString& deviceName) const;
    QString FilePath() const;

    // Starts the reference data afresh (the user confirmed an exchanged device).
    void Reset();
    // Creates or replaces the file; a file that cannot be written is skipped silently.
    void Write() const;
    // The device was renamed from oldName: its file moves to the new name.
    void NewName(const QString& oldName) const;

    // The file's content.
    QByteArray Content() const;

private:
    CDevice& m_device;
};
