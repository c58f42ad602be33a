// The hover panel of browser and export thumbnails: its background with the hole over the picture, its
// growth on the animation clock and its turns, the hover check that keeps it while the mouse or an edit is
// in it, and the edits it writes to the picture's catalogue data.

#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "CCmdManager.h"
#include "CImagePushButton.h"
#include "CThumbDescr.h"
#include "Cache/CCache.h"
#include "List/CImageThumbMetaViewer.h"
#include "List/CTumbTagsViewer.h"
#include "ListFixture.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

using namespace tz::test;

namespace
{
// The fake catalogue with tags: a picture's tags by name, made on first use.
class CTagCatalog : public CFakeProviderCatalog
{
public:
    // The pairs come in the order the tags were added. A picture without tags gives an empty list,
    // since value() returns a default and inserts nothing.
    QList<QPair<quint64, QString>> imageKeywords(quint64 nImageId) override
    {
        QList<QPair<quint64, QString>> lst;
        for (const QString& strName : m_mapTags.value(nImageId))
            lst << qMakePair(m_mapIds.value(strName), strName);
        return lst;
    }
    // New ids count up from 500 by the size of the map, and stay unique because names are only
    // ever added to it. With one name already preset, the next two created get 501 and 502. An
    // unknown name without bCreate gives 0.
    quint64 keywordID(const QString& strName, bool bCreate) override
    {
        if (!m_mapIds.contains(strName) && bCreate)
            m_mapIds.insert(strName, 500 + quint64(m_mapIds.count()));
        return m_mapIds.value(strName);
    }
    // The name is found by a reverse lookup of the id, so the id has to come from m_mapIds; an
    // unknown one would add an empty name. Adding the same tag twice stores it twice.
    void addToKeyword(quint64 nTagId, quint64 nImageId) override { m_mapTags[nImageId] << m_mapIds.key(nTagId); }
    // The folder id is looked up among the tag ids, so taking a picture out of a tag's folder
    // removes the tag, with any repeated copies of it.
    void removeFromFolder(quint64 nFolderId, quint64 nImageId) override
    {
        m_mapTags[nImageId].removeAll(m_mapIds.key(nFolderId));
    }

    // Open to the tests, so that a tag can be preset with an id of the test's choosing.
    QMap<QString, quint64> m_mapIds;
    QMap<quint64, QStringList> m_mapTags;
};

// Runs the panel against a tag catalogue and real JPEG files in a temporary folder. Tests either
// build a panel on the stack over a plain rectangle, or take the one a thumbnail creates when
// hovered in a shown view.
class MetaPanelTest : public CListTest
{
protected:
    void SetUp() override
    {
        CListTest::SetUp();
        ASSERT_TRUE(m_oDir.isValid());
        auto pCatalog = std::make_unique<CTagCatalog>();
        // Taken before the move below, which leaves pCatalog empty. The provider owns the
        // catalogue from then on and this pointer only looks at it.
        m_pTags = pCatalog.get();
        CContentProvider::getInstance().setCatalog(std::move(pCatalog));
        // The setup inherited from the base fixture must point to the same catalogue as the
        // provider, or the two would refer to different data.
        m_oSetup.pCatalog = m_pTags;
        // The old value is kept because the settings outlive the test; TearDown writes it back.
        m_bOldPanels = settings().value(CSettings::SETTING_THUMB_FLAG_65, QString()).toBool();
        settings().setValue(CSettings::SETTING_THUMB_FLAG_65, QString(), true);
        // Read from the settings instead of written as a number, so that the pixel positions
        // computed from it follow the configured margin.
        m_nMargin = settings().value(CSettings::SETTING_METRIC_67, QString()).toInt();
    }
    void TearDown() override
    {
        // The view goes before the scene it shows; the scene then deletes the thumbnails added to
        // it.
        m_pView.reset();
        m_pPlain.reset();
        // The handler set by the edits test captures that test's local list by reference, so it
        // must not stay registered after the test.
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_TOGGLE_FAVOURITE, {});
        settings().setValue(CSettings::SETTING_THUMB_FLAG_65, QString(), m_bOldPanels);
        // Several tests use the same ids, 101 for one, with files in different temporary folders.
        // Removing them keeps a cached picture from reaching the next test.
        for (quint64 nId : std::as_const(m_lstPhotos))
            CCache::getInstance().remove(qint64(nId));
        CListTest::TearDown();
    }

