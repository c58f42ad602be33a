#pragma once

// The named auto-reset events by which the two programs signal each other ("EVENT_TARVIK_MONITORING_NAME",
// "TARVIK_MONITORING_PROCESS"). An event is a POSIX named semaphore whose name carries the user id, so
// that two users never share one: set() leaves it signalled (a second set before a wait changes nothing),
// a wait that sees it signalled takes it back to non-signalled and succeeds. The semaphore outlives the
// processes that opened it, as a kernel object the other program may open later; remove() deletes it.
// Any thread; one object is not shared between threads without a lock.

#include <QByteArray>
#include <QString>

namespace platform
{
class CNamedEvent
{
public:
    CNamedEvent() = default;
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Opens the event, making it non-signalled when it did not exist yet; false when the system refuses.
    bool create(const QString& strName);
    // Opens an existing event only.
    bool open(const QString& strName);
    bool isOpen() const { return m_pSemaphore != nullptr; }
    // Signals it; false when it is not open.
    bool set();
    // Waits for the signal at most nTimeoutMs (0 only looks, a negative time waits for ever); true when it
    // was signalled, which also resets it.
    bool wait(int nTimeoutMs);
    // Closes this handle; the event stays for the others.
    void close();

    // The system's name of the event: "/" + name + "." + user id.
    static QByteArray systemName(const QString& strName);
    // Deletes the event of that name (open handles keep working); false when there was none.
    static bool remove(const QString& strName);

private:
    bool openWith(const QString& strName, bool bCreate);

    void* m_pSemaphore = nullptr;
};
} // namespace platform
