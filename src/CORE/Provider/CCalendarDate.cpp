/*
 * Implements a date that stands for a whole period: a day, month, year, decade or century, as set
 * by the level in m_eState. The QDate base holds one date within the period, and the level decides
 * which of its parts count when the period is moved, printed or compared. Changes to decades and
 * centuries go through setFirstYear, which rounds to the start of the span. Moves that give no
 * valid date return false and leave the old one in place.
 */
#include "Provider/CCalendarDate.h"

#include <limits>

#include "tools/CLogger.h"
#include "tools/Utils.h"

CCalendarDate& CCalendarDate::operator=(const QDate& date)
{
    if (m_eState == QLM::CS_NONE)
        m_eState = QLM::CS_DAY;
    QDate::operator=(date);
    return *this;
}

int CCalendarDate::lastYear() const
{
    if (m_eState == QLM::CS_CENTURY)
        return firstYear() + 99;
    if (m_eState == QLM::CS_DECADE)
        return firstYear() + 9;
    return firstYear();
}

// Integer division drops the remainder: 1987 becomes 1980 with a span of 10 and 1900 with 100.
// Years 1 to 9 round to 0 in a decade, which QDate has no year for, so the call fails and the date
// stays.
bool CCalendarDate::setFirstYear(int nYear, QLM::CALENDAR_STATE eLevel, int nSpan)
{
    if (m_eState == eLevel)
        nYear = nYear / nSpan * nSpan;
    else
        ASSERT(0);
    const QDate first(nYear, 1, 1);
    if (!first.isValid())
        return false;
    QDate::operator=(first);
    return true;
}

bool CCalendarDate::setCentury(int nYear)
{
    return setFirstYear(nYear, QLM::CS_CENTURY, 100);
}

bool CCalendarDate::setDecade(int nYear)
{
    return setFirstYear(nYear, QLM::CS_DECADE, 10);
}

void CCalendarDate::setState(QLM::CALENDAR_STATE eState)
{
    // Must come before the rounding below, since setFirstYear rounds only when the level already
    // matches.
    m_eState = eState;
    if (eState == QLM::CS_CENTURY)
        setCentury(firstYear());
    else if (eState == QLM::CS_DECADE)
        setDecade(firstYear());
}

bool CCalendarDate::addPeriods(int nPeriods)
{
    QDate moved;
    switch (m_eState)
    {
    case QLM::CS_CENTURY:
    case QLM::CS_DECADE:
    {
        // Counted wide: a year past the range of an int is no date either.
        const qint64 nYear = qint64(firstYear()) + (m_eState == QLM::CS_CENTURY ? 100 : 10) * qint64(nPeriods);
        if (nYear < std::numeric_limits<int>::min() || nYear > std::numeric_limits<int>::max())
            return false;
        return m_eState == QLM::CS_CENTURY ? setCentury(int(nYear)) : setDecade(int(nYear));
    }
    case QLM::CS_YEAR:
        moved = addYears(nPeriods);
        break;
    case QLM::CS_MONTH:
        // Qt shortens the day where needed: 31 January plus one month gives the last day of
        // February.
        moved = addMonths(nPeriods);
        break;
    case QLM::CS_DAY:
        moved = addDays(nPeriods);
        break;
    default:
        return false;
    }
    if (!moved.isValid())
        return false;
    QDate::operator=(moved);
    return true;
}

QString CCalendarDate::text(bool bFull) const
{
    switch (m_eState)
    {
    case QLM::CS_CENTURY:
    case QLM::CS_DECADE:
        return QStringLiteral("%1 - %2").arg(firstYear()).arg(lastYear());
    case QLM::CS_YEAR:
        return QString::number(year());
    case QLM::CS_MONTH:
        if (bFull)
            return g_monthNameCapitalized(month()) + QLatin1Char(' ') + QString::number(year());
        return g_monthNameShort(month());
    case QLM::CS_DAY:
        return QString::number(day());
    default:
        return QString();
    }
}

// Parts finer than the level are ignored, so 3 May and 20 May of one year are equal as months.
// Without a level nothing is equal.
bool CCalendarDate::operator==(const CCalendarDate& other) const
{
    switch (m_eState)
    {
    case QLM::CS_CENTURY:
    case QLM::CS_DECADE:
        return firstYear() == other.firstYear() && lastYear() == other.lastYear();
    case QLM::CS_YEAR:
        return year() == other.year();
    case QLM::CS_MONTH:
        return year() == other.year() && month() == other.month();
    case QLM::CS_DAY:
        return year() == other.year() && month() == other.month() && day() == other.day();
    default:
        return false;
    }
}

bool CCalendarDate::contains(const CCalendarDate& other) const
{
    // Relies on the levels being numbered from coarse to fine: a year can't lie within a month.
    if (other.m_eState == QLM::CS_NONE || other.m_eState < m_eState)
        return false;
    switch (m_eState)
    {
    case QLM::CS_CENTURY:
    case QLM::CS_DECADE:
        return firstYear() <= other.year() && other.year() <= lastYear();
    case QLM::CS_YEAR:
        return year() == other.year();
    case QLM::CS_MONTH:
        return year() == other.year() && month() == other.month();
    // A day contains nothing, not even itself.
    default:
        return false;
    }
}
