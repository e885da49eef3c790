/*
 * Keeps the stop signal in an eventfd counter: Set adds one, Reset reads it back to zero, Wait
 * polls and consumes it.
 */
#include "modbus/StopEvent.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

CStopEvent::CStopEvent()
    : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CStopEvent::~CStopEvent()
{
    if (m_fd >= 0)
        close(m_fd);
}

void CStopEvent::Set()
{
    const uint64_t one = 1;
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void CStopEvent::Reset()
{
    uint64_t count = 0;
    // EFD_NONBLOCK makes this return at once when unsignalled; one read clears every earlier Set.
    while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool CStopEvent::Wait(int timeoutMs)
{
    pollfd entry{m_fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&entry, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (ready <= 0)
        return false;
    Reset();
    return true;
}
