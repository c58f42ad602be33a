#pragma once

// Finds a running process by its executable's name, as the original did by walking the system's process
// snapshots: here the entries of /proc, each by the base name of its /proc/<pid>/exe link (compared
// exactly, case included). The handle found can be waited on until that process ends, which is what the
// folder monitor does with the main program. Processes of other users whose link cannot be read are not
// seen. Any thread.

#include <QString>

namespace platform
{
class CProcessHandle
{
public:
    CProcessHandle() = default;
    ~CProcessHandle();
    CProcessHandle(CProcessHandle&& other) noexcept;
    CProcessHandle& operator=(CProcessHandle&& other) noexcept;
    CProcessHandle(const CProcessHandle&) = delete;
    CProcessHandle& operator=(const CProcessHandle&) = delete;

    bool isValid() const { return m_nPid > 0; }
    explicit operator bool() const { return isValid(); }
    qint64 pid() const { return m_nPid; }
    // Waits at most nTimeoutMs (a negative time waits for ever) for the process to end; true once it has.
    bool waitForExit(int nTimeoutMs) const;
    void close();

private:
    friend CProcessHandle openProcessByName(const QString& strExeName);
    CProcessHandle(qint64 nPid, int nDescriptor) : m_nPid(nPid), m_nDescriptor(nDescriptor) {}

    qint64 m_nPid = 0;
    // A process descriptor (pidfd) when the kernel offers one, else -1 and the wait polls the process.
    int m_nDescriptor = -1;
};

// The first running process whose executable has exactly that base name (our own process included); an
// invalid handle when there is none.
CProcessHandle openProcessByName(const QString& strExeName);
} // namespace platform
