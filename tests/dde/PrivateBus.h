#pragma once

#include <QProcess>
#include <QString>

// A D-Bus session bus of the test's own: a dbus-daemon started for it and ended with it, so
// that tests never see the developer's session bus or each other.
class CPrivateBus
{
public:
    CPrivateBus() = default;
    ~CPrivateBus();
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    // Starts the daemon and reads its address; false with *error when it does not come up.
    bool Start(QString* error);
    QString Address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
