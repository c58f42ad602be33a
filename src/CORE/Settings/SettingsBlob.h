#pragma once

// The saved form of the settings store (DataStorage row 1): a version, the drop flag and the values by
// group and key, in QDataStream's Qt 4.5 form, big-endian. The variant headers and the container loops
// are written here rather than by Qt 6, whose type numbers and map order differ from the form that
// earlier runs saved: groups highest first, keys last first, QColor as type 67. Any thread.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

using SETTINGS_GROUP = QMap<QString, QVariant>;
using SETTINGS_MAP = QMap<int, SETTINGS_GROUP>;

namespace SETTINGSBLOB
{
constexpr qint32 SETTINGS_BLOB_VERSION = 3;

QByteArray write(bool bDropSaved, const SETTINGS_MAP& mapValues);

enum READ_RESULT
{
    RR_OK,
    RR_OTHER_VERSION, // another version: ignored without a word
    RR_DROPPED,       // the last run asked for its values to be ignored
    RR_CORRUPT,       // truncated, garbled or of an unknown value type
};
// mapValues is replaced only when the result is RR_OK.
READ_RESULT read(const QByteArray& baBlob, SETTINGS_MAP& mapValues);

// Same type and same value; two invalid variants are equal, values of different types never are.
bool sameVariant(const QVariant& a, const QVariant& b);
} // namespace SETTINGSBLOB