    // Writes a 400 x 300 JPEG, enters it in the catalogue with its size and description, and
    // returns the provider's item for it. The id must be new within the test, as it also names the
    // file.
    ImageItemContainer photo(quint64 nId)
    {
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId);
        // EXPECT and not ASSERT here and below: the ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(writePicture(cameraLikeImage(QSize(400, 300)), strPath, FIF_JPEG, 90));
        catalog().addImage(nId, QStringLiteral("IMG_%1.JPG").arg(nId), strPath, 1);
        catalog().setSortValue(nId, QLM::MF_WIDTH, 400);
        catalog().setSortValue(nId, QLM::MF_HEIGHT, 300);
        catalog().setImageMetadata(nId, QLM::MF_DESCRIPTION, QStringLiteral("Вечер у моря"));
        ImageItemContainer item = CContentProvider::getInstance().imageItem(nId);
        m_lstPhotos << nId;
        // Asking for the picture here makes an unreadable file fail at its source and not later in
        // a check of the panel.
        EXPECT_FALSE(item->image(QSize(400, 300), false).isEmpty());
        return item;
    }

    // Thumbnails of browser pictures in a shown view, their cells at the given places, painted once.
    QList<CImageViewer*> shownThumbnails(const QList<QPointF>& lstAt)
    {
        // The scene has the size of the view, which has no frame or scroll bars and is aligned to
        // the top left, so scene and viewport coordinates agree.
        m_pPlain = std::make_unique<QGraphicsScene>(0, 0, 800, 600);
        m_pView = std::make_unique<QGraphicsView>(m_pPlain.get());
        m_pView->setFrameShape(QFrame::NoFrame);
        m_pView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pView->setFixedSize(800, 600);
        m_pView->move(0, 0);
        m_pView->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pView.get()));
        QList<CImageViewer*> lst;
        // Raised before use, so the first thumbnail's picture is 101 and its name IMG_101.JPG.
        quint64 nId = 100;
        for (const QPointF& pt : lstAt)
        {
            auto* pViewer = new CImageViewer(photo(++nId), nullptr, QLM::THUMB_BROWSER);
            // The scene owns the thumbnail from here; callers must not delete the pointers they
            // get.
            m_pPlain->addItem(pViewer);
            pViewer->setCellRect(QRectF(pt, QSizeF(150, 150 + CImageViewer::calcMetaHeight(false))), 1);
            lst << pViewer;
        }
        // repaint() paints at once, whereas update() would only schedule it.
        m_pView->viewport()->repaint();
        return lst;
    }
    // Moves the real cursor, which the panel's hover check goes by. It needs the view from
    // shownThumbnails() and sends no hover event itself; that is what hover() is for.
    void cursorAt(const QPointF& ptScene)
    {
        QCursor::setPos(m_pView->viewport()->mapToGlobal(m_pView->mapFromScene(ptScene)));
    }
    // Hands the item an enter event directly, wherever the cursor is. Tests therefore place the
    // cursor over the thumbnail first, or the next hover check could put the panel away again.
    void hover(CImageViewer* pViewer)
    {
        QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
        enter.setPos(QPointF(50, 50));
        m_pPlain->sendEvent(pViewer, &enter);
    }
    // Each tick moves a panel's progress by 0.2, so five take it from hidden to fully shown.
    static void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tickAnimationClock();
    }
    // toPoint() rounds to the nearest pixel: the hole's left edge at 10.5 and middle at 50 are
    // read at pixel (11, 50).
    static QColor colourAt(const QPixmap& pixmap, const QPointF& pt) { return pixmap.toImage().pixelColor(pt.toPoint()); }

    CTagCatalog* m_pTags = nullptr;
    QTemporaryDir m_oDir;
    std::unique_ptr<QGraphicsScene> m_pPlain;
    // Ids handed out by photo(), for TearDown to drop from the cache.
    QList<quint64> m_lstPhotos;
    bool m_bOldPanels = false;
    int m_nMargin = 0;
};

