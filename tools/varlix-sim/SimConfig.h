#pragma once

#include "SimRtuPty.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// One simulated device as configured by a "--device" option (or a "device" line of the
// configuration file): KEY=VALUE pairs separated by commas.
struct sSimDeviceConfig
{
    QString spec;             // the text it was read from (for messages)
    bool tcp = true;          // tcp=PORT, or rtu=LINK for a serial line
    int tcpPort = 5020;
    QString rtuLink;          // stable path of the line's link (may be empty: path printed only)
    int address = 1;          // addr
    int version = 0;          // reported matrix version; 0: the newest installed
    int typeCode = 1004;      // type
    qint64 number = -1;       // Messwerk-Nr; -1: derived from the seed
    double counterFactor = 1.0; // factor
    qint64 visibility = -1;   // visibility word; -1: the matrix default
    int firmware = 0;         // firmware version (major * 100 + minor); 0: from the version
    int codeWord = 4711;      // code
    bool calibrationOpen = false; // calib=open|closed
    bool codeWordOpen = false;    // codeword=open|closed
    bool bootLoader = false;  // boot=1: starts in its boot loader (serial devices)
    double flow = 150.0;      // nominal flow at measuring conditions, m3/h
    double pressure = 4.2;    // nominal absolute pressure, bar
    double temperature = 10.0; // nominal gas temperature, degrees Celsius
    int intervalMinutes = 0;  // interval period; 0: the matrix default
    sSimLineSettings line;    // baud, format, echo, linespeed
    QStringList faults;       // fault=SPEC, repeatable
};

// Everything the command line and the configuration file set.
struct sSimOptions
{
    QString matrixFolder;     // empty: <executable folder>/../share/kalmeda/dmx
    uint64_t seed = 1;
    QString controlPath;      // Unix socket for control commands; empty: none
    bool readStdin = true;
    QString startTime;        // device clock at start, "YYYY-MM-DD HH:MM:SS"; empty: now
    QStringList faults;       // faults of every device
    QList<sSimDeviceConfig> devices;
};

namespace SimConfig {
// Parses one "--device" text into config (which holds the defaults on entry).
bool ParseDevice(const QString& spec, sSimDeviceConfig& config, QString* error);
// Parses the arguments (without the program name). help is set for --help.
bool ParseArguments(const QStringList& arguments, sSimOptions& options, bool& help, QString* error);
// Turns a configuration file into arguments: every line "NAME VALUE" becomes "--NAME VALUE";
// empty lines and lines starting with "#" are skipped.
bool ReadConfigFile(const QString& path, QStringList& arguments, QString* error);
// Parses "YYYY-MM-DD HH:MM:SS" (or with "T") as device wall-clock seconds.
bool ParseDeviceTime(const QString& text, qint64& seconds);
QString Usage();
} // namespace SimConfig
