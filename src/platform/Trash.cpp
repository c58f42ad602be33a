/*
 * Sends a path to the installed replacement if there is one, otherwise to Qt's trash.
 */
#include "Trash.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace platform
{
namespace
{
QMutex g_oTrashLock;
std::function<bool(const QString&)> g_fnTrash;
} // namespace

bool moveToTrash(const QString& strPath)
{
    std::function<bool(const QString&)> fnTrash;
    {
        // Only the copy is made under the lock, so a slow move, or a replacement calling
        // setTrashSource, cannot block on it.
        QMutexLocker locker(&g_oTrashLock);
        fnTrash = g_fnTrash;
    }
    if (fnTrash)
        return fnTrash(strPath);
    return QFile::moveToTrash(strPath);
}

void setTrashSource(std::function<bool(const QString&)> fnTrash)
{
    QMutexLocker locker(&g_oTrashLock);
    g_fnTrash = std::move(fnTrash);
}
} // namespace platform
