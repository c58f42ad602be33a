// The display texts of a picture's metadata and the sorting of picture lists, over the fake catalogue.

#include <QMap>

#include <gtest/gtest.h>

#include "Items/CImageItem.h"
#include "Provider/CContentProvider.h"
#include "support/FakeProviderCatalog.h"
#include "tools/Utils.h"

namespace
{
// Checks how stored metadata strings become display texts and how picture lists are ordered, with
// no picture file involved. Each text case names the stored fields, the field asked for and the
// expected string; the fixture turns the stored fields into a catalogued item, and metadataText()
// is compared with the string. The sorting test builds its items the same way, then sorts one list
// in place again and again and compares the ids.
struct STextCase
{
    const char* pszName;
    // Left empty to test what is shown for a field the picture does not have.
    QMap<int, QString> mapStored;
    // May differ from the stored fields, since some texts are computed from others, such as the
    // sensor diagonal.
    int nKey;
    QString strShown;
};

class ImageTextsTest : public tz::test::CProviderTest
{
protected:
    // Only the row is created; the path names a file that is never written. A given name replaces
    // the one built from the id, which the sorting test needs, but the path keeps the id.
    ImageItemContainer pictureWith(quint64 nId, const QMap<int, QString>& mapStored, const QString& strName = {})
    {
        catalog().addImage(nId, strName.isEmpty() ? QStringLiteral("p%1.jpg").arg(nId) : strName,
                           m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId), 1);
        for (auto it = mapStored.cbegin(); it != mapStored.cend(); ++it)
            catalog().setImageMetadata(nId, it.key(), it.value());
        return provider().imageItem(nId);
    }
};

TEST_F(ImageTextsTest, FieldsReadAsTheViewsShowThem)
{
    // The units carry their leading space, so the expected strings include it. An empty expected
    // string means that the unit is left out too.
    const QString mm = QStringLiteral(" мм");
    const QString sec = QStringLiteral(" сек");
    // Whole-number texts are cut, not rounded: 187/10 = 18.7 shows as 18 and 105/2 = 52.5 as 52.
    // Sensor fields hold inches per pixel count: 1/5000 shows as 25.4 * 5 = 127.00 mm, and two
    // such sides give a diagonal of 127 * 1.41421 = 179.61. Without them the diagonal comes from
    // the focal lengths: 43.27 * 50 / 100 = 21.63, where 43.27 is the diagonal of a 36 x 24 mm
    // frame. A missing date reads as FILETIME zero, the start of 1601.
    const QList<STextCase> lstCases = {
        {"short exposure", {{QLM::MF_EXPOSURE_TIME, "1/250"}}, QLM::MF_EXPOSURE_TIME, "1/250" + sec},
        {"long exposure", {{QLM::MF_EXPOSURE_TIME, "2/1"}}, QLM::MF_EXPOSURE_TIME, "2.0" + sec},
        {"zero exposure", {{QLM::MF_EXPOSURE_TIME, "0"}}, QLM::MF_EXPOSURE_TIME, "0.0" + sec},
        {"zero denominator", {{QLM::MF_EXPOSURE_TIME, "1/0"}}, QLM::MF_EXPOSURE_TIME, "0.0" + sec},
        {"35 mm from the sensor",
         {{QLM::MF_FOCAL_LENGTH, "50/1"}, {QLM::MF_CCD_WIDTH, "1/5000"}, {QLM::MF_CCD_HEIGHT, "1/5000"}},
         QLM::MF_FOCAL_LENGTH_35MM,
         "14" + mm},
        {"35 mm stored", {{QLM::MF_FOCAL_LENGTH_35MM, "105/2"}}, QLM::MF_FOCAL_LENGTH_35MM, "52" + mm},
        {"35 mm without a sensor", {{QLM::MF_FOCAL_LENGTH, "50/1"}}, QLM::MF_FOCAL_LENGTH_35MM, ""},
        {"no flash", {{QLM::MF_FLASH, "0"}}, QLM::MF_FLASH, "без вспышки"},
        {"flash", {{QLM::MF_FLASH, "16"}}, QLM::MF_FLASH, "со вспышкой"},
        {"flash unknown", {}, QLM::MF_FLASH, "со вспышкой"},
        {"turned", {{QLM::MF_ORIENTATION, "6"}}, QLM::MF_ORIENTATION, "повернуто на 270 градусов"},
        {"upright", {{QLM::MF_ORIENTATION, "1"}}, QLM::MF_ORIENTATION, "нормальный"},
        {"no orientation", {}, QLM::MF_ORIENTATION, "нормальный"},
        {"centre weighted", {{QLM::MF_METERING_MODE, "2"}}, QLM::MF_METERING_MODE, "Центрально-взвешенный"},
        {"unknown metering", {{QLM::MF_METERING_MODE, "255"}}, QLM::MF_METERING_MODE, "Неизвестен"},
        {"resolution", {{QLM::MF_XRESOLUTION, "72/1"}}, QLM::MF_XRESOLUTION, "72 dpi"},
        {"no date", {}, QLM::MF_DATE_TAKEN, "01-01-1601 00:00:00"},
        {"focal length", {{QLM::MF_FOCAL_LENGTH, "187/10"}}, QLM::MF_FOCAL_LENGTH, "18" + mm},
        {"aperture", {{QLM::MF_FNUMBER, "28/10"}}, QLM::MF_FNUMBER, "2.8"},
        {"sensor width", {{QLM::MF_CCD_WIDTH, "1/5000"}}, QLM::MF_CCD_WIDTH, "127.00" + mm},
        {"no sensor width", {{QLM::MF_CCD_WIDTH, "3"}}, QLM::MF_CCD_WIDTH, ""},
        {"sensor diagonal",
         {{QLM::MF_CCD_WIDTH, "1/5000"}, {QLM::MF_CCD_HEIGHT, "1/5000"}},
         QLM::MF_CCD_SIZE,
         "179.61" + mm},
        {"diagonal from the focal lengths",
         {{QLM::MF_FOCAL_LENGTH, "50/1"}, {QLM::MF_FOCAL_LENGTH_35MM, "100"}},
         QLM::MF_CCD_SIZE,
         "21.63" + mm},
        {"no diagonal", {{QLM::MF_FOCAL_LENGTH, "50/1"}}, QLM::MF_CCD_SIZE, ""},
        {"other fields unchanged", {{QLM::MF_MAKE, "Canon"}}, QLM::MF_MAKE, "Canon"},
    };
    quint64 nId = 100;
    for (const STextCase& oCase : lstCases)
    {
        // A new id for each case keeps the fields stored for one case from answering for the next.
        ImageItemContainer item = pictureWith(nId++, oCase.mapStored);
        EXPECT_EQ(item->metadataText(oCase.nKey), oCase.strShown) << oCase.pszName;
    }
}

