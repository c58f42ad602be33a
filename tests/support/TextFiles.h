#pragma once

#include <QByteArray>
#include <QString>

namespace tz::test
{
// Writes the bytes to the file, making its folder; false when it cannot be written.
bool writeFile(const QString& strPath, const QByteArray& baData);
// The file's bytes; empty when it cannot be read.
QByteArray readFile(const QString& strPath);
} // namespace tz::test
