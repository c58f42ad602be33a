// What the catalogue reads from a picture's Exif and IPTC data, and how keyword bytes map to text.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CameraPicture.h"
#include "DB/ImageMetadata.h"
#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"
#include "tools/CMetadataFile.h"

using namespace tz::test;

namespace
{
// The catalogue's key map for the fields this test looks at.
const QMap<int, QByteArray> c_mapKeys = {
    {QLM::MF_MAKE, "Exif.Image.Make"},
    {QLM::MF_DATE, "Exif.Image.DateTime"},
    {QLM::MF_EXPOSURE_TIME, "Exif.Photo.ExposureTime"},
    {QLM::MF_AUTHOR, "Exif.Image.Artist"},
    {QLM::MF_COMMENT, "Exif.Photo.UserComment"},
    {QLM::MF_ORIENTATION, "Exif.Image.Orientation"},
    {QLM::MF_WIDTH, "Exif.Photo.PixelXDimension"},
    {QLM::MF_HEIGHT, "Exif.Photo.PixelYDimension"},
    {QLM::MF_DATE_TAKEN, "Exif.Photo.DateTimeOriginal"},
};

// Opens the file, lets Exiv2 parse it and hands the result to g_readImageMetadata with the key
// map. EXPECT is used because ASSERT cannot return from a function with a result; a file that does
// not open gives the empty metadata, after the failure is recorded.
SImageMetadata readOf(const QString& strPath)
{
    SImageMetadata metadata;
    Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
    EXPECT_NE(pImage.get(), nullptr);
    if (!pImage.get())
        return metadata;
    // Exiv2 has no Exif or IPTC entries to offer until this has run, so it must come before
    // g_readImageMetadata.
    pImage->readMetadata();
    g_readImageMetadata(*pImage, c_mapKeys, metadata);
    return metadata;
}

// Flattens each value to "field=text|sort value" in list order, so one comparison checks content,
// order and the absence of extra fields. Orientation 6 becomes "19=6|0".
QStringList valuesOf(const SImageMetadata& metadata)
{
    QStringList lstValues;
    for (const SImageMetadata::SValue& v : metadata.lstValues)
        lstValues << QStringLiteral("%1=%2|%3").arg(v.eField).arg(QString::fromUtf8(v.baValue)).arg(v.nSortingValue);
    return lstValues;
}
} // namespace

TEST(ImageMetadata, ACameraPictureGivesItsFieldsKeywordsAndThumbnail)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("IMG_0001.JPG");
    ASSERT_TRUE(writeCameraPicture(strFile));
    const SImageMetadata metadata = readOf(strFile);

    // Turned by orientation 6: the sides swap.
    EXPECT_EQ(metadata.nWidth, 48);
    EXPECT_EQ(metadata.nHeight, 64);
    EXPECT_TRUE(metadata.bJpeg);
    // Ascending by field, without 22 and 23; the dates as FILETIME text and sort value; the Windows-1251
    // artist and the Unicode comment as UTF-8, the comment without its "charset=" prefix.
    EXPECT_EQ(valuesOf(metadata), (QStringList{"0=Canon|0", QStringLiteral("2=%1|%1").arg(c_nCameraDate), "12=1/250|0",
                                               QStringLiteral("16=Иван|0"), QStringLiteral("18=Привет|0"), "19=6|0",
                                               QStringLiteral("25=%1|%1").arg(c_nCameraDateTaken)}));
    EXPECT_TRUE(metadata.bDateTakenParsed);
    EXPECT_TRUE(metadata.bDateParsed);

    // Blanks and control characters make no keyword.
    EXPECT_EQ(metadata.lstIptcKeywords, (QStringList{QStringLiteral("Море"), QStringLiteral("лето")}));
    EXPECT_EQ(metadata.lstXpKeywords, (QStringList{"a", "b"}));

    EXPECT_EQ(metadata.nThumbWidth, 16);
    EXPECT_EQ(metadata.nThumbHeight, 12);
    EXPECT_EQ(metadata.nThumbOption, 271);
    // Byte equality shows that the embedded thumbnail is handed over without being decoded and
    // encoded again.
    EXPECT_EQ(metadata.baThumbnail, jpegBytes(16, 12));
}

