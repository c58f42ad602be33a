// Dates of the date navigator: levels, rounding setters, periods, labels and the level-wise comparisons,
// and what the provider answers for a date without a period.

#include <QList>

#include <limits>

#include <gtest/gtest.h>

#include "Provider/CCalendarDate.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "support/TestEnvironment.h"
#include "tools/Utils.h"

using namespace tz::test;

namespace
{
CCalendarDate at(int nYear, int nMonth, int nDay, QLM::CALENDAR_STATE eState)
{
    return CCalendarDate(QDate(nYear, nMonth, nDay), eState);
}
} // namespace

TEST(CalendarDate, LevelsOfNewAndAssignedDates)
{
    CCalendarDate none;
    EXPECT_EQ(none.state(), QLM::CS_NONE);
    EXPECT_TRUE(none.isNull());
    // Assigning a plain date to a date without a level makes it a day. A level that was set
    // beforehand survives the assignment, as the month below shows.
    none = QDate(2009, 3, 15);
    EXPECT_EQ(none.state(), QLM::CS_DAY);
    EXPECT_EQ(QDate(none), QDate(2009, 3, 15));

    CCalendarDate month(QLM::CS_MONTH);
    EXPECT_TRUE(month.isNull());
    month = QDate(2009, 3, 15);
    EXPECT_EQ(month.state(), QLM::CS_MONTH);
    const CCalendarDate copy = month;
    EXPECT_EQ(copy.state(), QLM::CS_MONTH);
    EXPECT_EQ(QDate(copy), QDate(2009, 3, 15));
}

TEST(CalendarDate, SetStateRoundsCenturiesAndDecadesOnly)
{
    const struct
    {
        QLM::CALENDAR_STATE eState;
        QDate expected;
        int nLastYear;
    } aCases[] = {
        {QLM::CS_DECADE, QDate(2000, 1, 1), 2009},
        {QLM::CS_CENTURY, QDate(2000, 1, 1), 2099},
        {QLM::CS_YEAR, QDate(2009, 3, 15), 2009},
        {QLM::CS_MONTH, QDate(2009, 3, 15), 2009},
    };
    for (const auto& c : aCases)
    {
        // Each case starts from a fresh date, because rounding discards the original year: 2009
        // becomes 2000 for a decade, with 2009 as its last year, and 2000 for a century, with
        // 2099.
        CCalendarDate date = at(2009, 3, 15, QLM::CS_DAY);
        date.setState(c.eState);
        EXPECT_EQ(date.state(), c.eState);
        EXPECT_EQ(QDate(date), c.expected) << int(c.eState);
        EXPECT_EQ(date.lastYear(), c.nLastYear) << int(c.eState);
    }
    // Off its level the setter takes the year as it is, with the soft assertion.
    CLoggingSwitch logging;
    CMessageCapture capture;
    CCalendarDate year = at(2011, 6, 1, QLM::CS_YEAR);
    EXPECT_TRUE(year.setDecade(2009));
    EXPECT_EQ(QDate(year), QDate(2009, 1, 1));
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
    // On its own level the setter does round, so 1987 becomes 1980. The date at year level above
    // kept 2009 and only went back to 1 January.
    CCalendarDate decade(QLM::CS_DECADE);
    EXPECT_TRUE(decade.setDecade(1987));
    EXPECT_EQ(QDate(decade), QDate(1980, 1, 1));
}

TEST(CalendarDate, PeriodsMoveByTheirLevelAndStopAtTheRange)
{
    // The last three cases must be refused with the date unchanged. One decade back from year 10
    // would be year 0. The two large counts, multiplied by 10 or 100 years, do not fit an int: max
    // / 5 * 10 is about twice the maximum, so the check must not itself rely on an overflowing
    // product.
    const struct
    {
        CCalendarDate date;
        int nPeriods;
        bool bMoved;
        QDate expected;
    } aCases[] = {
        {at(2000, 1, 1, QLM::CS_DECADE), -1, true, QDate(1990, 1, 1)},
        {at(2000, 1, 1, QLM::CS_CENTURY), 1, true, QDate(2100, 1, 1)},
        {at(2009, 1, 1, QLM::CS_MONTH), -1, true, QDate(2008, 12, 1)},
        {at(2009, 3, 1, QLM::CS_DAY), -1, true, QDate(2009, 2, 28)},
        {at(2009, 3, 1, QLM::CS_YEAR), 2, true, QDate(2011, 3, 1)},
        {at(2009, 3, 1, QLM::CS_NONE), 1, false, QDate(2009, 3, 1)},
        // There is no year 0, and no year past the range of the year number.
        {at(10, 1, 1, QLM::CS_DECADE), -1, false, QDate(10, 1, 1)},
        {at(2000, 1, 1, QLM::CS_DECADE), std::numeric_limits<int>::max() / 5, false, QDate(2000, 1, 1)},
        {at(2000, 1, 1, QLM::CS_CENTURY), std::numeric_limits<int>::min() / 50, false, QDate(2000, 1, 1)},
    };
    for (const auto& c : aCases)
    {
        CCalendarDate date = c.date;
        EXPECT_EQ(date.addPeriods(c.nPeriods), c.bMoved) << int(date.state()) << " " << c.nPeriods;
        EXPECT_EQ(QDate(date), c.expected) << int(date.state()) << " " << c.nPeriods;
    }
}

