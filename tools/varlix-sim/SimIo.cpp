/*
 * Moves bytes between non-blocking descriptors and buffers, looping until the descriptor would
 * block so one poll wake-up drains or fills as much as it can.
 */
#include "SimIo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace SimIo {

eRead ReadAvailable(int fd, QByteArray& input)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            input.append(buffer, qsizetype(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return eRead::Open;
        // A read of 0 (end of input) and any error other than EINTR or would-block both end here.
        return eRead::Closed;
    }
}

bool WritePending(int fd, QByteArray& output, bool socket)
{
    while (!output.isEmpty()) {
        const ssize_t written = socket ? send(fd, output.constData(), size_t(output.size()), MSG_NOSIGNAL)
                                       : write(fd, output.constData(), size_t(output.size()));
        if (written > 0) {
            output.remove(0, qsizetype(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // A zero-byte write also falls through to here and is handled like an error.
        output.clear();
        return false;
    }
    return true;
}

} // namespace SimIo
