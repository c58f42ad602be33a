#pragma once

// A date of the date navigator together with the period it stands for (a century, a decade, a year, a
// month or a day). The provider lists the calendar folders of that period for it. A plain value; any
// thread.

#include <QDate>

#include "QLM.h"

class CCalendarDate
{
public:
    CCalendarDate() = default;
    CCalendarDate(const QDate& date, QLM::CALENDAR_STATE eState) : m_date(date), m_eState(eState) {}

    const QDate& date() const { return m_date; }
    QLM::CALENDAR_STATE state() const { return m_eState; }
    int year() const { return m_date.year(); }
    int month() const { return m_date.month(); }
    int day() const { return m_date.day(); }
    // The last year of the period: a century spans 100 years, a decade 10, anything else its own year.
    int lastYear() const
    {
        if (m_eState == QLM::CS_CENTURY)
            return year() + 99;
        if (m_eState == QLM::CS_DECADE)
            return year() + 9;
        return year();
    }
    bool isNull() const { return m_date.isNull(); }

private:
    QDate m_date;
    QLM::CALENDAR_STATE m_eState = QLM::CS_DAY;
};