TEST(CalendarDate, LabelsOfEveryLevel)
{
    // For a month the flag decides between the full name with the year and a three-letter form. A
    // date without a level has no label at all, even though it holds a valid day.
    const struct
    {
        CCalendarDate date;
        bool bFull;
        QString strText;
    } aCases[] = {
        {at(2000, 1, 1, QLM::CS_DECADE), false, QStringLiteral("2000 - 2009")},
        {at(2000, 1, 1, QLM::CS_CENTURY), true, QStringLiteral("2000 - 2099")},
        {at(2009, 3, 1, QLM::CS_YEAR), false, QStringLiteral("2009")},
        {at(2009, 3, 1, QLM::CS_MONTH), true, QStringLiteral("Март 2009")},
        {at(2009, 3, 1, QLM::CS_MONTH), false, QStringLiteral("мар")},
        {at(2009, 5, 1, QLM::CS_MONTH), false, QStringLiteral("май")},
        {at(2009, 12, 1, QLM::CS_MONTH), false, QStringLiteral("дек")},
        {at(2009, 3, 17, QLM::CS_DAY), true, QStringLiteral("17")},
        {at(2009, 3, 17, QLM::CS_NONE), true, QString()},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(c.date.text(c.bFull), c.strText) << int(c.date.state());
    EXPECT_EQ(g_dayNameShort(1), QStringLiteral("Пн"));
    EXPECT_EQ(g_dayNameShort(7), QStringLiteral("Вс"));
    // Days count from 1 for Monday to 7 for Sunday. Numbers outside the range, such as day 0 or
    // month 13, give an empty text.
    EXPECT_TRUE(g_dayNameShort(0).isEmpty());
    EXPECT_TRUE(g_monthNameShort(13).isEmpty());
}

TEST(CalendarDate, ComparisonsWorkAtTheLevelOfTheLeftDate)
{
    const CCalendarDate year2009 = at(2009, 1, 1, QLM::CS_YEAR);
    const CCalendarDate march = at(2009, 3, 1, QLM::CS_MONTH);
    const CCalendarDate march17 = at(2009, 3, 17, QLM::CS_MONTH);
    const CCalendarDate decade = at(2000, 1, 1, QLM::CS_DECADE);
    const CCalendarDate none = at(2009, 3, 1, QLM::CS_NONE);
    EXPECT_TRUE(march == march17);
    // Equality is not symmetric. Seen as a year, March 2009 lies in 2009, but seen as a month, the
    // year 2009 is not March, so swapping the operands changes the answer.
    EXPECT_TRUE(year2009 == march);
    EXPECT_FALSE(march == year2009);
    // A date without a level equals nothing, not even itself, so searching a list for one cannot
    // find it.
    EXPECT_FALSE(none == none);
    EXPECT_FALSE(none == march);
    // Two equal decades agree because the right one ends in 2009, which is in the 2000s. The
    // century below starts in the same year but ends in 2099, which belongs to the 2090s.
    EXPECT_TRUE(decade == at(2000, 1, 1, QLM::CS_DECADE));
    // The right-hand period's last year counts at its own level.
    EXPECT_FALSE(decade == at(2000, 1, 1, QLM::CS_CENTURY));
    EXPECT_TRUE(at(2009, 3, 17, QLM::CS_DAY) == at(2009, 3, 17, QLM::CS_DAY));
    EXPECT_FALSE(at(2009, 3, 17, QLM::CS_DAY) == at(2009, 3, 18, QLM::CS_DAY));

    // Lists put their element on the left.
    QList<CCalendarDate> lstDates = {year2009, march};
    // 4 July 2009 is found through the year element, since March does not match it. 9 March below
    // matches the year and the month alike, so removeAll empties the list.
    EXPECT_TRUE(lstDates.contains(at(2009, 7, 4, QLM::CS_DAY)));
    lstDates.removeAll(at(2009, 3, 9, QLM::CS_DAY));
    EXPECT_EQ(lstDates.size(), 0);

    // Containment is strict and needs a finer level inside: a day does not contain itself, nor a
    // decade the century that starts with it. The decade 2000 takes in 31 December 2009 but not
    // 2010.
    const struct
    {
        CCalendarDate outer;
        CCalendarDate inner;
        bool bContains;
    } aCases[] = {
        {decade, at(2005, 1, 1, QLM::CS_YEAR), true},
        {decade, at(2009, 12, 31, QLM::CS_DAY), true},
        {decade, at(2010, 1, 1, QLM::CS_YEAR), false},
        {decade, at(2000, 1, 1, QLM::CS_CENTURY), false},
        {decade, none, false},
        {year2009, march, true},
        {march, at(2009, 3, 31, QLM::CS_DAY), true},
        {march, at(2009, 4, 1, QLM::CS_DAY), false},
        {at(2009, 3, 17, QLM::CS_DAY), at(2009, 3, 17, QLM::CS_DAY), false},
        {none, march, false},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(c.outer.contains(c.inner), c.bContains)
            << qPrintable(c.outer.text(true)) << " / " << qPrintable(c.inner.text(true));
}

TEST(CalendarDate, TheProviderFindsNoFoldersForADateWithoutAPeriod)
{
    SProviderSetup setup;
    CContentProvider& provider = CContentProvider::getInstance();
    CLoggingSwitch logging;
    CMessageCapture capture;
    const CCalendarDate none;
    EXPECT_TRUE(provider.caledarFoldersByDate(&none).isEmpty());
    // A date without a period has the calendar root as its parent. Comparing the interfaces checks
    // that it is the very same item and not just an equal one.
    EXPECT_EQ(provider.parentForDate(&none).getIface(), provider.rootFolders(COvideraDB::FT_CALENDAR).getIface());
    // This check must come before the null pointers below, because they do log an assertion into
    // the same capture. A missing period is a normal case, a missing date is not.
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT")));
    EXPECT_TRUE(provider.caledarFoldersByDate(nullptr).isEmpty());
    EXPECT_TRUE(provider.parentForDate(nullptr).isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(pDate)")));
}
