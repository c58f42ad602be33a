#pragma once

// Qt's HTTP connections leave Nagle's algorithm on, so the last, partial segment of every request body
// waits for the server's delayed acknowledgement (40 ms and more a request on Linux), which a chain of
// small requests pays each time. This turns it off on the process's own TCP connections to a port; a
// segment already held back goes out at once.

#include <cstdint>

namespace platform
{
// Sets TCP_NODELAY on every connected TCP socket of this process whose peer port is nPort; the number of
// sockets it was set on.
int setNoDelayTowardsPort(std::uint16_t nPort);
} // namespace platform
