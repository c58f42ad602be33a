/*
 * Reads and writes whole files for tests; a short write counts as failure, and an unreadable file
 * looks the same as an empty one.
 */
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tz::test
{
bool writeFile(const QString& strPath, const QByteArray& baData)
{
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(baData) == baData.size();
}

QByteArray readFile(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace tz::test
