/*
 * Opens the path read-only, which works for a folder too, runs fsync on that descriptor and closes
 * it either way.
 */
#include "FileSync.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

bool g_syncFileToDisk(const QString& strPath)
{
    const QByteArray encoded = QFile::encodeName(strPath);
    const int nDescriptor = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (nDescriptor < 0)
        return false;
    const bool bSynced = ::fsync(nDescriptor) == 0;
    ::close(nDescriptor);
    return bSynced;
}
