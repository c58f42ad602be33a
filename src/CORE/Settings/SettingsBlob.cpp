/*
 * Turns the settings store into bytes and back. Each value is saved as a type number, a null byte
 * and a payload; writeMap and writeVariant call each other for nested values, and readMap and
 * readVariant mirror them. A change to the layout on one side therefore needs the same change on
 * the other. A failed read passes false up through the nested calls, and read turns it into
 * RR_CORRUPT.
 */
#include "Settings/SettingsBlob.h"

#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QStringList>

namespace
{
// Qt 4's variant type numbers, which the saved form keeps.
enum QT4_TYPE : quint32
{
    T4_INVALID = 0,
    T4_BOOL = 1,
    T4_INT = 2,
    T4_DOUBLE = 6,
    T4_MAP = 8,
    T4_LIST = 9,
    T4_STRING = 10,
    T4_STRING_LIST = 11,
    T4_BYTE_ARRAY = 12,
    T4_COLOR = 67,
};

// A garbled blob must not recurse without end through nested lists.
constexpr int MAX_DEPTH = 32;

void writeVariant(QDataStream& s, const QVariant& v);

// Writes the count, then walks back from the end, stepping before each use because constEnd holds
// no entry. Keys "a" and "b" give 2, "b", "a"; an empty map gives just the count 0.
void writeMap(QDataStream& s, const QVariantMap& map)
{
    s << quint32(map.size());
    for (auto it = map.constEnd(); it != map.constBegin();)
    {
        --it;
        s << it.key();
        writeVariant(s, it.value());
    }
}

void writeVariant(QDataStream& s, const QVariant& v)
{
    if (!v.isValid())
    {
        // An invalid variant carries the null flag and an empty string as its payload.
        s << quint32(T4_INVALID) << qint8(1) << QString();
        return;
    }
    // The exact type decides, with no conversion: a 64-bit integer does not count as Int and takes
    // the default branch.
    switch (v.metaType().id())
    {
    case QMetaType::Bool:
        s << quint32(T4_BOOL) << qint8(0) << v.toBool();
        break;
    case QMetaType::Int:
        s << quint32(T4_INT) << qint8(0) << qint32(v.toInt());
        break;
    case QMetaType::Double:
        s << quint32(T4_DOUBLE) << qint8(0) << v.toDouble();
        break;
    case QMetaType::QString:
        s << quint32(T4_STRING) << qint8(0) << v.toString();
        break;
    case QMetaType::QStringList:
    {
        const QStringList lst = v.toStringList();
        s << quint32(T4_STRING_LIST) << qint8(0) << quint32(lst.size());
        for (const QString& str : lst)
            s << str;
        break;
    }
    case QMetaType::QByteArray:
        s << quint32(T4_BYTE_ARRAY) << qint8(0) << v.toByteArray();
        break;
    case QMetaType::QVariantList:
    {
        const QVariantList lst = v.toList();
        s << quint32(T4_LIST) << qint8(0) << quint32(lst.size());
        for (const QVariant& item : lst)
            writeVariant(s, item);
        break;
    }
    case QMetaType::QVariantMap:
        s << quint32(T4_MAP) << qint8(0);
        writeMap(s, v.toMap());
        break;
    case QMetaType::QColor:
        s << quint32(T4_COLOR) << qint8(0) << v.value<QColor>();
        break;
    default:
        // The store holds no other type; an unknown one is saved as an empty entry rather than lost
        // silently in a form no reader knows.
        s << quint32(T4_INVALID) << qint8(1) << QString();
        break;
    }
}

bool readVariant(QDataStream& s, QVariant& v, int nDepth);

// Reads a count and checks it before a loop relies on it: with 10 bytes left a count of 11 fails,
// while 0 passes even at the end of the data.
bool readCount(QDataStream& s, quint32& nCount)
{
    s >> nCount;
    // Every entry takes at least one byte, so a count beyond what is left is garbage.
    return s.status() == QDataStream::Ok && nCount <= quint64(s.device()->bytesAvailable());
}

// nDepth is passed on unchanged because the caller has already raised it for this map. A repeated
// key keeps the value read last. On false the map may be partly filled, and the callers discard
// it.
bool readMap(QDataStream& s, QVariantMap& map, int nDepth)
{
    quint32 nCount = 0;
    if (!readCount(s, nCount))
        return false;
    for (quint32 i = 0; i < nCount; ++i)
    {
        QString strKey;
        QVariant value;
        s >> strKey;
        if (s.status() != QDataStream::Ok || !readVariant(s, value, nDepth))
            return false;
        map.insert(strKey, value);
    }
    return true;
}

bool readVariant(QDataStream& s, QVariant& v, int nDepth)
{
    // Values directly in a group are read at depth 1 and each list or map adds one, so depth 32 is
    // still read and an item at 33 fails the whole blob.
    if (nDepth > MAX_DEPTH)
        return false;
    quint32 nType = 0;
    qint8 nNull = 0;
    // The null byte is read only to move past it; the type number alone decides what follows.
    s >> nType >> nNull;
    if (s.status() != QDataStream::Ok)
        return false;
    switch (nType)
    {
    case T4_INVALID:
    {
        QString strEmpty;
        // The string is not used but must be consumed, or the next read would start inside this
        // entry.
        s >> strEmpty;
        v = QVariant();
        break;
    }
    case T4_BOOL:
    {
        bool b = false;
        s >> b;
        v = b;
        break;
    }
    case T4_INT:
    {
        qint32 n = 0;
        s >> n;
        v = int(n);
        break;
    }
    case T4_DOUBLE:
    {
        double d = 0;
        s >> d;
        v = d;
        break;
    }
    case T4_STRING:
    {
        QString str;
        s >> str;
        v = str;
        break;
    }
    case T4_STRING_LIST:
    {
        quint32 nCount = 0;
        if (!readCount(s, nCount))
            return false;
        QStringList lst;
        // The status test ends the loop at the first failed string; the check at the end of the
        // method then reports the failure.
        for (quint32 i = 0; i < nCount && s.status() == QDataStream::Ok; ++i)
        {
            QString str;
            s >> str;
            lst << str;
        }
        v = lst;
        break;
    }
    case T4_BYTE_ARRAY:
    {
        QByteArray ba;
        s >> ba;
        v = ba;
        break;
    }
    case T4_LIST:
    {
        quint32 nCount = 0;
        if (!readCount(s, nCount))
            return false;
        QVariantList lst;
        for (quint32 i = 0; i < nCount; ++i)
        {
            QVariant item;
            if (!readVariant(s, item, nDepth + 1))
                return false;
            lst << item;
        }
        v = lst;
        break;
    }
    case T4_MAP:
    {
        QVariantMap map;
        if (!readMap(s, map, nDepth + 1))
            return false;
        v = map;
        break;
    }
    case T4_COLOR:
    {
        QColor color;
        s >> color;
        v = color;
        break;
    }
    default:
        // The payload length of an unknown type is not known, so it cannot be skipped to reach the
        // next entry.
        return false;
    }
    // Covers the branches that read without a check of their own: after a failed read v may hold a
    // default value, and false tells the caller not to use it.
    return s.status() == QDataStream::Ok;
}
} // namespace

