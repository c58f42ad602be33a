#pragma once

// The folder monitor's answer to a camera or scanner being connected: with the main program closed it
// starts the main program on that device ("-w" and the id) a second later, unless the settings say that
// an arriving device is to be left alone (storage row 7 at 2). The main program's own answer lives in its
// start-up. Registered for the connection events while it lives; GUI thread.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class COvideraDB;

namespace platform
{
namespace imaging
{
class CDeviceEventRegistration;
}
} // namespace platform

namespace MONITOR
{
class CWiaEventCallback : public QObject
{
    Q_OBJECT

public:
    static constexpr int c_nDelayMs = 1000;
    // The storage row that says what an arriving device does: 0 or 1 start the main program, 2 nothing.
    static constexpr qint64 c_nDeviceActionRow = 7;

    // Reads row 7 from the catalogue fnCatalogue gives when the second has passed (null: the row counts
    // as absent, 0).
    using FCatalogue = std::function<COvideraDB*()>;
    explicit CWiaEventCallback(FCatalogue fnCatalogue);
    ~CWiaEventCallback() override;

    // One connection event.
    void ImageEventCallback(const QString& strDeviceId);

    // An id that may reach the main program's command line: not empty, under 260 characters, no control
    // character, not starting with "-" (it would read as a switch).
    static bool isAcceptableDeviceId(const QString& strDeviceId);

    // Whether "tarimzel" or "tarimzeld" runs; tests replace it (an empty function restores the probe).
    using FMainProgramRuns = std::function<bool()>;
    static void setMainProgramProbe(FMainProgramRuns fnProbe);
    static bool mainProgramRuns();

signals:
    // What came of an event: the main program started (its process id), or nothing (0).
    void signal_decided(qint64 nPid);

private:
    void launch(const QString& strDeviceId);

    FCatalogue m_fnCatalogue;
    std::unique_ptr<platform::imaging::CDeviceEventRegistration> m_pRegistration;
};
} // namespace MONITOR