TEST_F(MetaPanelTest, TheBackgroundHasAHoleAndIsCachedByEverythingThatShapesIt)
{
    // A background left in the application-wide cache by an earlier test would otherwise be
    // returned without being drawn.
    QPixmapCache::clear();
    const QRectF rcHole(10.5, 10, 100, 80);
    // The key holds the panel size, the hole's x, y, width and height, and the selected flag as 1
    // or 0. Fractions keep six significant digits, so a third becomes 0.333333 and 1e7 becomes
    // 1e+07.
    EXPECT_EQ(CImageThumbMetaViewer::metaBGKey(QSize(200, 300), rcHole, true),
              QStringLiteral("getMetaBG2_200_300_10.5_10_100_80_1"));
    EXPECT_EQ(CImageThumbMetaViewer::metaBGKey(QSize(200, 300), QRectF(1.0 / 3, 0, 1e7, 2), false),
              QStringLiteral("getMetaBG2_200_300_0.333333_0_1e+07_2_0"));

    const QPixmap first = CImageThumbMetaViewer::getMetaBG2(QSize(200, 300), rcHole, true);
    const QPixmap again = CImageThumbMetaViewer::getMetaBG2(QSize(200, 300), rcHole, true);
    // Equal cache keys mean shared pixmap data; a background drawn a second time would have a key
    // of its own.
    EXPECT_EQ(first.cacheKey(), again.cacheKey());
    const QPixmap plain = CImageThumbMetaViewer::getMetaBG2(QSize(200, 300), rcHole, false);
    EXPECT_NE(plain.cacheKey(), first.cacheKey());

    for (const QPixmap& pixmap : {first, plain})
    {
        EXPECT_EQ(colourAt(pixmap, rcHole.center()).alpha(), 0);
        EXPECT_EQ(colourAt(pixmap, QPointF(3, 150)), QColor(49, 185, 255));
        EXPECT_EQ(colourAt(pixmap, QPointF(100, 200)), QColor(228, 235, 245));
        // Outside the rounded corner.
        EXPECT_EQ(colourAt(pixmap, QPointF(0, 0)).alpha(), 0);
    }
    // Only a selected thumbnail's panel frames its picture.
    EXPECT_EQ(colourAt(first, QPointF(rcHole.left(), rcHole.center().y())), QColor(187, 223, 247));
    EXPECT_NE(colourAt(plain, QPointF(rcHole.left(), rcHole.center().y())), QColor(187, 223, 247));
}

TEST_F(MetaPanelTest, WhileItGrowsTheHoleStaysOverThePicture)
{
    // A plain rectangle takes the thumbnail's place. The panel writes to dScale and raises the
    // item, so both are declared before it and outlive it.
    QGraphicsRectItem thumb;
    double dScale = 1.0;
    CImageThumbMetaViewer panel(QLM::THUMB_BROWSER, photo(7), &dScale, &thumb);
    const QRectF rcPicture(0, 0, 120, 90);
    // Has to come before appear(), which does nothing without a picture rectangle.
    panel.placeAt(QPointF(0, 0), rcPicture);
    panel.appear();
    ticks(2);
    // Asserted because the geometry below is worked out for exactly this progress.
    ASSERT_DOUBLE_EQ(panel.progress(), 0.4);
    const QRectF R = panel.boundingRect();
    QImage image(R.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        panel.paint(&painter, nullptr, nullptr);
    }
    // The picture's place in the panel: the margin in from its corner.
    const QPointF ptPicture(m_nMargin + 60, m_nMargin + 45);
    EXPECT_EQ(image.pixelColor(ptPicture.toPoint()).alpha(), 0);
    // Below the picture the panel has grown part of the way: background there, nothing at its full bottom.
    const double dDrawnBottom = m_nMargin * 0.6 + 90 + (R.height() - 90) * 0.4;
    // Halfway between the picture's bottom and the drawn bottom, so a point the panel has already
    // reached.
    EXPECT_GT(image.pixelColor(QPoint(m_nMargin + 60, int((m_nMargin + 90 + dDrawnBottom) / 2))).alpha(), 0);
    EXPECT_EQ(image.pixelColor(QPoint(m_nMargin + 60, int(R.height()) - 2)).alpha(), 0);
}

