/*
 * QSaveFile collects the bytes in a temporary file and only commit puts it in place, so each
 * earlier return leaves the old file.
 */
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

bool g_writeFileAtomically(const QString& strPath, const QByteArray& baData)
{
    if (!QDir().mkpath(QFileInfo(strPath).absolutePath()))
        return false;
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(baData) != baData.size())
    {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
