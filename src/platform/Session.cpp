/*
 * Asks the system for the user's login name and a file system's block size, and sets the desktop
 * background by running gsettings. The functions share no state. setWallpaper checks the desktop,
 * the file and the program in that order, then writes each key in a process of its own and blocks
 * the caller meanwhile.
 */
#include "Session.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

namespace platform
{
QString loginName()
{
    long nSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no fixed limit; 16384 bytes serve then.
    std::vector<char> buffer(nSize > 0 ? static_cast<size_t>(nSize) : 16384);
    struct passwd entry = {};
    struct passwd* pResult = nullptr;
    // A missing entry is not an error for getpwuid_r: it returns 0 and leaves pResult null, hence
    // both tests. The name points into buffer and must be copied before that goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pResult) != 0 || !pResult || !pResult->pw_name)
        return QString();
    return QString::fromLocal8Bit(pResult->pw_name);
}

int volumeBlockSize(const QString& strPath)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    if (baPath.isEmpty())
        return 0;
    struct statvfs info = {};
    // Sizes above the largest int would turn negative in the cast below, so they count as unknown.
    if (::statvfs(baPath.constData(), &info) != 0 || info.f_frsize == 0 || info.f_frsize > 0x7FFFFFFF)
        return 0;
    return static_cast<int>(info.f_frsize);
}

namespace
{
bool isGnomeLike()
{
    // The variable is a colon-separated list: "ubuntu:GNOME" matches by its second part.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts);
    for (const QString& strDesktop : desktops)
        if (strDesktop.compare("GNOME", Qt::CaseInsensitive) == 0 ||
            strDesktop.compare("Unity", Qt::CaseInsensitive) == 0 ||
            strDesktop.compare("Budgie", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A GVariant string literal, so that gsettings never reads the value as another type.
QString variantString(const QString& strValue)
{
    QString strQuoted = strValue;
    // Backslashes first, or those added before the quotes would be doubled too: it's becomes
    // 'it\'s'.
    strQuoted.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + strQuoted + '\'';
}

bool gsettingsSet(const QString& strProgram, const QString& strKey, const QString& strValue)
{
    QProcess process;
    process.start(strProgram, {"set", "org.gnome.desktop.background", strKey, strValue});
    // Also false when the program could not start. A hung one is killed and given one more second
    // to end.
    if (!process.waitForFinished(10000))
    {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

bool setWallpaper(const QString& strFile, int nStyle)
{
    if (!isGnomeLike())
        return false;
    const QFileInfo info(strFile);
    if (!info.isFile())
        return false;
    const QString strProgram = QStandardPaths::findExecutable("gsettings");
    if (strProgram.isEmpty())
        return false;
    const QString strUri = variantString(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded));
    bool bOk = gsettingsSet(strProgram, "picture-uri", strUri);
    // Older desktops have no dark-style key; the light one alone is enough there.
    gsettingsSet(strProgram, "picture-uri-dark", strUri);
    static const char* const s_aszOptions[] = {"stretched", "centered", "wallpaper"};
    // The call stands before bOk so that the placement is written even when the picture key
    // failed; style 1 writes 'centered'.
    if (nStyle >= 0 && nStyle <= 2)
        bOk = gsettingsSet(strProgram, "picture-options", variantString(s_aszOptions[nStyle])) && bOk;
    return bOk;
}
} // namespace platform