TEST_F(MetaPanelTest, AppearsInFiveTicksTurnsBackWhereItIsAndDisappearsOnce)
{
    QGraphicsRectItem thumb;
    thumb.setZValue(1.0);
    double dScale = 1.0;
    CImageThumbMetaViewer panel(QLM::THUMB_BROWSER, photo(8), &dScale, &thumb);
    QSignalSpy gone(&panel, SIGNAL(signal_MetaDisapeared()));
    panel.placeAt(QPointF(0, 0), QRectF(0, 0, 120, 90));

    // The rows run in order on one panel, each starting from the progress the last one left: 0.4,
    // 0.6, 1.0, 0.6, 0.8, 0.
    struct SStep
    {
        const char* pszWhat;
        std::function<void()> fnAct;
        int nTicks;
        double dProgress;
        // Follows the direction and not the progress: a panel on its way out counts as not shown
        // even at 0.6.
        bool bShown;
    };
    const QList<SStep> lstSteps = {
        {"appearing", [&] { panel.appear(); }, 2, 0.4, true},
        // Asked again and again: still one step a tick.
        {"asked again", [&] { panel.disappear(false); panel.appear(); panel.appear(); }, 1, 0.6, true},
        {"shown", [] {}, 2, 1.0, true},
        {"disappearing", [&] { panel.disappear(false); }, 2, 0.6, false},
        {"turned back", [&] { panel.appear(); }, 1, 0.8, true},
        {"gone", [&] { panel.disappear(false); }, 5, 0.0, false},
    };
    for (const SStep& step : lstSteps)
    {
        step.fnAct();
        ticks(step.nTicks);
        // Compared with a tolerance, since repeated steps of 0.2 do not add up exactly in floating
        // point.
        EXPECT_NEAR(panel.progress(), step.dProgress, 1e-9) << step.pszWhat;
        EXPECT_NEAR(dScale, 1 - step.dProgress, 1e-9) << step.pszWhat;
        EXPECT_EQ(panel.isShown(), step.bShown) << step.pszWhat;
        if (step.bShown)
        {
            // A shown panel lifts its thumbnail by 100, here from 1 to 101.
            EXPECT_EQ(thumb.zValue(), 101.0) << step.pszWhat;
        }
    }
    // The fade that was turned back at 0.6 sent no signal; only the one that reached 0 did. Four
    // ticks suffice from 0.8, and the fifth must not send another.
    EXPECT_EQ(gone.count(), 1);
    EXPECT_FALSE(panel.isAnimating());
    ticks(3);
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(dScale, 1.0);
}

TEST_F(MetaPanelTest, TheHoverCheckKeepsThePanelWhileTheMouseOrAnEditIsInIt)
{
    const QList<CImageViewer*> lstThumbs = shownThumbnails({QPointF(20, 20), QPointF(400, 20)});
    CImageViewer* pViewer = lstThumbs.first();
    cursorAt(QPointF(90, 90));
    hover(pViewer);
    CImageThumbMetaViewer* pPanel = pViewer->metaViewer();
    ASSERT_NE(pPanel, nullptr);
    ticks(5);
    ASSERT_TRUE(pPanel->isShown());

    // Onto the name field: still up after several checks.
    cursorAt(pPanel->nameField()->sceneBoundingRect().center());
    // Real time has to pass with the event loop running, because the hover check does not depend
    // on the ticks.
    QTest::qWait(350);
    EXPECT_TRUE(pPanel->isShown());
    EXPECT_EQ(pViewer->zValue(), 101.0);

    // Away: gone after the next check and the animation.
    cursorAt(QPointF(700, 550));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pPanel->isShown(); }, 2000));
    // isShown() turns false when the fade begins; the thumbnail's old Z value returns once the
    // fade has finished.
    ticks(5);
    EXPECT_EQ(pViewer->zValue(), 1.0);

    // Being edited it stays, above its neighbours, wherever the mouse is.
    cursorAt(QPointF(90, 90));
    hover(pViewer);
    EXPECT_EQ(pViewer->metaViewer(), pPanel);
    ticks(5);
    // The window and the scene need the focus first, or the field would not really receive it and
    // would not count as being edited.
    m_pView->activateWindow();
    m_pPlain->setFocus();
    pPanel->nameField()->setFocus();
    ASSERT_TRUE(pPanel->isChildEditing());
    cursorAt(QPointF(700, 550));
    QTest::qWait(350);
    EXPECT_TRUE(pPanel->isShown());
    // One above a merely hovered thumbnail, which is at 101.
    EXPECT_EQ(pViewer->zValue(), 102.0);
    // The cursor is already away, so the end of the edit is all that kept the panel from closing.
    pPanel->nameField()->clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pPanel->isShown(); }, 2000));

    // Put away on purpose (the context menu): the pending check does not bring it back.
    cursorAt(QPointF(90, 90));
    hover(pViewer);
    ticks(5);
    // The mouse has come to rest.
    QTest::qWait(50);
    ASSERT_TRUE(pPanel->isShown());
    // The cursor still rests on the thumbnail, so a check that was left running would have reason
    // to show the panel again.
    pPanel->disappear(true);
    QTest::qWait(250);
    ticks(5);
    EXPECT_FALSE(pPanel->isShown());
    EXPECT_EQ(pPanel->progress(), 0.0);
}

