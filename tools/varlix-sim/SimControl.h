#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>

class CSimDevice;
class CSimulator;

// The control interface: text commands, one per line, from standard input and from clients of
// a Unix socket. Each command is answered with lines starting "ok" or "error:". Commands
// switch faults and device states while the simulator runs.
class CSimControl
{
public:
    explicit CSimControl(CSimulator& simulator);
    ~CSimControl();
    CSimControl(const CSimControl&) = delete;
    CSimControl& operator=(const CSimControl&) = delete;

    // Listens on a Unix socket; a stale socket file is replaced, any other file is kept.
    bool OpenSocket(const QString& path, QString* error);
    // Reads commands from standard input, answering on standard output; ends at end of input.
    void ReadStandardInput();

    // Runs one command and returns its answer (ending with a line break). quit tells that the
    // command ends the simulator.
    QString Execute(const QString& line, bool* quit = nullptr);

    static QString Help();

private:
    struct sClient
    {
        int fd = -1;
        QByteArray input;
        QByteArray output;
    };

    // The devices a command addresses: an argument after the command's count arguments is a
    // device number or "all" (and is taken off); without it, every device. False with a
    // message for an unknown device.
    bool SelectDevices(QStringList& arguments, int count, QList<CSimDevice*>& devices, QString& error) const;
    QString Status() const;
    void OnAccept();
    void OnClient(int fd, short revents);
    void OnStandardInput();
    void HandleLines(QByteArray& input, QByteArray& output);
    void FlushClient(sClient& client);
    void CloseClient(int fd);

    CSimulator& m_simulator;
    QString m_socketPath;
    int m_listenFd = -1;
    std::map<int, sClient> m_clients;
    QByteArray m_stdinBuffer;
    bool m_readingStdin = false;
};
