/*
 * Reports in bytes how much physical memory can be had now. The kernel's own MemAvailable estimate
 * comes first; a 0 from the parser sends control on to the sysconf page count.
 */
#include "Memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace platform
{
quint64 memAvailableFromMeminfo(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines)
    {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // The 13 characters of "MemAvailable:" are cut off and the padding collapsed, so
        // "MemAvailable:   2048 kB" gives "2048" and "kB", hence 2097152 bytes.
        const QList<QByteArray> parts = line.mid(13).simplified().split(' ');
        bool bOk = false;
        const quint64 nValue = parts.value(0).toULongLong(&bOk);
        if (!bOk)
            return 0;
        // The kernel writes this line in kB (KiB); a line without the unit is taken as bytes.
        if (parts.size() > 1 && parts.at(1) == "kB")
            return nValue * 1024;
        return nValue;
    }
    return 0;
}

quint64 availablePhysicalMemory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (file.open(QIODevice::ReadOnly))
    {
        if (const quint64 nBytes = memAvailableFromMeminfo(file.readAll()))
            return nBytes;
    }
    const long nPages = sysconf(_SC_AVPHYS_PAGES);
    const long nPageSize = sysconf(_SC_PAGESIZE);
    if (nPages <= 0 || nPageSize <= 0)
        return 0;
    // Both factors are widened first, so the product cannot overflow a 32-bit long.
    return quint64(nPages) * quint64(nPageSize);
}
} // namespace platform
