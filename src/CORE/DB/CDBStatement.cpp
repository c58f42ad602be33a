/*
 * Reads single columns of the row a statement currently stands on, straight through the engine's
 * function table, for the row readers to convert and store.
 */
#include "DB/CDBStatement.h"

#include "DB/SSqliteEngine.h"

int CDBRow::columnCount() const
{
    return m_engine.column_count(m_pStatement);
}

// Ask this before reading the column as another type: SQLite leaves the reported type undefined
// after a conversion.
bool CDBRow::isNull(int nColumn) const
{
    return m_engine.column_type(m_pStatement, nColumn) == SQLITE_NULL;
}

qint64 CDBRow::toInt64(int nColumn) const
{
    return m_engine.column_int64(m_pStatement, nColumn);
}

int CDBRow::toInt(int nColumn) const
{
    return m_engine.column_int(m_pStatement, nColumn);
}

QString CDBRow::toText(int nColumn) const
{
    return QString::fromUtf8(toUtf8(nColumn));
}

QByteArray CDBRow::toUtf8(int nColumn) const
{
    // The text must be asked for before its length, so that the length is that of the UTF-8 form.
    const auto* pText = reinterpret_cast<const char*>(m_engine.column_text(m_pStatement, nColumn));
    const int nBytes = m_engine.column_bytes(m_pStatement, nColumn);
    return pText ? QByteArray(pText, nBytes) : QByteArray();
}

// The bytes are copied, because the engine's pointer dies with the next step; NULL and a
// zero-length blob both come back as a null array.
QByteArray CDBRow::toBlob(int nColumn) const
{
    const auto* pData = static_cast<const char*>(m_engine.column_blob(m_pStatement, nColumn));
    const int nBytes = m_engine.column_bytes(m_pStatement, nColumn);
    return pData ? QByteArray(pData, nBytes) : QByteArray();
}
