#pragma once

#include <QByteArray>

// Non-blocking descriptor input and output shared by the TCP ports, the serial lines and the
// control channels.
namespace SimIo {

enum class eRead { Open, Closed };
// Appends everything that can be read now; Closed at the end of input or on an error.
eRead ReadAvailable(int fd, QByteArray& input);

// Writes as much of output as the descriptor takes now and removes it from output. On an
// error (the peer is gone) the rest is dropped and false returned. Sockets are written with
// send() so that a closed peer never raises SIGPIPE.
bool WritePending(int fd, QByteArray& output, bool socket);

} // namespace SimIo
