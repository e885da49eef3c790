#pragma once

#include <QString>
#include <QStringList>

// The options of the program's command line.
struct sCommandLine
{
    bool deviceMode = false; // set by "--port" or "--ip"
    QString comPort;         // upper case
    QString ipAddress;
    bool isIp = false;
    QString deviceName;
    QString siteName;
    QString dmwFile;
    QString wFile;
    int wmv = -1;
    QString wLang;
    QString defLang;
    QString level;
    QString password; // "-": read from standard input during start-up

    // Parses the arguments after the program name. Returns false on a parse error.
    bool Parse(const QStringList& arguments);
};

// The usage message shown on a parse error, for the program path as invoked.
QString CommandLineUsage(const QString& programPath);
