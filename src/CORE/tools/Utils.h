#pragma once

// Stateless helpers shared by the catalogue, the content provider, the properties and settings dialogs and
// the panes: folder deletion, the Russian texts for sizes, dates, months and plural forms, digit grouping,
// the split-pane size helper and the picture sizes that the catalogue accepts. Any thread may call them.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <FreeImage.h>

// Deletes the folder tree without recursion. Hidden (dot) entries, sockets, FIFOs, devices and symbolic
// links are never listed, so a folder holding one cannot be removed: the result is false, they stay and
// a link's target is never touched. False, with the assertion, for a path that is not a real folder.
// Files deleted before a failure stay deleted.
bool deleteFolder(const QString& strPath);

// "1023 байт", "1.5 Кб", "2 Мб", "3.25 Гб"; the fractions keep two decimals and never depend on the
// locale. Negative sizes are written in bytes.
QString g_sizeToString(qint64 nBytes);
double g_roundTo(double dValue, int nDecimals);

// 1 to 12; any other number gives "неизвестно" ("Неизвестно").
QString g_monthName(int nMonth);
QString g_monthNameCapitalized(int nMonth);
// "января", "мая", "марта", "августа".
QString g_monthNameGenitive(int nMonth);
// "янв" ... "дек"; the program's own names, whatever the locale. Empty outside 1 to 12.
QString g_monthNameShort(int nMonth);
// Monday 1 "Пн" ... Sunday 7 "Вс"; empty outside 1 to 7.
QString g_dayNameShort(int nDayOfWeek);

// "5 мая 2009", numbers without leading zeros.
QString g_dateToString(const QDate& date);
QString g_dateToString(const QDateTime& dateTime);
// A date as a name template's date marker writes it: 0 the program's own form, 1 "yyyy.MM.dd", 2 "yy.MM.dd";
// empty for another format or an invalid date.
QString g_dateMarkerText(const QDate& date, int nFormat);
// "5 мая 2009 г., 09:05:03".
QString g_dateTimeToString(const QDateTime& dateTime);
// The dates in either order: "5 - 12 мая 2009", "5 мая - 12 июня 2009", "5 мая 2009 - 12 июня 2010",
// one date when both are equal.
// pfnMonthGenitive names a month in the genitive (null: the program's own Russian names).
QString g_dateRangeToString(const QDate& first, const QDate& second, QString (*pfnMonthGenitive)(int) = nullptr);

// The first letter in red and bold as HTML, the text cut to 9 characters and "..." when longer than 11;
// a null text gives a null result.
QString g_firstLetterHighlighted(const QString& strText);

// Groups of three digits separated by a blank: "1 000 002"; 0 gives "0", a negative number keeps its sign.
QString g_groupDigits(qint64 nValue);

// Russian plural form of the noun after n: "many" for 11-19 and 5-0, "one" for 1, "few" for 2-4.
QString g_pluralForm(int nCount, const QString& strMany, const QString& strOne, const QString& strFew);

// Sets list[from] to the value and gives the difference to list[to], keeping the sum (split-pane sizes).
// Bad indexes, equal indexes, a negative value or one not below the sum leave the list alone and log
// the assertion.
void g_shiftListValues(QList<int>& list, int nValue, int nFrom, int nTo);

// True when both sides are positive and the area is within 200000000 pixels for JPEG (phone cameras write
// 108 and 200 million; no side beyond the format's 65535) or 30000000 for other formats.
bool g_isImageSizeSupported(int nWidth, int nHeight, FREE_IMAGE_FORMAT eFormat);
