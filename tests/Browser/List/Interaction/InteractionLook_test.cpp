// The look of the list's interaction over photos: a rubber band in the middle of a drag, the panel over a
// list emptied by the filters with its button, and the picture and folder menus. Saved as pictures when
// TZ_GRAB_DIR is set; TZ_PHOTO_DIR may name a folder of JPEG photos to show instead of the made ones.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "Cache/CCache.h"
#include "InteractionFixture.h"
#include "support/PictureFixtures.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
class InteractionLookTest : public CInteractionTest
{
protected:
    void SetUp() override
    {
        CInteractionTest::SetUp();
        ASSERT_TRUE(m_oDir.isValid());
        m_bOldNames = settings().value(CSettings::SETTING_THUMB_SHOW_NAMES, QString()).toBool();
        settings().setValue(CSettings::SETTING_THUMB_SHOW_NAMES, QString(), true);
    }
    void TearDown() override
    {
        CInteractionTest::TearDown();
        settings().setValue(CSettings::SETTING_THUMB_SHOW_NAMES, QString(), m_bOldNames);
        for (quint64 nId : std::as_const(m_lstIds))
            CCache::getInstance().remove(qint64(nId));
    }
    // Photo files in the catalogue, dated over two days: the given folder's JPEGs, else made ones.
    QList<quint64> photos(int nCount)
    {
        QStringList lstFiles;
        const QString strPhotos = qEnvironmentVariable("TZ_PHOTO_DIR");
        if (!strPhotos.isEmpty())
            for (const QFileInfo& info :
                 QDir(strPhotos).entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Name))
                lstFiles << info.absoluteFilePath();
        const QDateTime first(QDate(2026, 7, 14), QTime(9, 12));
        QList<quint64> lst;
        for (int i = 0; i < nCount; ++i)
        {
            const quint64 nId = 700 + i;
            QString strPath;
            QSize size;
            if (!lstFiles.isEmpty())
            {
                strPath = lstFiles[i % lstFiles.count()];
                size = QImage(strPath).size();
            }
            else
            {
                size = i % 3 == 0 ? QSize(480, 640) : QSize(640, 480);
                strPath = m_oDir.path() + QStringLiteral("/IMG_%1.JPG").arg(5000 + i);
                EXPECT_TRUE(writePicture(cameraLikeImage(size), strPath, FIF_JPEG, 90));
            }
            picture(nId, QStringLiteral("IMG_%1.JPG").arg(5000 + i), 150000 + i * 7000,
                    first.addSecs(qint64(i) * 3 * 3600), strPath, size);
            m_lstIds << nId;
            lst << nId;
        }
        return lst;
    }
    // Lets the thumbnails receive their pictures.
    void settle()
    {
        for (int i = 0; i < 30; ++i)
        {
            QTest::qWait(50);
            m_pListView->viewport()->repaint();
        }
    }

    QTemporaryDir m_oDir;
    QList<quint64> m_lstIds;
    bool m_bOldNames = false;
};

TEST_F(InteractionLookTest, ABandMidDragAndBothMenus)
{
    makeView(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, 900, 640);
    listFolders({folder(COvideraDB::FT_DESKTOP, 501)}, photos(14));
    settle();
    const int nCols = columns();
    ASSERT_GE(nCols, 2);

    // Up and to the left from the second row's meta lines.
    const QPoint ptFrom = metaPoint(thumb(nCols + 1)) + QPoint(30, 0);
    press(ptFrom);
    drag(picturePoint(thumb(0)) + QPoint(-20, 10));
    EXPECT_EQ(selected(), (QList<int>{0, 1, nCols, nCols + 1}));
    grabWidget(m_pListView.get(), QStringLiteral("list_band_mid_drag"));
    release(picturePoint(thumb(0)));

    // The picture menu over the selection, and the folder menu over empty space.
    m_pListView->fnChoose = [&](QMenu* pMenu)
    {
        pMenu->popup(m_pListView->mapToGlobal(QPoint(40, 40)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pMenu));
        grabWidget(pMenu, m_pListView->lstMenus.count() == 1 ? QStringLiteral("list_picture_menu")
                                                             : QStringLiteral("list_folder_menu"));
        pMenu->close();
        return nullptr;
    };
    contextMenu(picturePoint(thumb(1)));
    contextMenu(metaPoint(thumb(0)));
    ASSERT_EQ(m_pListView->lstMenus.count(), 2);
    EXPECT_EQ(m_pListView->lstMenus[1].lstTexts.last(), QStringLiteral("Удалить папку"));
}

TEST_F(InteractionLookTest, ThePanelOverAListTheFiltersEmptied)
{
    photos(3);
    catalog().setImageCount(501, 3);
    makeView(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, 900, 640);
    m_pListView->setFilter(2);
    m_pListView->setFilterOnlyFavour(true);
    listFolders({folder(COvideraDB::FT_DESKTOP, 501)}, {});
    QTest::qWait(150);
    m_pListView->viewport()->repaint();
    ASSERT_TRUE(m_pListView->emptyListPanel()->isVisible());
    EXPECT_TRUE(m_pListView->emptyListButtons()->isVisible());
    grabWidget(m_pListView.get(), QStringLiteral("list_empty_filtered"));

    makeView(QLM::FRAME_BROWSER, QLM::THUMB_BROWSER, 900, 640);
    listFolders({folder(COvideraDB::FT_EVENTS, 601)}, {});
    QTest::qWait(150);
    m_pListView->viewport()->repaint();
    ASSERT_TRUE(m_pListView->emptyListPanel()->isVisible());
    EXPECT_FALSE(m_pListView->emptyListButtons()->isVisible());
    grabWidget(m_pListView.get(), QStringLiteral("list_empty_album"));
}
} // namespace
