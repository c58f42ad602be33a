#pragma once

// The end of a session on this system: where the original's windows were closed by the system, a program
// here receives SIGTERM, SIGHUP or SIGINT. While an object of this class lives, those signals call its
// function on the GUI thread, through the event loop (the handler itself only writes a byte to a pipe).
// One object per process; GUI thread.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform
{
class CEndSignals : public QObject
{
    Q_OBJECT

public:
    explicit CEndSignals(std::function<void()> fnEnd);
    ~CEndSignals() override;
    CEndSignals(const CEndSignals&) = delete;
    CEndSignals& operator=(const CEndSignals&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then end the process as usual).
    bool isInstalled() const { return m_bInstalled; }

private:
    std::function<void()> m_fnEnd;
    QSocketNotifier* m_pNotifier = nullptr;
    bool m_bInstalled = false;
};
} // namespace platform
