#pragma once

// What the catalogue's statement runner takes and gives: the values bound to a statement's parameters
// (?1, ?2, ... in order), the row handed to a row reader while the statement steps, and the family of row
// readers that store the rows into the caller's variables and containers. Every text that comes from
// outside (paths, names, tags, search texts) reaches SQL as a bound value, never inside the statement.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

struct SSqliteEngine;
struct sqlite3_stmt;

// One value bound to a statement parameter.
class CSqlValue
{
public:
    enum KIND
    {
        SV_NULL,
        SV_INT,
        SV_INT64,
        SV_TEXT, // m_baData holds UTF-8
        SV_BLOB,
    };

    CSqlValue() = default;
    CSqlValue(int nValue) : m_eKind(SV_INT), m_nValue(nValue) {}
    CSqlValue(qint64 nValue) : m_eKind(SV_INT64), m_nValue(nValue) {}
    // Catalogue ids are unsigned; the engine stores the same 64 bits.
    CSqlValue(quint64 nValue) : m_eKind(SV_INT64), m_nValue(static_cast<qint64>(nValue)) {}
    CSqlValue(const QString& strValue) : m_eKind(SV_TEXT), m_baData(strValue.toUtf8()) {}
    CSqlValue(const char* szUtf8) : m_eKind(SV_TEXT), m_baData(szUtf8) {}

    static CSqlValue utf8(const QByteArray& baUtf8) { return CSqlValue(SV_TEXT, baUtf8); }
    static CSqlValue blob(const QByteArray& baBytes) { return CSqlValue(SV_BLOB, baBytes); }

    KIND kind() const { return m_eKind; }
    qint64 number() const { return m_nValue; }
    const QByteArray& bytes() const { return m_baData; }

private:
    CSqlValue(KIND eKind, const QByteArray& baData) : m_eKind(eKind), m_baData(baData) {}

    KIND m_eKind = SV_NULL;
    qint64 m_nValue = 0;
    QByteArray m_baData;
};

using SQL_VALUES = QList<CSqlValue>;

// The current row of a stepping statement; valid only inside the reader call. Columns count from 0.
class CDBRow
{
public:
    CDBRow(const SSqliteEngine& engine, sqlite3_stmt* pStatement) : m_engine(engine), m_pStatement(pStatement) {}

    int columnCount() const;
    bool isNull(int nColumn) const;
    qint64 toInt64(int nColumn) const;
    int toInt(int nColumn) const;
    QString toText(int nColumn) const;    // UTF-8 to wide text
    QByteArray toUtf8(int nColumn) const; // the text's bytes as stored
    QByteArray toBlob(int nColumn) const;

    // The column converted to T: an integer type, QString (text) or QByteArray (UTF-8 bytes).
    template <class T> T value(int nColumn) const
    {
        if constexpr (std::is_same_v<T, QString>)
            return toText(nColumn);
        else if constexpr (std::is_same_v<T, QByteArray>)
            return toUtf8(nColumn);
        else
        {
            static_assert(std::is_integral_v<T>, "a row reader stores integers, QString or QByteArray");
            return static_cast<T>(toInt64(nColumn));
        }
    }

private:
    const SSqliteEngine& m_engine;
    sqlite3_stmt* m_pStatement;
};

// Called once per row in the statement's order: 0 goes on, anything else stops the statement (the runner
// then answers SQLITE_ABORT).
using FRowReader = std::function<int(const CDBRow&)>;

// The row readers. A row whose needed column is NULL is skipped; a scalar keeps the last row; a pair or a
// tuple takes only rows with exactly that many columns.
namespace DBREAD
{
namespace detail
{
template <class T> struct SIsTuple : std::false_type
{
};
template <class A, class B> struct SIsTuple<std::pair<A, B>> : std::true_type
{
};
template <class... A> struct SIsTuple<std::tuple<A...>> : std::true_type
{
};

// Reads the row into out; false when the row must be skipped.
template <class T> bool readRow(const CDBRow& row, T& out)
{
    if constexpr (SIsTuple<T>::value)
    {
        constexpr int nColumns = int(std::tuple_size_v<T>);
        if (row.columnCount() != nColumns)
            return false;
        bool bAll = true;
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((bAll = bAll && !row.isNull(int(I))), ...);
            if (bAll)
                ((std::get<I>(out) = row.value<std::tuple_element_t<I, T>>(int(I))), ...);
        }
        (std::make_index_sequence<std::tuple_size_v<T>>{});
        return bAll;
    }
    else
    {
        if (row.columnCount() < 1 || row.isNull(0))
            return false;
        out = row.value<T>(0);
        return true;
    }
}
} // namespace detail

// The first column (or, for a pair or tuple, the whole row) of the last row into one variable.
template <class T> FRowReader value(T& out)
{
    return [&out](const CDBRow& row)
    {
        T v{};
        if (detail::readRow(row, v))
            out = std::move(v);
        return 0;
    };
}

// Every row appended to a sequence (QList, QStack, std::vector, std::list, std::stack, ...).
template <class C> FRowReader append(C& container)
{
    return [&container](const CDBRow& row)
    {
        typename C::value_type v{};
        if (!detail::readRow(row, v))
            return 0;
        if constexpr (requires { container.push_back(std::move(v)); })
            container.push_back(std::move(v));
        else
            container.push(std::move(v));
        return 0;
    };
}

// Every row inserted into a set (QSet, std::set).
template <class S> FRowReader insert(S& set)
{
    return [&set](const CDBRow& row)
    {
        typename S::value_type v{};
        if (detail::readRow(row, v))
            set.insert(std::move(v));
        return 0;
    };
}
} // namespace DBREAD