TEST_F(ImageTextsTest, DatesAndSizesUseTheirFormats)
{
    // 2009-03-08 12:30:45 as a FILETIME number.
    ImageItemContainer item = pictureWith(
        200, {{QLM::MF_DATE_TAKEN, QStringLiteral("128809890450000000")}, {QLM::MF_FILE_SIZE, QStringLiteral("1536")}});
    // The number counts steps of 100 ns since 1601, and the text shows that clock time unchanged,
    // with no shift to the local time zone.
    EXPECT_EQ(item->metadataText(QLM::MF_DATE_TAKEN), QStringLiteral("08-03-2009 12:30:45"));
    // The expected text comes from the formatter itself, so this checks that the size goes through
    // g_sizeToString(), not how its result looks.
    EXPECT_EQ(item->metadataText(QLM::MF_FILE_SIZE), g_sizeToString(1536));
}

TEST_F(ImageTextsTest, ListsSortByDateNameOrSizeBothWays)
{
    QList<ImageItemContainer> lstImages = {
        pictureWith(301, {{QLM::MF_DATE_TAKEN, "30"}, {QLM::MF_FILE_SIZE, "5"}}, QStringLiteral("b.jpg")),
        pictureWith(302, {{QLM::MF_DATE_TAKEN, "10"}, {QLM::MF_FILE_SIZE, "700"}}, QStringLiteral("C.jpg")),
        pictureWith(303, {{QLM::MF_DATE_TAKEN, "20"}, {QLM::MF_FILE_SIZE, "60"}}, QStringLiteral("a.jpg")),
    };
    // Captures the list by reference, so each call reads the order the list has at that moment.
    const auto ids = [&lstImages]
    {
        QList<quint64> lstIds;
        for (const ImageItemContainer& item : lstImages)
            lstIds << item->id();
        return lstIds;
    };
    struct SSortCase
    {
        int nKind;
        int nOrder;
        QList<quint64> lstExpected;
    };
    // Order 1 sorts upwards; the other values used, 0, 2 and -1, all sort downwards. Names compare
    // without regard to case: a, b, C gives 303, 301, 302, while a comparison by character code
    // would put C first.
    const QList<SSortCase> lstCases = {
        {QLM::SORT_BY_DATE, 1, {302, 303, 301}}, {QLM::SORT_BY_DATE, 0, {301, 303, 302}},
        {QLM::SORT_BY_NAME, 1, {303, 301, 302}}, {QLM::SORT_BY_NAME, 2, {302, 301, 303}},
        {QLM::SORT_BY_SIZE, 1, {301, 303, 302}}, {QLM::SORT_BY_SIZE, -1, {302, 303, 301}},
    };
    for (const SSortCase& oCase : lstCases)
    {
        // Each case starts from the order the previous one left. The keys hold no duplicates, so
        // the result does not depend on that starting order.
        g_sortImages(lstImages, oCase.nKind, oCase.nOrder);
        EXPECT_EQ(ids(), oCase.lstExpected) << "kind " << oCase.nKind << " order " << oCase.nOrder;
    }
    const QList<quint64> lstBefore = ids();
    // A kind that is none of the three sorts leaves the list as it was.
    g_sortImages(lstImages, 3, 1);
    EXPECT_EQ(ids(), lstBefore);
}
} // namespace
