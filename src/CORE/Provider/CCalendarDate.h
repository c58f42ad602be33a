#pragma once

// A date of the date navigator together with the level of the period it stands for: a century, a decade,
// a year, a month, a day, or none (the date of an item that is no date cell). Every cell, page and
// selected entry of the navigator is one; the content provider turns it into the catalogue's calendar
// folders. The fields of the date below the level carry no meaning for comparisons, which work at the
// level of the left-hand date. A plain value; any thread.

#include <QDate>
#include <QString>

#include "QLM.h"

class CCalendarDate : public QDate
{
public:
    // A null date of level none.
    CCalendarDate() = default;
    explicit CCalendarDate(QLM::CALENDAR_STATE eState) : m_eState(eState) {}
    CCalendarDate(const QDate& date, QLM::CALENDAR_STATE eState) : QDate(date), m_eState(eState) {}
    CCalendarDate(const CCalendarDate& other) = default;
    CCalendarDate& operator=(const CCalendarDate& other) = default;
    // The day becomes the date; a date of level none becomes a day, any other keeps its level.
    CCalendarDate& operator=(const QDate& date);

    QLM::CALENDAR_STATE state() const { return m_eState; }
    int firstYear() const { return year(); }
    // firstYear + 99 for a century, + 9 for a decade, else firstYear.
    int lastYear() const;

    // 1 January of the year brought down to the period's first year (only at the century or decade
    // level; at any other the year is taken as it is, with the soft assertion). false, leaving the date,
    // when that day is invalid.
    bool setCentury(int nYear);
    bool setDecade(int nYear);
    // A century or decade is brought to its first year; finer levels keep the date.
    void setState(QLM::CALENDAR_STATE eState);
    // Moves the date by n periods of its level; false, leaving the date, when the result is invalid (always
    // for level none).
    bool addPeriods(int nPeriods);

    // "2000 - 2009", "2009", "Март 2009" (bFull) or "мар", "17"; empty for level none. The month names are
    // the program's Russian ones, whatever the locale.
    QString text(bool bFull) const;

    // The same period, at the level of this date; false for level none.
    bool operator==(const CCalendarDate& other) const;
    bool operator!=(const CCalendarDate& other) const { return !(*this == other); }
    // Whether the other period lies inside this one: never a coarser or level-none one; a day contains
    // nothing, not even itself.
    bool contains(const CCalendarDate& other) const;

private:
    bool setFirstYear(int nYear, QLM::CALENDAR_STATE eLevel, int nSpan);

    QLM::CALENDAR_STATE m_eState = QLM::CS_NONE;
};