namespace SETTINGSBLOB
{
QByteArray write(bool bDropSaved, const SETTINGS_MAP& mapValues)
{
    QByteArray baBlob;
    QDataStream s(&baBlob, QIODevice::WriteOnly);
    // Fixes how Qt encodes strings, colours and the other payloads; read must set the same version
    // and byte order.
    s.setVersion(QDataStream::Qt_4_5);
    s.setByteOrder(QDataStream::BigEndian);
    s << SETTINGS_BLOB_VERSION << quint8(bDropSaved ? 1 : 0) << quint32(mapValues.size());
    // Same backward walk as in writeMap: groups 1, 2 and 5 are written as 5, 2, 1.
    for (auto it = mapValues.constEnd(); it != mapValues.constBegin();)
    {
        --it;
        s << qint32(it.key());
        writeMap(s, it.value());
    }
    return baBlob;
}

// Checks from the outside in, so a blob of another version is told apart before any of its later
// layout is interpreted. An empty blob fails at the version and counts as corrupt.
READ_RESULT read(const QByteArray& baBlob, SETTINGS_MAP& mapValues)
{
    QDataStream s(baBlob);
    s.setVersion(QDataStream::Qt_4_5);
    s.setByteOrder(QDataStream::BigEndian);
    qint32 nVersion = 0;
    s >> nVersion;
    if (s.status() != QDataStream::Ok)
        return RR_CORRUPT;
    if (nVersion != SETTINGS_BLOB_VERSION)
        return RR_OTHER_VERSION;
    quint8 nDrop = 0;
    s >> nDrop;
    if (s.status() != QDataStream::Ok)
        return RR_CORRUPT;
    // Returns before the groups are looked at, so damage behind a set flag goes unreported.
    if (nDrop != 0)
        return RR_DROPPED;
    // Taken only after a complete read, so that a broken blob leaves the defaults in place.
    SETTINGS_MAP mapRead;
    quint32 nGroups = 0;
    if (!readCount(s, nGroups))
        return RR_CORRUPT;
    for (quint32 i = 0; i < nGroups; ++i)
    {
        qint32 nGroup = 0;
        s >> nGroup;
        QVariantMap group;
        if (s.status() != QDataStream::Ok || !readMap(s, group, 1))
            return RR_CORRUPT;
        // Creates the group on first use, even when it has no keys. A group number that occurs
        // twice is merged, the later values winning.
        SETTINGS_GROUP& target = mapRead[nGroup];
        for (auto it = group.constBegin(); it != group.constEnd(); ++it)
            target.insert(it.key(), it.value());
    }
    // Bytes left over mean that the counts and the content disagree, so the values already read
    // are not used either.
    if (!s.atEnd())
        return RR_CORRUPT;
    mapValues = std::move(mapRead);
    return RR_OK;
}

bool sameVariant(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Needed before the comparison because QVariant compares numbers across types: int 1 and
    // double 1.0 would otherwise be equal.
    if (a.metaType() != b.metaType())
        return false;
    return a == b;
}
} // namespace SETTINGSBLOB