// Month 13, day 40 and hour 99 cannot form a date, so the raw text is kept with sort value 0 and
// the flag stays false. A reader of the values must check the flag before treating the text as a
// FILETIME number.
TEST(ImageMetadata, DatesThatDoNotParseStayAsTheyAre)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("a.jpg");
    ASSERT_TRUE(writePicture(quadrantImage(QSize(20, 10), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
    ASSERT_TRUE(setExifValues(
        strFile, {{"Exif.Photo.DateTimeOriginal", "2009:13:40 99:00:00"}, {"Exif.Image.Orientation", "8"}}));
    const SImageMetadata metadata = readOf(strFile);
    // Orientation comes first although the date was set first: the order follows the field number,
    // 19 before 25.
    EXPECT_EQ(valuesOf(metadata), (QStringList{"19=8|0", "25=2009:13:40 99:00:00|0"}));
    EXPECT_FALSE(metadata.bDateTakenParsed);
    // This file has no Exif.Image.DateTime, so an absent date gives the same false as an
    // unparsable one.
    EXPECT_FALSE(metadata.bDateParsed);
    // Orientation 8 is a quarter turn as well, so 20 x 10 is reported as 10 x 20.
    EXPECT_EQ(metadata.nWidth, 10);
    EXPECT_EQ(metadata.nHeight, 20);
    EXPECT_TRUE(metadata.baThumbnail.isEmpty());
    EXPECT_EQ(metadata.nThumbOption, 0);
    EXPECT_TRUE(metadata.lstIptcKeywords.isEmpty());
    EXPECT_TRUE(metadata.lstXpKeywords.isEmpty());
}

// "Ёлка" would also fit the Cyrillic code page, so its correct return shows that the marker
// decides the decoding and not whether the text would fit. "日本" can be stored in UTF-8 but not in
// that code page.
TEST(ImageMetadata, IptcKeywordsHonourTheUtf8Marker)
{
    QTemporaryDir dir;
    const QString strFile = dir.filePath("a.jpg");
    ASSERT_TRUE(writePicture(quadrantImage(QSize(8, 8), Qt::red, Qt::green, Qt::blue, Qt::white), strFile, FIF_JPEG));
    ASSERT_TRUE(setIptcKeywords(strFile, {QStringLiteral("Ёлка").toUtf8(), QStringLiteral("日本").toUtf8()}, true));
    EXPECT_EQ(readOf(strFile).lstIptcKeywords, (QStringList{QStringLiteral("Ёлка"), QStringLiteral("日本")}));
}

TEST(ImageMetadata, XpKeywordTextsSplitAtSemicolons)
{
    // Lays text out as XP keywords are stored, UTF-16 with the low byte first: 'a' becomes 61 00.
    // No closing zero is added; the cases append one where they need it.
    auto utf16 = [](const QString& strText)
    {
        QByteArray ba;
        for (const QChar c : strText)
            ba.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        return ba;
    };
    // Parts that are empty or blank are dropped, so "a;b; ;;" leaves two names. Blanks at the ends
    // of a name go, and a run of them inside shrinks to one. The second case has no closing zero,
    // so the end of the bytes must end the text too.
    const struct
    {
        QByteArray baBytes;
        QStringList lstExpected;
    } cases[] = {
        {utf16("a;b; ;;") + QByteArray(2, '\0'), {"a", "b"}},
        {utf16(QStringLiteral("  Отпуск   в  горах ;лето")),
         {QStringLiteral("Отпуск в горах"), QStringLiteral("лето")}},
        {utf16("x;y") + QByteArray(2, '\0') + utf16(";z"), {"x", "y"}}, // up to the first zero unit
        {utf16("odd") + QByteArray(1, 'q'), {"odd"}},                   // a trailing half unit is ignored
        {QByteArray(), {}},
    };
    // The bytes are shown in hex because they contain zeros, at which a plain C string would stop.
    for (const auto& c : cases)
        EXPECT_EQ(g_splitXpKeywords(c.baBytes), c.lstExpected) << c.baBytes.toHex().constData();
}

// The marker covers the whole keyword set, so the choice of encoding is made for all names
// together: a single name outside the code page moves the set to UTF-8. A marker that is already
// there keeps UTF-8 even for names that would fit.
TEST(ImageMetadata, KeywordsAreWrittenInTheCodePageWhenTheyFitElseInUtf8WithTheMarker)
{
    const struct
    {
        const char* szName;
        QStringList lstNames;
        bool bMarkerBefore;
        // The raw bytes expected in the file. EC EE F0 E5 is "море" in Windows-1251, one byte per
        // letter, where UTF-8 takes two.
        QList<QByteArray> lstBytes;
        bool bMarkerAfter;
    } cases[] = {
        {"code page", {QStringLiteral("море"), "b"}, false, {"\xec\xee\xf0\xe5", "b"}, false},
        {"not in the code page", {QStringLiteral("日本"), "b"}, false, {QStringLiteral("日本").toUtf8(), "b"}, true},
        {"marker already there", {QStringLiteral("море")}, true, {QStringLiteral("море").toUtf8()}, true},
        {"no names", {}, false, {}, false},
    };
    for (const auto& c : cases)
    {
        Exiv2::IptcData iptc;
        // ESC % G is the escape sequence that announces UTF-8.
        if (c.bMarkerBefore)
            iptc["Iptc.Envelope.CharacterSet"] = std::string("\033%G");
        // A keyword from before the call. No row expects "old", so it must be gone even when the
        // new list is empty.
        Exiv2::StringValue old("old");
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &old);
        // A dataset that is no keyword, to show that the replacement leaves its neighbours alone.
        iptc["Iptc.Application2.Caption"] = std::string("kept");
        g_replaceIptcKeywords(iptc, c.lstNames);
        QList<QByteArray> lstBytes;
        // Keywords is a repeatable dataset with one entry per name, so findKey, which returns a
        // single entry, would not do here.
        for (const Exiv2::Iptcdatum& datum : iptc)
            if (datum.key() == "Iptc.Application2.Keywords")
                lstBytes << QByteArray::fromStdString(datum.toString());
        EXPECT_EQ(lstBytes, c.lstBytes) << c.szName;
        EXPECT_EQ(iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet")) != iptc.end(), c.bMarkerAfter) << c.szName;
        EXPECT_NE(iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption")), iptc.end()) << c.szName;
        // What is written reads back as the names.
        QStringList lstRead;
        // The decoding is picked from the marker as it stands after the call, so bytes and marker
        // have to agree; UTF-8 bytes without the marker would come back as other letters.
        for (const QByteArray& ba : lstBytes)
            lstRead << g_iptcKeywordText(ba.toStdString(), g_isIptcUtf8(iptc));
        EXPECT_EQ(lstRead, c.lstNames) << c.szName;
    }
}
