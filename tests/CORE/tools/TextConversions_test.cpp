/*
 * Checks the text helpers: conversions between QString and byte encodings, fixed-size UTF-16
 * records, splitting into tokens, Exif dates and numbers as text. Most conversions are tried in
 * both directions on the same Cyrillic word, and the tokenizer's narrow and wide forms run over
 * one table, so the two must agree.
 */
#include <QString>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "tools/WinUtils.h"

TEST(TextConversions, NullOrEmptyInputGivesNull)
{
    // isNull() is stricter than isEmpty(): a result that is empty but not null fails here.
    EXPECT_TRUE(g_wideToUtf8(QString()).isNull());
    EXPECT_TRUE(g_wideToUtf8(QString("")).isNull());
    EXPECT_TRUE(g_wideToAnsi(QString("")).isNull());
    EXPECT_TRUE(g_wideToConsole(QString()).isNull());
    EXPECT_TRUE(g_utf8ToWide(QByteArray("")).isNull());
    EXPECT_TRUE(g_ansiToWide(QByteArray()).isNull());
    EXPECT_TRUE(g_wideToUtf8String(QString()).empty());
    EXPECT_TRUE(g_ansiToWideString(std::string()).empty());
}

TEST(TextConversions, CodePagesAndUtf8)
{
    const QString strHello = QString::fromUtf8("Привет");
    const QByteArray baAnsi("\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(g_wideToAnsi(strHello), baAnsi);
    EXPECT_EQ(g_ansiToWide(baAnsi), strHello);
    EXPECT_EQ(g_wideToAnsiString(strHello), baAnsi.toStdString());
    EXPECT_EQ(g_ansiToWideString(baAnsi.toStdString()), strHello.toStdWString());
    // A character that the ANSI code page lacks becomes a question mark and is not dropped.
    EXPECT_EQ(g_wideToAnsi(QString::fromUtf8("é")), QByteArray("?"));
    EXPECT_EQ(g_wideToConsole(strHello), QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2"));

    EXPECT_EQ(g_wideToUtf8(strHello), strHello.toUtf8());
    EXPECT_EQ(g_utf8ToWide(strHello.toUtf8()), strHello);
    EXPECT_EQ(g_wideToUtf8String(strHello), strHello.toStdString());
    EXPECT_EQ(g_utf8ToWideString(strHello.toStdString()), strHello.toStdWString());
    // Exactly the characters given: an inner zero is kept, not taken for the end.
    EXPECT_EQ(g_wideToUtf8(QString::fromUtf8("a\0b", 3)).size(), 3);
}

TEST(TextConversions, Utf16LeRecords)
{
    const QString strPath = QString::fromUtf8("/home/пользователь/Фото/снимок 1.jpg");
    const QByteArray baRecord = g_toUtf16LeRecord(strPath, 520);
    ASSERT_EQ(baRecord.size(), 520);
    // Each UTF-16 unit takes two bytes, low byte first, so a Latin character is followed by a zero
    // byte.
    EXPECT_EQ(baRecord.left(4), QByteArray("/\0h\0", 4));
    EXPECT_EQ(baRecord.mid(strPath.size() * 2, 2), QByteArray(2, '\0'));
    EXPECT_EQ(g_fromUtf16LeRecord(baRecord), strPath);
    EXPECT_EQ(g_fromUtf16Le(g_toUtf16Le(strPath)), strPath);

    // Too long: cut so that a terminating zero remains, and never inside a surrogate pair.
    const QString strLong = QString(300, QChar('x'));
    // 520 bytes hold 260 units; one is kept for the zero, which leaves 259 of the 300 characters.
    EXPECT_EQ(g_fromUtf16LeRecord(g_toUtf16LeRecord(strLong, 520)), QString(259, QChar('x')));
    const QString strPair = QString(2, QChar('y')) + QString::fromUtf8("😀");
    // 8 bytes are 4 units, so 3 remain beside the zero. The text needs 4, two letters and a
    // surrogate pair, and keeping 3 would split the pair, so only "yy" stays. With 10 bytes all 4
    // units and the zero fit.
    const QByteArray baCut = g_toUtf16LeRecord(strPair, 8);
    ASSERT_EQ(baCut.size(), 8);
    EXPECT_EQ(g_fromUtf16LeRecord(baCut), QString("yy"));
    EXPECT_EQ(g_fromUtf16LeRecord(g_toUtf16LeRecord(strPair, 10)), strPair);
    EXPECT_TRUE(g_toUtf16LeRecord(strPath, 0).isEmpty());
}

TEST(Tokenizer, KeepsTheTrailingDelimiter)
{
    struct SCase
    {
        const char* szText;
        const char* szDelimiters;
        std::vector<std::string> tokens;
    };
    // Leading delimiters are skipped, and of a run only the first stays with its token: "a,,b"
    // gives "a," and "b". Text made of delimiters alone gives no token.
    const SCase cases[] = {
        {"a,,b", ",", {"a,", "b"}},         {",a,", ",", {"a,"}}, {"2009:05:12", ":", {"2009:", "05:", "12"}},
        {"a  b", " ", {"a ", "b"}},         {"", ",", {}},        {",,,", ",", {}},
        {"a;b,c", ",;", {"a;", "b,", "c"}}, {"abc", "", {"abc"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szText);
        // The list already holds an entry: tokens are appended behind it, and the returned count
        // is that of the whole list, hence the + 1 below.
        std::list<std::string> out = {"kept"};
        EXPECT_EQ(g_tokenize(out, c.szText, c.szDelimiters), static_cast<int>(c.tokens.size() + 1));
        out.pop_front();
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), c.tokens);

        std::list<std::wstring> wideOut;
        const std::wstring strWide = QString::fromUtf8(c.szText).toStdWString();
        const std::wstring strDelims = QString::fromUtf8(c.szDelimiters).toStdWString();
        EXPECT_EQ(g_tokenizeWide(wideOut, strWide, strDelims.c_str()), static_cast<int>(c.tokens.size()));
        std::vector<std::string> wideAsNarrow;
        for (const std::wstring& s : wideOut)
            wideAsNarrow.push_back(QString::fromStdWString(s).toStdString());
        EXPECT_EQ(wideAsNarrow, c.tokens);
    }
    std::list<std::wstring> russian;
    EXPECT_EQ(g_tokenizeWide(russian, L"кот пёс", L" "), 2);
    EXPECT_EQ(russian.front(), L"кот ");
}

TEST(ExifDate, ParsesTheExifFormOnly)
{
    FILETIME ft = {};
    ASSERT_TRUE(g_exifDateToFileTime("2009:05:12 14:03:59", &ft));
    // The value counts 100-nanosecond steps since 1601: 12886610639 seconds times 10000000. The
    // date is taken as written, with no time zone offset.
    EXPECT_EQ(g_fileTimeToInt64(&ft), 128866106390000000);

    // Besides wrong layouts, these cover fields out of range, a day that February does not have, a
    // year too large for an int, a negative second and trailing text.
    for (const char* szBad : {"2009:05:12", "2009-05-12 14:03:59", "2009:13:12 14:03:59", "2009:02:30 10:00:00",
                              "0000:00:00 00:00:00", "", "2009:05:12 14:03:59 extra", "2009:05:12 25:00:00",
                              "2009:05 14:03:59", "99999999999:05:12 14:03:59", "2009:05:12 14:03:-1"})
    {
        // The marker values 1 and 2 show that a failed parse leaves the caller's structure alone.
        FILETIME untouched = {1, 2};
        EXPECT_FALSE(g_exifDateToFileTime(szBad, &untouched)) << szBad;
        EXPECT_EQ(untouched.dwLowDateTime, 1u);
        EXPECT_EQ(untouched.dwHighDateTime, 2u);
    }
}

TEST(NumberTexts, DecimalForms)
{
    EXPECT_EQ(g_toString(-42), "-42");
    // This is 2^53 + 1, which a double cannot hold, so a conversion that went through one would
    // change the last digit.
    EXPECT_EQ(g_toString(qint64(9007199254740993LL)), "9007199254740993");
    EXPECT_EQ(g_toWString(7), L"7");
    EXPECT_EQ(g_toWString(qint64(-128866106390000000LL)), L"-128866106390000000");
}
