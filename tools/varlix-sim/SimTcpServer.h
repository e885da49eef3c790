#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

class CSimDevice;
class CSimEventLoop;

// One Modbus TCP port on the loopback address. It acts as the devices' network interface: a
// port with one device is that device, a port with several devices is a gateway that passes
// each request to the device with the request's unit identifier (an identifier no device has
// gets exception 11, "gateway target device failed to respond"). Connections may follow each
// other or overlap (up to kMaxConnections at once; more are closed at once); requests of one
// connection are answered in order, one at a time.
class CSimTcpPort
{
public:
    static constexpr int kMaxConnections = 8;

    CSimTcpPort(CSimEventLoop& loop, int port);
    ~CSimTcpPort();
    CSimTcpPort(const CSimTcpPort&) = delete;
    CSimTcpPort& operator=(const CSimTcpPort&) = delete;

    void AddDevice(CSimDevice* device) { m_devices.append(device); }
    const QList<CSimDevice*>& Devices() const { return m_devices; }

    // Binds and listens (port 0 picks a free port). False with a message on failure.
    bool Open(QString* error);
    // The port in use (known after Open).
    int Port() const { return m_port; }
    bool IsListening() const { return m_listenFd >= 0; }
    int ConnectionCount() const { return int(m_connections.size()); }

    // Follows the devices' "refuse" faults: with every connection refused the port stops
    // listening (connections are refused by the system), otherwise it listens again.
    void UpdateListening();

private:
    struct sConnection
    {
        uint64_t id = 0;
        int fd = -1;
        QByteArray input;
        QByteArray output;
        uint64_t pendingTimer = 0; // an answer is on its way: later requests wait
    };

    bool Listen(QString* error);
    void StopListening();
    void OnAccept();
    void OnConnection(uint64_t id, short revents);
    void ProcessInput(sConnection& connection);
    void Send(sConnection& connection, const QByteArray& bytes);
    void Flush(sConnection& connection);
    void CloseConnection(uint64_t id);
    sConnection* Connection(uint64_t id);
    CSimDevice* DeviceFor(uint8_t unit) const;
    bool RefusesAll() const;

    CSimEventLoop& m_loop;
    int m_port;
    int m_listenFd = -1;
    QList<CSimDevice*> m_devices;
    std::map<uint64_t, std::unique_ptr<sConnection>> m_connections;
    uint64_t m_nextConnectionId = 1;
};
