#pragma once

// X programs of the test's own: a virtual display (Xvfb), a window manager (openbox) and a tray host
// (trayer) on a display, and the X tools the tests drive them with (xdotool, xprop, import). Each program
// is started by the test and ended by its own process on destruction; every wait is bounded and polls the
// display's answer, never a fixed time.

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

#include "support/ServiceFixtures.h"

namespace tz::test
{
// This process's environment with DISPLAY set to the display (":N").
QProcessEnvironment displayEnvironment(const QString& strDisplay);

// Runs the tool on the display to its end within nMs; its standard output, nullopt when it could not
// start, ran over (then it is killed) or exited other than 0.
std::optional<QByteArray> runXTool(const QString& strDisplay, const QString& strProgram, const QStringList& lstArgs,
                                   int nMs = 10000);

// The ids of the display's windows whose name (title) matches the regular expression, as xdotool finds them.
QList<quint64> findWindows(const QString& strDisplay, const QString& strNameRegExp);
// Waits for a window of that name; its id, or 0 when none came within nMs.
quint64 waitForWindow(const QString& strDisplay, const QString& strNameRegExp, int nMs = 10000);
// The window's rectangle on the root (xdotool getwindowgeometry); nullopt when it cannot be read.
std::optional<QRect> windowGeometry(const QString& strDisplay, quint64 nWindow);
// A window below another one, as xwininfo lists the tree: its name (empty without one) and its rectangle on
// the root.
struct SXWindow
{
    quint64 nId = 0;
    QString strName;
    QRect rect;
};
// Every window below that one (0: the root), children and theirs, mapped or not.
QList<SXWindow> windowTree(const QString& strDisplay, quint64 nWindow);
// The pointer's place on the root (xdotool getmouselocation); nullopt when it cannot be read.
std::optional<QPoint> pointerPosition(const QString& strDisplay);
// Whether the window is mapped and all its ancestors are (xwininfo's "IsViewable").
bool isWindowViewable(const QString& strDisplay, quint64 nWindow);
// The root window of the display saved as a PNG (ImageMagick's import); true on success.
bool grabRootWindow(const QString& strDisplay, const QString& strPngPath);
// That rectangle of the root window's picture; a null image when it cannot be grabbed.
QImage grabRootRect(const QString& strDisplay, const QRect& rect);

// A program of the test's on a display, ended (SIGTERM, then SIGKILL) by its own process on destruction.
class CDisplayProgram
{
public:
    CDisplayProgram() = default;
    ~CDisplayProgram() { stop(); }
    CDisplayProgram(const CDisplayProgram&) = delete;
    CDisplayProgram& operator=(const CDisplayProgram&) = delete;

    bool start(const QString& strDisplay, const QString& strProgram, const QStringList& lstArgs);
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// Xvfb on a free display number it picks itself (-displayfd), with one screen of that size.
class CVirtualDisplay
{
public:
    // Empty name() when the server did not come up within 10 s.
    explicit CVirtualDisplay(const QSize& screen = QSize(1280, 800));
    // ":N", empty when the server is not running.
    QString name() const { return m_strName; }

private:
    CDisplayProgram m_server;
    QString m_strName;
};

// openbox on the display, its own configuration in a temporary home; ready once it has announced itself
// on the root window (_NET_SUPPORTING_WM_CHECK). The windows it manages stay when it ends.
class CWindowManager
{
public:
    explicit CWindowManager(const QString& strDisplay);
    bool isReady() const { return m_bReady; }

private:
    CDisplayProgram m_wm;
    bool m_bReady = false;
};

// trayer as the display's tray host: a strip of nWidth x nHeight at the top left corner of the screen,
// docked icons laid out from its left end. Ready once its window is mapped and holds the tray selection.
class CTrayHost
{
public:
    static constexpr int c_nWidth = 120;
    static constexpr int c_nHeight = 32;

    explicit CTrayHost(const QString& strDisplay);
    bool isReady() const { return m_bReady; }
    // The strip's window (0 when not ready) and its rectangle on the root.
    quint64 window() const { return m_nWindow; }
    QRect rect() const { return m_rect; }

private:
    CDisplayProgram m_host;
    quint64 m_nWindow = 0;
    QRect m_rect;
    bool m_bReady = false;
};
} // namespace tz::test
