/*
 * Deletes folder trees and turns sizes, dates, numbers and counts into display text, mostly
 * Russian. The date functions build on one another: g_dateToString goes through dayAndMonth to
 * g_monthNameGenitive, which derives its form from the nominative table behind g_monthName. The
 * size texts rely on g_roundTo for their two decimals. Nothing here keeps state between calls; the
 * tables are constant, and g_shiftListValues changes only the list it is given.
 */
#include "tools/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cmath>

#include "tools/CLogger.h"

// Walks the tree depth first with an explicit stack of paths. The top folder is listed; the first
// subfolder found is pushed and handled first, and a folder without subfolders loses its files and
// is then removed itself. For a/b/c the stack grows to three paths and shrinks from c back to a.
bool deleteFolder(const QString& strPath)
{
    const QFileInfo root(strPath);
    // A link to a folder is not the folder: emptying its target would destroy what the caller never named.
    const bool bRealFolder = root.isDir() && !root.isSymLink();
    if (!bRealFolder)
    {
        ASSERT(bRealFolder);
        return false;
    }
    // The cleaned absolute path has no trailing slash, so fileName() below yields the folder's own
    // name and not an empty one.
    QStringList stack{QDir::cleanPath(root.absoluteFilePath())};
    while (!stack.isEmpty())
    {
        const QString strTop = stack.last();
        const QFileInfoList entries = QDir(strTop).entryInfoList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
        bool bDescended = false;
        for (const QFileInfo& entry : entries)
        {
            if (entry.isDir())
            {
                // The parent stays on the stack and is listed afresh once this child is gone, so
                // the rest of the current listing can be dropped.
                stack.append(entry.absoluteFilePath());
                bDescended = true;
                break;
            }
            if (!QFile::remove(entry.absoluteFilePath()))
                return false;
        }
        if (bDescended)
            continue;
        stack.removeLast();
        const QFileInfo top(strTop);
        // rmdir removes only an empty folder, so entries the listing left out make it fail here
        // and end the loop.
        if (!top.dir().rmdir(top.fileName()))
            return false;
    }
    return !QFileInfo::exists(strPath);
}

// Scales, rounds to an integer and scales back: 3.14159 with 2 decimals becomes 314.159, then 314,
// then 3.14. The scaled value must fit in a qint64.
double g_roundTo(double dValue, int nDecimals)
{
    if (nDecimals == 0)
        return static_cast<double>(qRound64(dValue));
    const double dPower = std::pow(10.0, nDecimals);
    return static_cast<double>(qRound64(dValue * dPower)) / dPower;
}

// The unit is chosen from the exact byte count before rounding: 1536 gives "1.5 Кб", while
// 1048575, one byte below the next unit, rounds up to "1024 Кб".
QString g_sizeToString(qint64 nBytes)
{
    // "%1" with a double uses the C locale's point and drops trailing zeros, whatever the user's locale.
    if (nBytes >= (qint64(1) << 30))
        return QStringLiteral("%1 Гб").arg(g_roundTo(static_cast<double>(nBytes) / (qint64(1) << 30), 2));
    if (nBytes >= (qint64(1) << 20))
        return QStringLiteral("%1 Мб").arg(g_roundTo(static_cast<double>(nBytes) / (qint64(1) << 20), 2));
    if (nBytes < 1024)
        return QStringLiteral("%1 байт").arg(nBytes);
    return QStringLiteral("%1 Кб").arg(g_roundTo(static_cast<double>(nBytes) / 1024, 2));
}

