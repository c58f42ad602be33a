#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace platform
{
quint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines)
    {
        if (!line.startsWith("VmHWM:"))
            continue;
        const QList<QByteArray> fields = line.mid(6).simplified().split(' ');
        bool bOk = false;
        const quint64 nKiB = fields.value(0).toULongLong(&bOk);
        return bOk ? nKiB * 1024 : 0;
    }
    return 0;
}

bool resetPeakResident()
{
    // Writing 5 to clear_refs resets the peak (VmHWM) to the current resident size.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

quint64 minorPageFaults()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // After the command name in parentheses (which may hold spaces): state, ppid, pgrp, session, tty_nr,
    // tpgid, flags, minflt.
    const QByteArray baStat = stat.readAll();
    const qsizetype nNameEnd = baStat.lastIndexOf(')');
    if (nNameEnd < 0)
        return 0;
    const QList<QByteArray> fields = baStat.mid(nNameEnd + 1).simplified().split(' ');
    bool bOk = false;
    const quint64 nFaults = fields.value(7).toULongLong(&bOk);
    return bOk ? nFaults : 0;
}
void keepFreedPictureMemory()
{
    // Blocks up to 32 MB (a 1920 px bitmap, a camera file's bytes) come from the heap rather than from
    // mappings of their own, and up to 64 MB of freed heap stays with the process. A 24 MP picture at full
    // size is larger and is still mapped and unmapped by itself.
    constexpr int c_nMmapThreshold = 32 * 1024 * 1024;
    constexpr int c_nTrimThreshold = 64 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, c_nMmapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, c_nTrimThreshold);
}
} // namespace platform
