#pragma once

// The stop signal of a Modbus master's worker: an auto-reset event on an eventfd, so that a
// blocking wait of the worker (a pending TCP connect) can watch it together with a socket.
class CStopEvent
{
public:
    CStopEvent();
    ~CStopEvent();
    CStopEvent(const CStopEvent&) = delete;
    CStopEvent& operator=(const CStopEvent&) = delete;

    // Signals the event; any thread.
    void Set();
    // Unsignals it.
    void Reset();
    // Waits up to timeoutMs (-1: no limit); true when the event was signalled, which resets it.
    bool Wait(int timeoutMs);
    // The descriptor to poll for POLLIN; a wait that sees it readable must call Reset.
    int Descriptor() const { return m_fd; }
    // False when no eventfd could be created (descriptor limit): the owner must not start.
    bool IsValid() const { return m_fd >= 0; }

private:
    int m_fd;
};
