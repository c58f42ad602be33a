/*
 * Drives X programs as child processes and reads their answers from text. The queries go through
 * runXTool, which runs one tool to its end and turns every failure into nullopt; the callers parse
 * its output or pass the failure on as an empty result. Long-lived programs sit in a
 * CDisplayProgram, whose destructor ends them. A test makes the display first, then hands its name
 * to the window manager or the tray host, whose constructors block until the program is ready or
 * has failed.
 */
#include "support/XDisplayProcesses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace tz::test
{
QProcessEnvironment displayEnvironment(const QString& strDisplay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), strDisplay);
    return env;
}

// Blocks the caller for up to 5 s to start and nMs to finish, plus 2 s to reap a killed tool. An
// exit code other than 0 loses the output, so callers cannot tell "nothing found" from a failed
// tool.
std::optional<QByteArray> runXTool(const QString& strDisplay, const QString& strProgram, const QStringList& lstArgs,
                                   int nMs)
{
    QProcess process;
    process.setProcessEnvironment(displayEnvironment(strDisplay));
    // Keeps warnings on standard error out of the text that the callers parse.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(strProgram, lstArgs);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!process.waitForFinished(nMs))
    {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QList<quint64> findWindows(const QString& strDisplay, const QString& strNameRegExp)
{
    QList<quint64> lst;
    // xdotool exits 1 when nothing matches.
    const std::optional<QByteArray> out =
        runXTool(strDisplay, QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", strNameRegExp});
    if (!out)
        return lst;
    // The output ends with a newline, so the split leaves an empty last piece; the number check
    // drops it.
    for (const QByteArray& line : out->split('\n'))
    {
        bool bOk = false;
        const quint64 n = line.trimmed().toULongLong(&bOk);
        if (bOk)
            lst << n;
    }
    return lst;
}

quint64 waitForWindow(const QString& strDisplay, const QString& strNameRegExp, int nMs)
{
    quint64 nWindow = 0;
    // Each poll runs xdotool anew. When several windows match, the first one listed is taken.
    waitUntil(
        [&]
        {
            const QList<quint64> lst = findWindows(strDisplay, strNameRegExp);
            nWindow = lst.isEmpty() ? 0 : lst.first();
            return nWindow != 0;
        },
        nMs);
    return nWindow;
}

std::optional<QRect> windowGeometry(const QString& strDisplay, quint64 nWindow)
{
    const std::optional<QByteArray> out = runXTool(
        strDisplay, QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", QString::number(nWindow)});
    if (!out)
        return std::nullopt;
    // A size of -1 marks a missing WIDTH or HEIGHT line, since no window has a negative one. Lines
    // with other keys are passed over.
    int x = 0, y = 0, w = -1, h = -1;
    for (const QByteArray& line : out->split('\n'))
    {
        const QList<QByteArray> kv = line.trimmed().split('=');
        if (kv.size() != 2)
            continue;
        const int v = kv.at(1).toInt();
        if (kv.at(0) == "X")
            x = v;
        else if (kv.at(0) == "Y")
            y = v;
        else if (kv.at(0) == "WIDTH")
            w = v;
        else if (kv.at(0) == "HEIGHT")
            h = v;
    }
    if (w < 0 || h < 0)
        return std::nullopt;
    return QRect(x, y, w, h);
}

QList<SXWindow> windowTree(const QString& strDisplay, quint64 nWindow)
{
    QList<SXWindow> lst;
    const QStringList lstWhich =
        nWindow == 0 ? QStringList{"-root"} : QStringList{"-id", QString::number(nWindow)};
    const std::optional<QByteArray> out =
        runXTool(strDisplay, QStringLiteral("xwininfo"), QStringList{"-tree"} + lstWhich);
    if (!out)
        return lst;
    // "     0x400006 "name": ("res" "class")  22x30+0+0  +1+1": the last place is on the root.
    static const QRegularExpression s_line(QStringLiteral(
        "^\\s+(0x[0-9a-fA-F]+) (?:\\(has no name\\)|\"([^\"]*)\"):.*\\s(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"));
    for (const QByteArray& line : out->split('\n'))
    {
        // Header lines and child counts do not fit the pattern and are skipped.
        const QRegularExpressionMatch match = s_line.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        SXWindow window;
        window.nId = match.captured(1).toULongLong(nullptr, 16);
        window.strName = match.captured(2);
        // Groups 5 and 6 are the place on the root, not the one relative to the parent, which the
        // pattern leaves uncaptured. The sample line above gives QRect(1, 1, 22, 30).
        window.rect = QRect(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(3).toInt(),
                            match.captured(4).toInt());
        lst << window;
    }
    return lst;
}

std::optional<QPoint> pointerPosition(const QString& strDisplay)
{
    const std::optional<QByteArray> out =
        runXTool(strDisplay, QStringLiteral("xdotool"), {"getmouselocation", "--shell"});
    if (!out)
        return std::nullopt;
    // Optionals rather than zeros, because (0, 0) is a valid pointer position and must differ from
    // a missing line.
    std::optional<int> x, y;
    for (const QByteArray& line : out->split('\n'))
    {
        if (line.startsWith("X="))
            x = line.mid(2).trimmed().toInt();
        else if (line.startsWith("Y="))
            y = line.mid(2).trimmed().toInt();
    }
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

bool isWindowViewable(const QString& strDisplay, quint64 nWindow)
{
    const std::optional<QByteArray> out =
        runXTool(strDisplay, QStringLiteral("xwininfo"), {"-id", QString::number(nWindow)});
    return out && out->contains("IsViewable");
}

bool grabRootWindow(const QString& strDisplay, const QString& strPngPath)
{
    // Grabbing and encoding the whole screen gets 20 s instead of the default 10.
    return runXTool(strDisplay, QStringLiteral("import"), {"-window", "root", strPngPath}, 20000).has_value();
}

QImage grabRootRect(const QString& strDisplay, const QRect& rect)
{
    // The folder goes when the function returns; the image has been read into memory by then.
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString strPath = dir.filePath(QStringLiteral("grab.png"));
    // A 120x32 rectangle at (10, 20) becomes "120x32+10+20". The +repage argument then drops the
    // crop's offset, so the saved picture starts at its own corner.
    const QString strCrop =
        QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
    if (!runXTool(strDisplay, QStringLiteral("import"), {"-window", "root", "-crop", strCrop, "+repage", strPath},
                  20000))
        return {};
    // One fixed pixel format lets tests compare pixels whatever depth the PNG was saved with; a
    // file that cannot be loaded stays a null image.
    return QImage(strPath).convertToFormat(QImage::Format_RGB32);
}

bool CDisplayProgram::start(const QString& strDisplay, const QString& strProgram, const QStringList& lstArgs)
{
    m_process.setProcessEnvironment(displayEnvironment(strDisplay));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(strProgram, lstArgs);
    return m_process.waitForStarted(5000);
}

// May block for about 7 s: 5 for a polite end, 2 after the kill. Calling it again, as the
// destructor does after an explicit stop, returns at once.
void CDisplayProgram::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

CVirtualDisplay::CVirtualDisplay(const QSize& screen)
{
    // -displayfd 1: the server picks a free number and writes it to its standard output once it listens.
    if (!m_server.start(QString(), QStringLiteral("Xvfb"),
                        {"-displayfd", "1", "-screen", "0",
                         QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), "-nolisten", "tcp"}))
        return;
    QProcess& process = m_server.process();
    QByteArray baNumber;
    QDeadlineTimer deadline(10000);
    // The number can arrive in pieces, so only the newline proves it complete: "1" followed by
    // "07\n" must give :107, not :1. The loop also ends when the server dies or the 10 s are up.
    while (!baNumber.contains('\n') && process.state() == QProcess::Running && !deadline.hasExpired())
    {
        // At least 1 ms, as the deadline may run out between the loop's check and this call.
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        baNumber += process.readAllStandardOutput();
    }
    bool bOk = false;
    const int n = baNumber.trimmed().toInt(&bOk);
    // Without a complete number the server is stopped at once, since nobody could address its
    // display.
    if (bOk && baNumber.contains('\n'))
        m_strName = QStringLiteral(":%1").arg(n);
    else
        m_server.stop();
}

CWindowManager::CWindowManager(const QString& strDisplay)
{
    if (strDisplay.isEmpty())
        return;
    if (!m_wm.start(strDisplay, QStringLiteral("openbox"), {"--sm-disable"}))
        return;
    // xprop exits 0 even when the property is absent, so the text has to be checked as well. The
    // program itself must still be running, so a property set by another manager is not enough.
    m_bReady = waitUntil(
        [&]
        {
            const std::optional<QByteArray> out = runXTool(strDisplay, QStringLiteral("xprop"),
                                                           {"-root", "-notype", "_NET_SUPPORTING_WM_CHECK"});
            return m_wm.isRunning() && out && out->contains("window id");
        },
        10000);
}

CTrayHost::CTrayHost(const QString& strDisplay)
{
    if (strDisplay.isEmpty())
        return;
    const QStringList lstArgs = {"--edge",      "top",     "--align",      "left",
                                 "--widthtype", "pixel",   "--width",      QString::number(c_nWidth),
                                 "--heighttype", "pixel",  "--height",     QString::number(c_nHeight),
                                 "--expand",    "false",   "--transparent", "false",
                                 "--tint",      "0x404040", "--SetDockType", "true"};
    if (!m_host.start(strDisplay, QStringLiteral("trayer"), lstArgs))
        return;
    // trayer takes the tray selection before it maps its strip ("panel").
    m_nWindow = waitForWindow(strDisplay, QStringLiteral("^panel$"), 10000);
    if (m_nWindow == 0)
        return;
    // Read once here; rect() does not follow later changes of the strip.
    const std::optional<QRect> rect = windowGeometry(strDisplay, m_nWindow);
    m_bReady = m_host.isRunning() && rect.has_value();
    if (rect)
        m_rect = *rect;
}
} // namespace tz::test