namespace
{
// Indexed by month minus 1. g_monthNameGenitive depends on the endings of these lower-case names,
// so a changed spelling changes the genitive too.
const char* const c_aszMonths[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                     "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
const char* const c_aszMonthsCapitalized[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                                "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

const char* const c_aszMonthsShort[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                          "июл", "авг", "сен", "окт", "ноя", "дек"};
// Starts with Monday, matching the 1 to 7 of QDate::dayOfWeek().
const char* const c_aszDaysShort[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};

bool isMonth(int nMonth)
{
    return nMonth >= 1 && nMonth <= 12;
}

QString dayAndMonth(const QDate& date)
{
    return QStringLiteral("%1 %2").arg(date.day()).arg(g_monthNameGenitive(date.month()));
}
} // namespace

QString g_monthName(int nMonth)
{
    return isMonth(nMonth) ? QString::fromUtf8(c_aszMonths[nMonth - 1]) : QStringLiteral("неизвестно");
}

QString g_monthNameCapitalized(int nMonth)
{
    return isMonth(nMonth) ? QString::fromUtf8(c_aszMonthsCapitalized[nMonth - 1]) : QStringLiteral("Неизвестно");
}

QString g_monthNameShort(int nMonth)
{
    return isMonth(nMonth) ? QString::fromUtf8(c_aszMonthsShort[nMonth - 1]) : QString();
}

QString g_dayNameShort(int nDayOfWeek)
{
    return nDayOfWeek >= 1 && nDayOfWeek <= 7 ? QString::fromUtf8(c_aszDaysShort[nDayOfWeek - 1]) : QString();
}

// Works on the last letter: "ь" and "й" are replaced by "я" ("июнь" to "июня", "май" to "мая"),
// and "т" gains an "а" ("март" to "марта"). The fallback "неизвестно" matches neither case and
// comes back unchanged.
QString g_monthNameGenitive(int nMonth)
{
    QString strName = g_monthName(nMonth);
    if (strName.endsWith(QStringLiteral("ь")) || strName.endsWith(QStringLiteral("й")))
        strName.replace(strName.size() - 1, 1, QStringLiteral("я"));
    else if (strName.endsWith(QStringLiteral("т")))
        strName += QStringLiteral("а");
    return strName;
}

QString g_dateMarkerText(const QDate& date, int nFormat)
{
    // Needed because g_dateToString does not check validity itself: a null date has day, month and
    // year 0 and would read "0 неизвестно 0".
    if (!date.isValid())
        return QString();
    switch (nFormat)
    {
    case 0:
        return g_dateToString(date);
    case 1:
        return date.toString(QStringLiteral("yyyy.MM.dd"));
    case 2:
        return date.toString(QStringLiteral("yy.MM.dd"));
    default:
        return QString();
    }
}

QString g_dateToString(const QDate& date)
{
    return QStringLiteral("%1 %2").arg(dayAndMonth(date)).arg(date.year());
}

QString g_dateToString(const QDateTime& dateTime)
{
    return g_dateToString(dateTime.date());
}

QString g_dateTimeToString(const QDateTime& dateTime)
{
    const QTime time = dateTime.time();
    return g_dateToString(dateTime.date()) + QStringLiteral(" г., %1:%2:%3")
                                                 .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                                 .arg(time.minute(), 2, 10, QLatin1Char('0'))
                                                 .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString g_dateRangeToString(const QDate& first, const QDate& second, QString (*pfnMonthGenitive)(int))
{
    QString (*const pfnMonth)(int) = pfnMonthGenitive ? pfnMonthGenitive : &g_monthNameGenitive;
    // Repeats the pattern of dayAndMonth, which is tied to the Russian names, with the month
    // function chosen above.
    const auto dayMonth = [pfnMonth](const QDate& date)
    { return QStringLiteral("%1 %2").arg(date.day()).arg(pfnMonth(date.month())); };
    const auto whole = [&dayMonth](const QDate& date) { return QStringLiteral("%1 %2").arg(dayMonth(date)).arg(date.year()); };
    const QDate from = qMin(first, second);
    const QDate to = qMax(first, second);
    // The cases run from the narrowest to the widest, each leaving out what both dates share: the
    // whole date, then month and year, then the year alone.
    if (from == to)
        return whole(from);
    if (from.year() == to.year() && from.month() == to.month())
        return QStringLiteral("%1 - %2 %3 %4").arg(from.day()).arg(to.day()).arg(pfnMonth(to.month())).arg(to.year());
    if (from.year() == to.year())
        return QStringLiteral("%1 - %2 %3").arg(dayMonth(from), dayMonth(to)).arg(to.year());
    return whole(from) + QStringLiteral(" - ") + whole(to);
}

QString g_firstLetterHighlighted(const QString& strText)
{
    if (strText.isEmpty())
        return strText;
    // Texts of 10 or 11 characters stay whole; one of 12 becomes 9 characters plus the three dots.
    const QString strShown = strText.size() > 11 ? strText.left(9) + QStringLiteral("...") : strText;
    // A single character has no remainder, so the black part is left out.
    if (strShown.size() == 1)
        return QStringLiteral("<b><font color=red>") + strShown + QStringLiteral("</font></b>");
    return QStringLiteral("<b><font color=red>") + strShown.left(1) + QStringLiteral("</font><font color=black>") +
           strShown.mid(1) + QStringLiteral("</font></b>");
}

QString g_groupDigits(qint64 nValue)
{
    // The magnitude in unsigned arithmetic, so that the smallest qint64 has one too.
    quint64 nRest = nValue < 0 ? 0 - static_cast<quint64>(nValue) : static_cast<quint64>(nValue);
    // The loop below would produce no group at all for zero.
    if (nRest == 0)
        return QStringLiteral("0");
    QStringList groups;
    while (nRest > 0)
    {
        const quint64 nGroup = nRest % 1000;
        nRest /= 1000;
        // Only the leading group goes without padding. 1000002 yields "002", then "000", then "1",
        // each put in front of the previous one.
        groups.prepend(nRest > 0 ? QStringLiteral("%1").arg(nGroup, 3, 10, QLatin1Char('0')) : QString::number(nGroup));
    }
    return (nValue < 0 ? QStringLiteral("-") : QString()) + groups.join(QLatin1Char(' '));
}

// The last two digits are tested first because 10 to 19 override the last digit: 12 and 112 take
// strMany, 22 takes strFew and 21 strOne. A negative count has remainders of zero or below and
// ends in strMany.
QString g_pluralForm(int nCount, const QString& strMany, const QString& strOne, const QString& strFew)
{
    const int nHundreds = nCount % 100;
    if (nHundreds >= 10 && nHundreds <= 19)
        return strMany;
    switch (nCount % 10)
    {
    case 1:
        return strOne;
    case 2:
    case 3:
    case 4:
        return strFew;
    default:
        return strMany;
    }
}

void g_shiftListValues(QList<int>& list, int nValue, int nFrom, int nTo)
{
    // Summed in 64 bits so that large entries cannot overflow the total.
    qint64 nSum = 0;
    for (const int n : list)
        nSum += n;
    const bool bValid = nFrom >= 0 && nFrom < list.size() && nTo >= 0 && nTo < list.size() && nFrom != nTo &&
                        nValue >= 0 && nValue < nSum;
    if (!bValid)
    {
        ASSERT(bValid);
        return;
    }
    // Must come before the next assignment, since it needs the old list[nFrom]. With {100, 200,
    // 300}, value 150, from 0 to 1, the result is {150, 150, 300}.
    list[nTo] += list[nFrom] - nValue;
    list[nFrom] = nValue;
}

bool g_isImageSizeSupported(int nWidth, int nHeight, FREE_IMAGE_FORMAT eFormat)
{
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    if (eFormat == FIF_JPEG && (nWidth > 65535 || nHeight > 65535))
        return false;
    // Widened before multiplying, because 65535 by 65535 already exceeds an int. The area limit
    // applies on top of the side limit: a JPEG of 65535 by 3051 passes, one of 65535 by 3052 does
    // not.
    const qint64 nArea = static_cast<qint64>(nWidth) * nHeight;
    return nArea <= (eFormat == FIF_JPEG ? 200000000 : 30000000);
}