TEST_F(MetaPanelTest, OfTwoOverlappingPanelsTheOneOverItsThumbnailStays)
{
    // Two thumbnails side by side: their panels overlap over the second one's left edge.
    const QList<CImageViewer*> lstThumbs = shownThumbnails({QPointF(20, 20), QPointF(175, 20)});
    for (CImageViewer* pViewer : lstThumbs)
    {
        cursorAt(pViewer->sceneBoundingRect().center());
        hover(pViewer);
    }
    ticks(5);
    CImageThumbMetaViewer* pFirst = lstThumbs[0]->metaViewer();
    CImageThumbMetaViewer* pSecond = lstThumbs[1]->metaViewer();
    ASSERT_TRUE(pFirst && pSecond);
    // Both are asked again, whatever moving the cursor from one thumbnail to the other has done to
    // them, so that the checks start with two shown panels.
    pFirst->appear();
    pSecond->appear();
    ticks(5);
    // A point in both panels and inside the second thumbnail only.
    const QPointF pt(lstThumbs[0]->sceneBoundingRect().right() + 1, 60);
    // These four conditions make the case: if the layout changes so that the point no longer lies
    // in both panels, the test stops here instead of passing for nothing.
    ASSERT_FALSE(lstThumbs[0]->sceneBoundingRect().contains(pt));
    ASSERT_TRUE(lstThumbs[1]->sceneBoundingRect().contains(pt));
    ASSERT_TRUE(pFirst->sceneBoundingRect().contains(pt));
    ASSERT_TRUE(pSecond->sceneBoundingRect().contains(pt));
    cursorAt(pt);
    // Called directly, so the outcome does not hang on which panel's own check would come first.
    pFirst->slot_CheckAppearence();
    pSecond->slot_CheckAppearence();
    EXPECT_FALSE(pFirst->isShown());
    EXPECT_TRUE(pSecond->isShown());
}

TEST_F(MetaPanelTest, EditsGoToTheCatalogueOnlyWhenTheyChangeSomething)
{
    QGraphicsRectItem thumb;
    double dScale = 1.0;
    ImageItemContainer picture = photo(9);
    CImageThumbMetaViewer panel(QLM::THUMB_BROWSER, picture, &dScale, &thumb);
    panel.placeAt(QPointF(0, 0), QRectF(0, 0, 150, 110));

    // The description: spacing alone writes nothing; a real change writes metadata 17 once.
    const qsizetype nWrites = catalog().metadataWrites().count();
    // With runs of spaces and the line break taken as one space and the end trimmed, this equals
    // the stored text.
    panel.descriptionField()->setText(QStringLiteral("Вечер   у\nморя "));
    panel.slot_DescrChanged();
    EXPECT_EQ(catalog().metadataWrites().count(), nWrites);
    panel.descriptionField()->setText(QStringLiteral("Утро в горах"));
    panel.slot_DescrChanged();
    ASSERT_EQ(catalog().metadataWrites().count(), nWrites + 1);
    // A recorded write reads as picture id, colon, field number, equals sign and value.
    EXPECT_TRUE(catalog().metadataWrites().last().startsWith(QStringLiteral("9:17=Утро в горах")));

    // The favourite mark: a new state runs the command once for that picture; the stored state none.
    QList<std::pair<bool, QList<quint64>>> lstRuns;
    CCmdManager::getInstance().setCommandHandler(QLM::CMD_TOGGLE_FAVOURITE,
                                                 [&](bool bChecked, void* pData)
                                                 {
                                                     QList<quint64> lstIds;
                                                     for (const ImageItemContainer& p :
                                                          *static_cast<QList<ImageItemContainer>*>(pData))
                                                         lstIds << p->id();
                                                     lstRuns.append({bChecked, lstIds});
                                                     return 0;
                                                 });
    struct SCase
    {
        int nState;
        bool bRuns;
    };
    // The handler only records and changes no stored mark, so 1 and 2 are both compared with the
    // stored 0 and both run the command, each with the checked flag true.
    for (const SCase& c : {SCase{0, false}, SCase{1, true}, SCase{2, true}})
    {
        lstRuns.clear();
        panel.slot_RatingChanged(c.nState);
        // Asserted, since first() below must not be called on an empty list.
        ASSERT_EQ(lstRuns.count(), c.bRuns ? 1 : 0) << c.nState;
        if (c.bRuns)
        {
            EXPECT_EQ(lstRuns.first().first, c.nState != 0);
            EXPECT_EQ(lstRuns.first().second, QList<quint64>{9});
        }
    }

    // The tags replace the stored ones; the chips then show what is stored.
    m_pTags->m_mapIds.insert(QStringLiteral("горы"), 400);
    // Written straight into the catalogue, so the panel has an old tag to remove as well as two
    // new ones to create.
    m_pTags->m_mapTags[9] = {QStringLiteral("горы")};
    panel.tagChips()->setTags({QStringLiteral("море"), QStringLiteral("закат")});
    panel.slot_TagsChanged();
    QStringList lstStored = m_pTags->m_mapTags.value(9);
    // Sorted on both sides, so the order in which the tags are written does not matter.
    lstStored.sort();
    EXPECT_EQ(lstStored, (QStringList{QStringLiteral("закат"), QStringLiteral("море")}));
    QStringList lstShown = panel.tagChips()->tags();
    lstShown.sort();
    EXPECT_EQ(lstShown, lstStored);
}

