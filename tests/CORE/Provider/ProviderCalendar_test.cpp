// Calendar folders for the date navigator, their titles, and folder chains by id and by path.

#include "EditingFixture.h"
#include "tools/FileTime.h"

using namespace tz::test;

namespace
{
class ProviderCalendarTest : public CEditingTest
{
protected:
    // A picture filed into the calendar on that day.
    quint64 takenOn(const QDate& date)
    {
        const quint64 nImage = picture(QString(), QStringLiteral("taken_%1.jpg").arg(date.toString(Qt::ISODate)));
        const qint64 nTime = g_dateTimeToFileTime(QDateTime(date, QTime(12, 0), Qt::UTC));
        db().setMetadataW(nImage, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QString::number(nTime), quint64(nTime));
        db().makeCalendarEntry(nImage);
        return nImage;
    }
    static QStringList titles(const QList<FolderItemContainer>& lstItems)
    {
        QStringList lst;
        for (const FolderItemContainer& item : lstItems)
            lst << item.getIface()->displayName(false, false);
        return lst;
    }
};
} // namespace

TEST_F(ProviderCalendarTest, FoldersAndTitlesOfEveryZoomLevel)
{
    for (const int nYear : {2009, 2000, 2003, 2010})
        takenOn(QDate(nYear, 3, 8));
    CLoggingSwitch logging;
    CMessageCapture capture;

    // The years of a period come latest first, the order in which the date navigator announces them.
    const CCalendarDate decade(QDate(2000, 1, 1), QLM::CS_DECADE);
    EXPECT_EQ(titles(provider().caledarFoldersByDate(&decade)),
              (QStringList{QStringLiteral("2009"), QStringLiteral("2003"), QStringLiteral("2000")}));

    const CCalendarDate month(QDate(2009, 3, 1), QLM::CS_MONTH);
    const QList<FolderItemContainer> lstMonths = provider().caledarFoldersByDate(&month);
    ASSERT_EQ(lstMonths.size(), 1);
    EXPECT_EQ(titles(lstMonths), QStringList{QStringLiteral("Март 2009")});
    EXPECT_EQ(lstMonths[0]->parent()->name(false), QStringLiteral("2009"));

    const CCalendarDate day(QDate(2009, 3, 8), QLM::CS_DAY);
    const QList<FolderItemContainer> lstDays = provider().caledarFoldersByDate(&day);
    EXPECT_EQ(titles(lstDays), QStringList{QStringLiteral("8 марта 2009")});
    ASSERT_EQ(lstDays.size(), 1);
    EXPECT_EQ(lstDays[0]->parent().getIface(), lstMonths[0].getIface());

    // A period without pictures is no error.
    const CCalendarDate empty(QDate(2009, 4, 1), QLM::CS_MONTH);
    EXPECT_TRUE(provider().caledarFoldersByDate(&empty).isEmpty());
    EXPECT_FALSE(capture.contains(QStringLiteral("ASSERT")));

    // The navigator's parent: the month for a day, the year for a month, else the root.
    EXPECT_EQ(provider().parentForDate(&day).getIface(), lstMonths[0].getIface());
    EXPECT_EQ(provider().parentForDate(&month).getIface(), lstMonths[0]->parent().getIface());
    const FolderItemContainer root = provider().rootFolders(COvideraDB::FT_CALENDAR);
    for (const QLM::CALENDAR_STATE eState : {QLM::CS_CENTURY, QLM::CS_DECADE, QLM::CS_YEAR})
    {
        const CCalendarDate date(QDate(2009, 3, 8), eState);
        EXPECT_EQ(provider().parentForDate(&date).getIface(), root.getIface());
    }
    EXPECT_EQ(provider().parentForDate(&empty).getIface(), root.getIface());
}

TEST_F(ProviderCalendarTest, ChainsRunFromTheRootToTheFolderByIdAndByPath)
{
    const quint64 nFolder = folder(QStringLiteral("chain/inner"));
    provider().destroy(); // the root is not cached: it is made again
    const QList<FolderItemContainer> lstChain = provider().chainToFolder(nFolder);
    ASSERT_GE(lstChain.size(), 3);
    EXPECT_EQ(lstChain.first()->id(), quint64(COvideraDB::FT_DESKTOP));
    EXPECT_EQ(lstChain.last()->id(), nFolder);
    for (int i = 1; i < lstChain.size(); ++i)
    {
        EXPECT_EQ(lstChain[i]->parent().getIface(), lstChain[i - 1].getIface());
        EXPECT_EQ(lstChain[i]->type(), int(COvideraDB::FT_DESKTOP));
    }
    const QList<FolderItemContainer> lstByPath = provider().chainToFolderByPath(path(QStringLiteral("chain//inner/")));
    ASSERT_EQ(lstByPath.size(), lstChain.size());
    EXPECT_EQ(lstByPath.last().getIface(), lstChain.last().getIface());
    EXPECT_TRUE(provider().chainToFolderByPath(path(QStringLiteral("chain/unknown"))).isEmpty());
    EXPECT_TRUE(provider().chainToFolder(999999999).isEmpty());

    // Favourites hangs under the tag root.
    const QList<FolderItemContainer> lstFavourites = provider().chainToFolder(COvideraDB::FT_FAVORITES);
    ASSERT_EQ(lstFavourites.size(), 2);
    EXPECT_EQ(lstFavourites[0]->id(), quint64(COvideraDB::FT_KEYWORDS));
}
