/*
 * Finds the process's own sockets by listing its descriptors in /proc/self/fd and narrows them
 * step by step: a socket, TCP, connected, peer port as asked. Whatever fails a step is passed
 * over, so one bad descriptor never ends the scan, and without /proc the result is 0.
 */
#include "platform/TcpNoDelay.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform
{
int setNoDelayTowardsPort(std::uint16_t nPort)
{
    DIR* pDir = opendir("/proc/self/fd");
    if (!pDir)
        return 0;
    int nSet = 0;
    const int nDirFd = dirfd(pDir);
    while (const dirent* pEntry = readdir(pDir))
    {
        char* pEnd = nullptr;
        const long nFd = std::strtol(pEntry->d_name, &pEnd, 10);
        // "." and ".." yield no number. The listing's own descriptor shows up in it too and is
        // skipped.
        if (pEnd == pEntry->d_name || *pEnd != '\0' || nFd == nDirFd)
            continue;
        // Another thread may close the descriptor meanwhile: every step checks what it got.
        struct stat st;
        if (fstat(int(nFd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        int nProtocol = 0;
        socklen_t nLength = sizeof(nProtocol);
        if (getsockopt(int(nFd), SOL_SOCKET, SO_PROTOCOL, &nProtocol, &nLength) != 0 || nProtocol != IPPROTO_TCP)
            continue;
        sockaddr_storage peer{};
        socklen_t nPeerLength = sizeof(peer);
        // Fails for a listening or unconnected socket, which has no peer.
        if (getpeername(int(nFd), reinterpret_cast<sockaddr*>(&peer), &nPeerLength) != 0)
            continue;
        // Stays 0 for other address families. Ports arrive in network byte order: bytes 0x01 0xBB
        // become 443.
        std::uint16_t nPeerPort = 0;
        if (peer.ss_family == AF_INET)
            nPeerPort = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            nPeerPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
        if (nPeerPort != nPort)
            continue;
        const int nOn = 1;
        if (setsockopt(int(nFd), IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn)) == 0)
            ++nSet;
    }
    closedir(pDir);
    return nSet;
}
} // namespace platform