TEST_F(MetaPanelTest, BadInputLeavesThePanelAlone)
{
    // No picture rectangle: appearing does nothing and nothing is drawn.
    QGraphicsRectItem thumb;
    double dScale = 1.0;
    CImageThumbMetaViewer panel(QLM::THUMB_BROWSER, photo(11), &dScale, &thumb);
    // placeAt() has not been called, so there is no picture to grow from.
    panel.appear();
    EXPECT_FALSE(panel.isShown());
    QImage image(QSize(100, 100), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        panel.paint(&painter, nullptr, nullptr);
    }
    // Every ninth pixel each way, 0 to 99, gives 144 samples; on the transparent image any paint
    // under one shows as alpha.
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 100; x += 9)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);

    // No picture: the elements exist all the same.
    CImageThumbMetaViewer empty(QLM::THUMB_EXPORT, ImageItemContainer(), &dScale, &thumb);
    EXPECT_NE(empty.nameField(), nullptr);
    EXPECT_NE(empty.tagChips(), nullptr);
    EXPECT_TRUE(empty.nameField()->text().isEmpty());
}

TEST_F(MetaPanelTest, HoveringAgainShowsTheSamePanelWithTheStoredTexts)
{
    const QList<CImageViewer*> lstThumbs = shownThumbnails({QPointF(20, 20)});
    CImageViewer* pViewer = lstThumbs.first();
    cursorAt(QPointF(90, 90));
    hover(pViewer);
    CImageThumbMetaViewer* pPanel = pViewer->metaViewer();
    ASSERT_NE(pPanel, nullptr);
    ticks(5);
    ASSERT_TRUE(pPanel->isShown());
    EXPECT_EQ(pPanel->descriptionField()->text(), QStringLiteral("Вечер у моря"));

    // Typing left in the field without a commit, then the panel put away.
    pPanel->descriptionField()->setText(QStringLiteral("черновик"));
    // setText() alone leaves a draft in the field; neither text is handed to the catalogue.
    pPanel->nameField()->setText(QStringLiteral("другое имя"));
    pPanel->disappear(true);
    ticks(5);
    ASSERT_FALSE(pPanel->isShown());

    hover(pViewer);
    EXPECT_EQ(pViewer->metaViewer(), pPanel);
    ticks(5);
    EXPECT_TRUE(pPanel->isShown());
    // Appearing again fills the fields from the picture's data, so the drafts are gone.
    EXPECT_EQ(pPanel->descriptionField()->text(), QStringLiteral("Вечер у моря"));
    EXPECT_EQ(pPanel->nameField()->text(), QStringLiteral("IMG_101.JPG"));
}
} // namespace
