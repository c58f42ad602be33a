/*
 * Checks the general helpers: sizes, dates, plurals and digit groups as Russian text, the shifting
 * of list values, the picture size limits and the deletion of folder trees. Most tests walk a
 * table of inputs and expected results. Where a helper must refuse its input, the test also
 * captures the log and looks for the assertion text, which needs logging switched on for that
 * time.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include "support/TestEnvironment.h"
#include "support/TextFiles.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
// Switches logging on for a scope and puts the earlier value back at its end, even when a fatal
// gtest assertion returns from the test early.
struct CLoggingOn
{
    CLoggingOn() : m_bOld(g_bLogging) { g_bLogging = true; }
    ~CLoggingOn() { g_bLogging = m_bOld; }
    bool m_bOld;
};

QString u(const char* szText)
{
    return QString::fromUtf8(szText);
}
} // namespace

TEST(SizeTexts, UnitsAndRounding)
{
    // A Russian default locale must not turn the point into a comma.
    const QLocale oldLocale;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Units change at powers of 1024 and trailing zeros are dropped: 1536 / 1024 gives 1.5, and a
    // megabyte plus a quarter gives 1.25. Negative sizes stay in bytes however large they are.
    const struct
    {
        qint64 nBytes;
        const char* szText;
    } cases[] = {
        {0, "0 байт"},
        {1023, "1023 байт"},
        {1024, "1 Кб"},
        {1536, "1.5 Кб"},
        {1048576, "1 Мб"},
        {1048576 + 1048576 / 4, "1.25 Мб"},
        {qint64(1) << 30, "1 Гб"},
        {(qint64(3) << 30) + (qint64(1) << 28), "3.25 Гб"},
        {-5, "-5 байт"},
        {-5000, "-5000 байт"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_sizeToString(c.nBytes), u(c.szText)) << c.nBytes;
    // The default locale belongs to the whole process, so it must be put back for the other tests.
    // The checks above are all EXPECT, which do not leave the function, so this line is reached.
    QLocale::setDefault(oldLocale);

    EXPECT_DOUBLE_EQ(g_roundTo(2.345, 2), 2.35);
    // Halves go away from zero: 2.5 becomes 3, and -1.25 becomes -1.3 below.
    EXPECT_DOUBLE_EQ(g_roundTo(2.5, 0), 3.0);
    EXPECT_DOUBLE_EQ(g_roundTo(-1.25, 1), -1.3);
    EXPECT_DOUBLE_EQ(g_roundTo(1.0 / 3, 3), 0.333);
}

TEST(DateTexts, MonthNames)
{
    const char* const aszGenitive[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    for (int i = 1; i <= 12; ++i)
    {
        EXPECT_EQ(g_monthNameGenitive(i), u(aszGenitive[i - 1])) << i;
        // Months count from 1, and the capitalised name may differ from the plain one only in
        // case.
        EXPECT_EQ(g_monthNameCapitalized(i).toLower(), g_monthName(i)) << i;
    }
    EXPECT_EQ(g_monthName(5), u("май"));
    EXPECT_EQ(g_monthNameCapitalized(8), u("Август"));
    // Numbers outside 1 to 12 give a placeholder word, capitalised only in the capitalised form.
    for (const int nBad : {0, 13, -1})
    {
        EXPECT_EQ(g_monthName(nBad), u("неизвестно"));
        EXPECT_EQ(g_monthNameCapitalized(nBad), u("Неизвестно"));
        EXPECT_EQ(g_monthNameGenitive(nBad), u("неизвестно"));
    }
}

TEST(DateTexts, DatesTimesAndRanges)
{
    const QDate may5(2009, 5, 5);
    EXPECT_EQ(g_dateToString(may5), u("5 мая 2009"));
    EXPECT_EQ(g_dateToString(QDateTime(may5, QTime(23, 0))), u("5 мая 2009"));
    EXPECT_EQ(g_dateTimeToString(QDateTime(may5, QTime(9, 5, 3))), u("5 мая 2009 г., 09:05:03"));
    EXPECT_EQ(g_dateTimeToString(QDateTime(QDate(2010, 12, 31), QTime(23, 59, 59))), u("31 декабря 2010 г., 23:59:59"));

    // What both dates share is written once, at the end: the same month and year leave just the
    // day in front, the same year leaves day and month. Equal dates give a single date.
    const struct
    {
        QDate a;
        QDate b;
        const char* szText;
    } cases[] = {
        {may5, QDate(2009, 5, 12), "5 - 12 мая 2009"},
        {may5, QDate(2009, 6, 12), "5 мая - 12 июня 2009"},
        {may5, QDate(2010, 6, 12), "5 мая 2009 - 12 июня 2010"},
        {may5, QDate(2010, 5, 5), "5 мая 2009 - 5 мая 2010"},
        {may5, may5, "5 мая 2009"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(g_dateRangeToString(c.a, c.b), u(c.szText));
        // Swapped arguments must give the same text, so the helper has to order the dates itself.
        EXPECT_EQ(g_dateRangeToString(c.b, c.a), u(c.szText));
    }
}

TEST(Highlight, FirstLetterInRed)
{
    EXPECT_TRUE(g_firstLetterHighlighted(QString()).isNull());
    EXPECT_EQ(g_firstLetterHighlighted("a"), "<b><font color=red>a</font></b>");
    EXPECT_EQ(g_firstLetterHighlighted(u("Фото")), u("<b><font color=red>Ф</font><font color=black>ото</font></b>"));
    EXPECT_EQ(g_firstLetterHighlighted("abcdefghijk"),
              "<b><font color=red>a</font><font color=black>bcdefghijk</font></b>");
    // The part after the first letter may have 10 characters. Here it has 11, so 8 are kept and
    // three dots follow; the 11-letter text above still fits whole.
    EXPECT_EQ(g_firstLetterHighlighted("abcdefghijkl"),
              "<b><font color=red>a</font><font color=black>bcdefghi...</font></b>");
}

TEST(Numbers, GroupingAndPlurals)
{
    // The lowest qint64 has no positive counterpart in that type, so grouping that simply negates
    // the number would overflow on it.
    const struct
    {
        qint64 n;
        const char* szText;
    } groups[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1 000"},
        {1000002, "1 000 002"},
        {123456789, "123 456 789"},
        {-1000, "-1 000"},
        {std::numeric_limits<qint64>::min(), "-9 223 372 036 854 775 808"},
    };
    for (const auto& c : groups)
        EXPECT_EQ(g_groupDigits(c.n), c.szText) << c.n;

    const QString strMany = u("снимков"), strOne = u("снимок"), strFew = u("снимка");
    // 11, 12, 14 and 111 take this form despite their last digit, and so do negative numbers: -1
    // and -21 are not treated like 1 and 21.
    for (const int n : {0, 5, 11, 12, 14, 19, 25, 100, 111, 112, -1, -2, -21})
        EXPECT_EQ(g_pluralForm(n, strMany, strOne, strFew), strMany) << n;
    for (const int n : {1, 21, 101, 1001})
        EXPECT_EQ(g_pluralForm(n, strMany, strOne, strFew), strOne) << n;
    for (const int n : {2, 3, 4, 22, 34, 104})
        EXPECT_EQ(g_pluralForm(n, strMany, strOne, strFew), strFew) << n;
}

TEST(Numbers, ShiftListValuesKeepsTheSum)
{
    QList<int> sizes{10, 20, 30};
    // The value is the new content of the first index, and the difference goes to the second. Here
    // item 0 falls from 10 to 5 and item 2 rises from 30 to 35; in the next call item 2 falls to 0
    // and its 35 goes to item 1, giving 55.
    g_shiftListValues(sizes, 5, 0, 2);
    EXPECT_EQ(sizes, QList<int>({5, 20, 35}));
    g_shiftListValues(sizes, 0, 2, 1);
    EXPECT_EQ(sizes, QList<int>({5, 55, 0}));

    const struct
    {
        int nValue;
        int nFrom;
        int nTo;
    } bad[] = {{5, -1, 2}, {5, 0, 3}, {5, 3, 0}, {5, 1, 1}, {-1, 0, 2}, {60, 0, 2}, {61, 0, 2}};
    // Indexes outside the list, equal indexes, a negative value, or one above what the two items
    // hold together (10 + 30 = 40) must leave the list unchanged and log an assertion.
    for (const auto& c : bad)
    {
        tz::test::CMessageCapture capture;
        CLoggingOn on;
        QList<int> list{10, 20, 30};
        g_shiftListValues(list, c.nValue, c.nFrom, c.nTo);
        EXPECT_EQ(list, QList<int>({10, 20, 30})) << c.nValue << " " << c.nFrom << " " << c.nTo;
        EXPECT_TRUE(capture.contains("ASSERT(")) << c.nValue << " " << c.nFrom << " " << c.nTo;
    }
}

TEST(Numbers, SupportedPictureSizes)
{
    // PNG passes at 6000 x 5000, which is 30000000 pixels, and fails one row later. JPEG passes at
    // 16320 x 12240, which is 199756800, but not at 14143 x 14143, which is 200024449. A side of
    // 65536 is refused although 65536 x 3000 stays below that, so the side has its own limit.
    // Products such as 10000 x 2147483647 do not fit in 32 bits.
    const struct
    {
        int nWidth;
        int nHeight;
        FREE_IMAGE_FORMAT eFormat;
        bool bSupported;
    } cases[] = {
        {10000, 10000, FIF_JPEG, true},
        {12000, 8000, FIF_JPEG, true},
        {8000, 12000, FIF_JPEG, true},
        {10000, 10000, FIF_PNG, false},
        {6000, 5000, FIF_PNG, true},
        {6000, 5001, FIF_PNG, false},
        {10001, 10001, FIF_JPEG, true},
        {10001, 10001, FIF_PNG, false},
        {10000, 400000, FIF_JPEG, false},
        {10000, 400000, FIF_TIFF, false},
        {0, 100, FIF_JPEG, false},
        {100, -1, FIF_JPEG, false},
        {10000, 2147483647, FIF_JPEG, false},
        {1, 1, FIF_UNKNOWN, true},
        // Phone cameras: 108 and 200 million pixels, either way up.
        {12000, 9000, FIF_JPEG, true},
        {16320, 12240, FIF_JPEG, true},
        {12240, 16320, FIF_JPEG, true},
        {14143, 14143, FIF_JPEG, false},
        {16320, 12240, FIF_TIFF, false},
        {65536, 3000, FIF_JPEG, false},
        {65535, 3000, FIF_JPEG, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g_isImageSizeSupported(c.nWidth, c.nHeight, c.eFormat), c.bSupported)
            << c.nWidth << " x " << c.nHeight << " format " << c.eFormat;
}

TEST(DeleteFolder, RemovesATreeWithFilesAtEveryLevel)
{
    QTemporaryDir dir;
    const QString strRoot = dir.filePath(u("Фото"));
    ASSERT_TRUE(QDir().mkpath(strRoot + "/a/b"));
    ASSERT_TRUE(QDir().mkpath(strRoot + "/c"));
    for (const char* szFile : {"1.jpg", "a/2.jpg", "a/3.jpg", "a/b/4.jpg", "c/5.jpg"})
        ASSERT_TRUE(tz::test::writeFile(strRoot + "/" + szFile, "data"));
    EXPECT_TRUE(deleteFolder(strRoot));
    EXPECT_FALSE(QFileInfo::exists(strRoot));
    // Only the given folder goes; its parent stays.
    EXPECT_TRUE(QFileInfo::exists(dir.path()));
}

TEST(DeleteFolder, KeepsWhatItMustNotList)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    // The links' target lies in a separate temporary folder, so a deletion that followed a link
    // would show as a loss outside the tree.
    const QString strTarget = outside.filePath("target");
    ASSERT_TRUE(QDir().mkpath(strTarget));
    ASSERT_TRUE(tz::test::writeFile(strTarget + "/precious.jpg", "data"));

    for (const char* szKind : {"dot file", "link to folder", "link to file"})
    {
        SCOPED_TRACE(szKind);
        const QString strRoot = dir.filePath(szKind);
        ASSERT_TRUE(QDir().mkpath(strRoot + "/sub"));
        ASSERT_TRUE(tz::test::writeFile(strRoot + "/sub/plain.jpg", "data"));
        QString strKept;
        // Wrapped in QByteArray to compare the text; == on two char pointers would compare
        // addresses.
        if (QByteArray(szKind) == "dot file")
        {
            strKept = strRoot + "/sub/.hidden";
            ASSERT_TRUE(tz::test::writeFile(strKept, "data"));
        }
        else
        {
            strKept = strRoot + "/sub/link";
            const QString strTo = QByteArray(szKind) == "link to folder" ? strTarget : strTarget + "/precious.jpg";
            ASSERT_TRUE(QFile::link(strTo, strKept));
        }
        // The result is false because something stayed behind, but the plain file is gone all the
        // same: a failed call can leave the tree partly deleted.
        EXPECT_FALSE(deleteFolder(strRoot));
        // exists() looks at a link's target, so isSymLink() is asked as well to recognise the link
        // itself.
        EXPECT_TRUE(QFileInfo(strKept).exists() || QFileInfo(strKept).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(strRoot + "/sub/plain.jpg"));
        EXPECT_TRUE(QFileInfo::exists(strTarget + "/precious.jpg"));
    }
}

TEST(DeleteFolder, RefusesWhatIsNotAFolder)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("file.jpg");
    ASSERT_TRUE(tz::test::writeFile(strFile, "data"));
    const QString strTarget = dir.filePath("target");
    ASSERT_TRUE(QDir().mkpath(strTarget));
    ASSERT_TRUE(tz::test::writeFile(strTarget + "/keep.jpg", "data"));
    const QString strLink = dir.filePath("link");
    ASSERT_TRUE(QFile::link(strTarget, strLink));

    // A plain file, a missing path, a null string and a link to a folder are each refused with a
    // logged assertion. The link counts as no folder even though its target is one, and the
    // target's content has to survive.
    for (const QString& strPath : {strFile, dir.filePath("missing"), QString(), strLink})
    {
        tz::test::CMessageCapture capture;
        CLoggingOn on;
        EXPECT_FALSE(deleteFolder(strPath)) << strPath.toStdString();
        EXPECT_TRUE(capture.contains("ASSERT(")) << strPath.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(strFile));
    EXPECT_TRUE(QFileInfo::exists(strTarget + "/keep.jpg"));
}
