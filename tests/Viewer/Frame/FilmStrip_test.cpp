// The film strip: loading and reloading lists, the eased scroll to the current picture, the layout, the
// wheel and keys, the disabled middle thumbnail and clicks, the thumbnail pictures and their cache, the
// hover growth and the catcher, the decoration frames, the painting of marker, ends and fade, bad input.

#include <QGraphicsSceneMouseEvent>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "Frame/CFilmStrip.h"
#include "PointerState.h"
#include "ViewerFixture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using FILMSTRIP::CFrame;
using FILMSTRIP::CItem;

namespace
{
// Builds one visible strip per test and drives it with a hand-moved clock and an injected pointer
// position, so scrolling and hover growth go forward only when a test ticks. With the default 240
// x 48 size, slot i lies centred at x = 120 + 35 * i in the scene, and most expected numbers
// follow from that. Pictures come from the fake catalogue, with or without a real file behind
// them. The tests load a list, then set the current index or send input, tick, and read back
// positions, signals, cache entries or painted pixels.
class FilmStripTest : public CViewerTest
{
protected:
    void SetUp() override
    {
        CViewerTest::SetUp();
        m_pClock = std::make_unique<CManualTickClock>();
    }
    // The strip goes first, while the clock and the pointer source are still in place. The source
    // is then cleared because tests install lambdas that capture their own locals by reference,
    // and it must not outlive the test that set it.
    void TearDown() override
    {
        m_pStrip.reset();
        g_setPointerStateSource({});
        m_pClock.reset();
        CViewerTest::TearDown();
    }
    // Frame and scroll bars are switched off so that the viewport is as large as the widget and
    // its centre is exactly (120, 24). The fixture owns the strip; a second call destroys the
    // first one, so earlier pointers must not be kept.
    CFrame* strip(const QSize& size = QSize(240, 48))
    {
        m_pStrip = std::make_unique<CFrame>();
        m_pStrip->setFrameShape(QFrame::NoFrame);
        m_pStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pStrip->setFixedSize(size);
        m_pStrip->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pStrip.get()));
        return m_pStrip.get();
    }
    // Ids run from nFirst to nFirst + n - 1, so a test that needs pictures unlike its earlier ones
    // passes another nFirst. Without bFiles only a catalogue entry is made and no file is written,
    // which is enough for layout and scrolling; bFiles goes through photo() instead.
    QList<ImageItemContainer> pictures(int n, quint64 nFirst = 2000, bool bFiles = false)
    {
        QList<ImageItemContainer> lst;
        for (int i = 0; i < n; ++i)
        {
            if (bFiles)
                lst << photo(nFirst + i, QSize(80, 60), QSize(), false);
            else
            {
                catalog().addImage(nFirst + i, QStringLiteral("s%1.jpg").arg(nFirst + i),
                                   m_oDir.path() + QStringLiteral("/none%1.jpg").arg(nFirst + i), 1);
                lst << CContentProvider::getInstance().imageItem(nFirst + i);
            }
        }
        return lst;
    }
    // The x of the visible area's centre in the scene.
    static double centre(CFrame* p) { return p->mapToScene(p->viewport()->rect()).boundingRect().center().x(); }
    // One call is one step of the eased scroll, which lets a test measure the scroll tick by tick.
    void tick() { advanceAndTick(*m_pClock, 30); }

    std::unique_ptr<CManualTickClock> m_pClock;
    std::unique_ptr<CFrame> m_pStrip;
};

TEST_F(FilmStripTest, LoadJumpsThenScrollsEasedToTheCurrent)
{
    CFrame* p = strip();
    // Loading with an index jumps straight there, in contrast to slot_setCurrentImage() below,
    // which starts the eased scroll.
    ASSERT_TRUE(p->loadImages(pictures(10), 3));
    EXPECT_EQ(p->current(), 3);
    // The scene and the slots.
    EXPECT_EQ(p->sceneRect(), QRectF(0, 0, 240 + 10 * 35 - 5, 48));
    // The position is the middle of a slot, hence y = 24 in a strip 48 high. Slot 3, for example,
    // sits at 120 + 105 = 225.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p->items().at(i)->pos(), QPointF(120 + 35 * i, 24)) << i;
    // In one jump, no animation: the first tick finds it centred and stops.
    EXPECT_DOUBLE_EQ(centre(p), 120 + 35 * 3);
    tick();
    EXPECT_FALSE(p->isScrolling());

    EXPECT_TRUE(p->slot_setCurrentImage(4));
    EXPECT_FALSE(p->slot_setCurrentImage(4)) << "the same index again";
    QList<int> lstSteps;
    double dLast = centre(p);
    // The bound of 100 ticks keeps a scroll that never settles from hanging the test; the
    // isScrolling() check after the loop then reports it.
    for (int i = 0; i < 100 && p->isScrolling(); ++i)
    {
        tick();
        lstSteps << qRound(centre(p) - dLast);
        dLast = centre(p);
    }
    EXPECT_FALSE(p->isScrolling());
    EXPECT_DOUBLE_EQ(centre(p), 120 + 35 * 4);
    ASSERT_GT(lstSteps.size(), 3);
    // A fifth of the remaining distance, at least a pixel.
    EXPECT_EQ(lstSteps.at(0), 7);
    // After the first step of 7, 28 of the 35 pixels are left; a fifth of that is 5.6, which
    // rounds to 6.
    EXPECT_EQ(lstSteps.at(1), qRound(28 / 5.0));
    // No step may go backwards, so the strip never overshoots and returns. Zero is allowed, since
    // a tick may do no more than notice that the target is reached.
    for (int n : lstSteps)
        EXPECT_GE(n, 0);
    int nSum = 0;
    for (int n : lstSteps)
        nSum += n;
    // The steps must add up to exactly one slot pitch, so rounding in the single steps may not
    // leave the strip a pixel off.
    EXPECT_EQ(nSum, 35);
    // The middle one is magnified and disabled, its neighbours not.
    EXPECT_DOUBLE_EQ(p->items().at(4)->zoom(), 1.0);
    EXPECT_FALSE(p->items().at(4)->isEnabled());
    EXPECT_TRUE(p->items().at(3)->isEnabled());
    EXPECT_DOUBLE_EQ(p->items().at(3)->zoom(), 0.0);
    // Items with a higher z value are drawn on top, so the magnified picture covers its neighbours
    // where they touch.
    EXPECT_DOUBLE_EQ(p->items().at(4)->zValue(), 10.0);
}

TEST_F(FilmStripTest, CurrentIndexIsBoundedAndReloadsKeepSharedThumbnails)
{
    CFrame* p = strip();
    const QList<ImageItemContainer> lst = pictures(10);
    // An index outside the list is clamped to the nearest valid one: with ten pictures 99 becomes
    // 9 and -5 becomes 0. An empty list has no valid index, so it gives -1 whatever was asked for.
    p->loadImages(lst, 99);
    EXPECT_EQ(p->current(), 9);
    p->loadImages(lst, -5);
    EXPECT_EQ(p->current(), 0);
    p->loadImages({}, 3);
    EXPECT_EQ(p->current(), -1);

    // Shared pictures keep their thumbnails and cached pictures; only the new ones are made.
    p->loadImages(lst, 0);
    // Kept only to compare identity. The first five belong to pictures the next load drops, so
    // nothing here may be dereferenced after it; the loop below compares just the five that are
    // shared.
    const QList<CItem*> before = p->items();
    // The entry is put in by hand because these pictures have no file to make a thumbnail from.
    // Finding it after the reload therefore shows that the reload kept it.
    p->_setCachedPixmap(lst.at(5)->id(), QPixmap(40, 40));
    // Ids 2005 to 2009 stay and 3000 to 3002 are new, eight in all. What was thumbnail 5 becomes
    // thumbnail 0, so a kept thumbnail must also take over its new index.
    QList<ImageItemContainer> second = lst.mid(5);
    second << pictures(3, 3000);
    p->loadImages(second, 0);
    ASSERT_EQ(p->items().size(), 8);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p->items().at(i), before.at(5 + i)) << i;
    EXPECT_EQ(p->items().at(0)->index(), 0);
    EXPECT_FALSE(p->_cachedPixmap(lst.at(5)->id()).isNull());
    EXPECT_EQ(p->scene()->items().size(), 8) << "the dropped ones left the scene";
    // A dropped picture's update no longer reaches the strip.
    p->_setCachedPixmap(lst.at(0)->id(), QPixmap(40, 40));
    ImageItemContainer dropped = lst.at(0);
    emit dropped->signal_ItemUpdated();
    EXPECT_FALSE(p->_cachedPixmap(lst.at(0)->id()).isNull());

    // Removal lays out again and leaves the current index.
    p->slot_setCurrentImage(6);
    // Two of eight go, leaving indexes 0 to 5, yet the current index stays 6: removal does not
    // clamp as loading does. The width shrinks to 240 + 210 - 5 = 445, and the remaining
    // thumbnails close the gap.
    p->removeImages({second.at(1), second.at(2)}, 0);
    EXPECT_EQ(p->items().size(), 6);
    EXPECT_EQ(p->current(), 6);
    EXPECT_EQ(p->sceneRect().width(), 240 + 6 * 35 - 5);
    EXPECT_EQ(p->items().at(1)->pos().x(), 120 + 35);
}

TEST_F(FilmStripTest, WheelAsksForNeighboursAndWrapsKeysDoNothing)
{
    CFrame* p = strip();
    p->loadImages(pictures(5), 4);
    // The wheel only emits a request with the wanted index; the strip moves when someone answers
    // with slot_setCurrentImage(). The test plays that part itself between the turns.
    QSignalSpy spy(p, &CFrame::signal_currentImageChanged);
    const int nScroll = p->horizontalScrollBar()->value();
    // The event goes to the viewport, because that is where a scroll area receives its wheel
    // input. A delta of 120 is one notch of an ordinary wheel; negative asks for the next picture,
    // positive for the previous one.
    auto wheel = [p](int nDelta)
    {
        QWheelEvent e(QPointF(100, 20), QPointF(p->viewport()->mapToGlobal(QPoint(100, 20))), QPoint(), QPoint(0, nDelta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(p->viewport(), &e);
    };
    wheel(-120);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0) << "after the last, the first";
    // The request is answered here, so the following turns start from 0: one notch back wraps to
    // 4, and one forward gives 1 because the unanswered 4 did not change the current index.
    p->slot_setCurrentImage(0);
    for (int i = 0; i < 50 && p->isScrolling(); ++i)
        tick();
    wheel(120);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 4) << "before the first, the last";
    wheel(-120);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 1);
    EXPECT_EQ(p->current(), 0) << "only asked for";
    EXPECT_NE(p->horizontalScrollBar()->value(), nScroll);
    // A plain scroll area moves its scroll bar on the arrow keys. The strip must swallow that, or
    // the current picture would slide out of the middle without any request being made.
    const int nNow = p->horizontalScrollBar()->value();
    QTest::keyClick(p, Qt::Key_Right);
    QTest::keyClick(p, Qt::Key_End);
    EXPECT_EQ(p->horizontalScrollBar()->value(), nNow);
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(FilmStripTest, TheMiddleCannotBeClickedANeighbourCan)
{
    CFrame* p = strip();
    p->loadImages(pictures(5), 2);
    QSignalSpy spy(p, &CFrame::signal_currentImageChanged);
    // After the load picture 2 is centred at viewport x = 120. Its neighbour to the right is one
    // pitch further, at 155, which is why the second click must ask for 3.
    QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, QPoint(120, 24));
    EXPECT_EQ(spy.count(), 0) << "the current picture is disabled";
    QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, QPoint(155, 24));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
}

TEST_F(FilmStripTest, ThumbnailPicturesAreCutOnceAndRemadeOnUpdate)
{
    CFrame* p = strip();
    // A 2:1 picture gives its centred square, a 20 x 60 one stands unscaled in a transparent square.
    const QString strWide = m_oDir.path() + QStringLiteral("/wide.png");
    QImage wide = quadrantImage(QSize(160, 80), Qt::red, Qt::green, Qt::blue, Qt::yellow);
    // The centred square of a 160 x 80 picture covers columns 40 to 119, so this corner is cut
    // away. Scaled to 40 x 40, every pixel stands for two of the source: column 2 falls in the red
    // quarter, and column 37 at about 114 in the green one.
    wide.setPixelColor(0, 0, Qt::black);
    ASSERT_TRUE(writePicture(wide, strWide, FIF_PNG));
    catalog().addImage(4000, QStringLiteral("wide.png"), strWide, 1);
    const QString strTall = m_oDir.path() + QStringLiteral("/tall.png");
    ASSERT_TRUE(writePicture(quadrantImage(QSize(20, 60), Qt::red, Qt::red, Qt::blue, Qt::blue), strTall, FIF_PNG));
    catalog().addImage(4001, QStringLiteral("tall.png"), strTall, 1);
    // This entry has no file written for it, so its thumbnail can never be made.
    catalog().addImage(4002, QStringLiteral("broken.jpg"), m_oDir.path() + QStringLiteral("/broken.jpg"), 1);
    for (const auto& [nId, size] : {std::pair<quint64, QSize>{4000, {160, 80}}, {4001, {20, 60}}, {4002, {100, 100}}})
    {
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
    }
    QList<ImageItemContainer> lst = {CContentProvider::getInstance().imageItem(4000),
                                     CContentProvider::getInstance().imageItem(4001),
                                     CContentProvider::getInstance().imageItem(4002)};
    m_lstPhotos << 4000 << 4001 << 4002;
    p->loadImages(lst, 1);
    // The pictures arrive on workers; the strip makes each once.
    EXPECT_TRUE(QTest::qWaitFor([&] { p->viewport()->repaint(); return !p->_cachedPixmap(4000).isNull() && !p->_cachedPixmap(4001).isNull(); }, 5000));
    const QImage square = p->_cachedPixmap(4000).toImage();
    EXPECT_EQ(square.size(), QSize(40, 40));
    EXPECT_TRUE(nearColour(square.pixelColor(2, 2), Qt::red)) << "the centred square: no black corner ";
    EXPECT_TRUE(nearColour(square.pixelColor(37, 2), Qt::green));
    const QImage tall = p->_cachedPixmap(4001).toImage();
    EXPECT_EQ(tall.size(), QSize(40, 40));
    // The picture is 20 wide in a square of 40, so it fills columns 10 to 29 and column 5 stays
    // empty.
    EXPECT_EQ(tall.pixelColor(5, 20).alpha(), 0) << "transparent beside it";
    // Of the 60 rows the middle 40 remain, 10 to 49. Row 1 of the square is source row 11, in the
    // red half, and row 38 is source row 48, in the blue half.
    EXPECT_TRUE(nearColour(tall.pixelColor(15, 1), Qt::red)) << "unscaled, top cut off";
    EXPECT_TRUE(nearColour(tall.pixelColor(15, 38), Qt::blue));
    // The broken one keeps the placeholder and caches nothing.
    QTest::qWait(100);
    p->viewport()->repaint();
    EXPECT_TRUE(p->_cachedPixmap(4002).isNull());
    EXPECT_EQ(p->cachedCount(), 2);
    // The picture announces a change: its entry goes and the thumbnail is made again.
    const qint64 nKey = p->_cachedPixmap(4000).cacheKey();
    emit lst[0]->signal_ItemUpdated();
    // Checked before any repaint: the signal itself drops the entry, and only later painting
    // brings the thumbnail back.
    EXPECT_TRUE(p->_cachedPixmap(4000).isNull());
    p->viewport()->repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { p->viewport()->repaint(); return !p->_cachedPixmap(4000).isNull(); }, 5000));
    EXPECT_NE(p->_cachedPixmap(4000).cacheKey(), nKey);
    // The cache keeps 100.
    for (quint64 n = 0; n < 150; ++n)
        p->_setCachedPixmap(10000 + n, QPixmap(4, 4));
    EXPECT_EQ(p->cachedCount(), 100);
}

TEST_F(FilmStripTest, HoverGrowsWithAGlowAndTheCatcherShrinksOnAFastExit)
{
    CFrame* p = strip();
    p->loadImages(pictures(5), 2);
    CItem* pItem = p->items().at(3);
    QPoint ptPointer = p->viewport()->mapToGlobal(QPoint(155, 24));
    // The lambda reads ptPointer by reference, so assigning to it later moves the pointer without
    // sending any mouse event.
    g_setPointerStateSource([&] { return SPointerState{ptPointer, Qt::NoButton}; });
    QTest::mouseMove(p->viewport(), QPoint(155, 24));
    QCoreApplication::processEvents();
    ASSERT_NE(pItem->animation(), nullptr);
    EXPECT_EQ(pItem->animation()->type(), FILMSTRIP::ANIM_HOVER_IN);
    EXPECT_NE(pItem->hoverCatcher(), nullptr);
    // Five ticks of 60 are enough to finish the growth from 30 x 30 to 40 x 40.
    for (int i = 0; i < 5; ++i)
        advanceAndTick(*m_pClock, 60);
    EXPECT_DOUBLE_EQ(pItem->hover(), 1.0);
    EXPECT_EQ(pItem->_itemSize(pItem->_factor()), QSizeF(40, 40));
    // Grown by the glow's margins 6, 6, 6, 7.
    EXPECT_EQ(pItem->boundingRect().size(), QSizeF(40 + 12, 40 + 13));
    // Objects released with deleteLater() are not deleted by plain processing of events in a test
    // body, so the deferred deletions are sent explicitly. After that the item must no longer
    // point to its finished animation.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pItem->animation(), nullptr);

    // The pointer leaves the strip with no leave event: one tick later the catcher starts the shrinking.
    ptPointer = QPoint(-500, -500);
    tick();
    EXPECT_EQ(pItem->hoverCatcher(), nullptr);
    ASSERT_NE(pItem->animation(), nullptr);
    EXPECT_EQ(pItem->animation()->type(), FILMSTRIP::ANIM_HOVER_OUT);
    for (int i = 0; i < 6; ++i)
        advanceAndTick(*m_pClock, 60);
    EXPECT_DOUBLE_EQ(pItem->hover(), 0.0);
    // Without hover the glow margins are gone as well, so the bounding rectangle is the bare 30 x
    // 30 thumbnail.
    EXPECT_EQ(pItem->boundingRect().size(), QSizeF(30, 30));
    EXPECT_EQ(pItem->zValue(), 0.0);

    // Leaving the viewport un-hovers too.
    ptPointer = p->viewport()->mapToGlobal(QPoint(85, 24));
    QTest::mouseMove(p->viewport(), QPoint(85, 24));
    QCoreApplication::processEvents();
    CItem* pLeft = p->items().at(1);
    ASSERT_NE(pLeft->hoverCatcher(), nullptr);
    // A leave event takes the catcher away at once, with no tick in between, unlike the silent
    // exit above.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(p->viewport(), &leave);
    EXPECT_EQ(pLeft->hoverCatcher(), nullptr);

    // A thumbnail dropped by a reload while its catcher waits for deletion: the next tick touches nothing.
    ptPointer = p->viewport()->mapToGlobal(QPoint(155, 24));
    QTest::mouseMove(p->viewport(), QPoint(155, 24));
    QCoreApplication::processEvents();
    ASSERT_NE(p->items().at(3)->hoverCatcher(), nullptr);
    QEvent leaveAgain(QEvent::Leave);
    QCoreApplication::sendEvent(p->viewport(), &leaveAgain);
    // The new ids share nothing with the old list, so the hovered thumbnail is dropped too. The
    // tick has to come before the deferred deletions, because that is the moment when a leftover
    // catcher could still reach the dropped thumbnail.
    p->loadImages(pictures(2, 7000), 0);
    tick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(p->items().size(), 2);
}

TEST_F(FilmStripTest, DecorationFramesAreMadeOncePerKindAndSize)
{
    CFrame* p = strip();
    p->loadImages(pictures(5), 2);
    FILMSTRIP::CDecorationFrameMgr& mgr = p->itemSettings()->m_decoration;
    // The rectangle is used as four margins, not as an area: left 6, top 6, right 6, bottom 7.
    // That is where the 12 and 13 added to a hovered thumbnail's bounds come from.
    EXPECT_EQ(mgr.paddings(true), QRect(6, 6, 6, 7));
    EXPECT_EQ(mgr.paddings(false), QRect(5, 5, 5, 5));
    const QPixmap shadow = mgr.framePixmap(QSize(50, 50), false, false);
    EXPECT_EQ(shadow.size(), QSize(50, 50));
    QPixmap found;
    // The key is made of the kind, here 0 for false, then width and height, so each kind and size
    // has its own entry in the application-wide pixmap cache.
    EXPECT_TRUE(QPixmapCache::find(QStringLiteral("_filmstrp_glow_0_50_50"), &found));
    // After many repaints the same request must still return the same pixmap; a different cache
    // key would mean the frame was built again.
    for (int i = 0; i < 1000; ++i)
        p->viewport()->repaint();
    EXPECT_EQ(mgr.framePixmap(QSize(50, 50), false, false).cacheKey(), shadow.cacheKey());
    // With the last argument set the call hands back no pixmap. 52 x 53 is the size of a hovered
    // 40 x 40 thumbnail with its glow.
    EXPECT_TRUE(mgr.framePixmap(QSize(52, 53), true, true).isNull()) << "init only";
}

TEST_F(FilmStripTest, PaintsMarkerEndsAndFade)
{
    CFrame* p = strip();
    p->setStyleSheet(QStringLiteral("QGraphicsView { background-color: transparent; }"));
    p->loadImages(pictures(12), 5);
    QCoreApplication::processEvents();
    QImage img(p->viewport()->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Only the strip's own painting is rendered, without the window background, into a transparent
    // image. The alpha read below is therefore the fade itself.
    p->viewport()->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    // The marker: one pixel up and left of the middle 40 x 40 square.
    EXPECT_EQ(img.pixelColor(99, 24), QColor(0, 138, 255));
    EXPECT_EQ(img.pixelColor(120, 3), QColor(0, 138, 255));
    // The thumbnails fade towards both ends over 20 pixels: thumbnail 3 (40 to 70) at full alpha, thumbnail 2
    // (0 to 30) half faded at 10 pixels; the end pictures lie over the first and last 7 columns.
    EXPECT_EQ(img.pixelColor(50, 24).alpha(), 255);
    // Column 10 is halfway through the 20 pixel fade, so alpha is about 255 / 2; column 230 is the
    // same distance from the right edge. The tolerance of 20 leaves room for rounding.
    EXPECT_NEAR(img.pixelColor(10, 24).alpha(), 128, 20);
    EXPECT_NEAR(img.pixelColor(230, 24).alpha(), 128, 20);
    EXPECT_GT(img.pixelColor(3, 24).alpha(), 0) << "the left end picture";
    grabWidget(p, QStringLiteral("film_strip_plain"));

    // A strip one pixel high paints without fault.
    p->setFixedSize(240, 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->viewport()->grab().isNull());
}

TEST_F(FilmStripTest, BadInputIsLoggedAndHarmless)
{
    CLoggingSwitch logging;
    // Refusals show up only as log messages, so they are captured. The capture is cleared before
    // each new step, or an earlier message would satisfy the next check.
    CMessageCapture capture;
    CFrame* p = strip();
    // The scene is first made by loading, so removing before any load has nothing to work on.
    p->removeImages(pictures(1), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)"))) << "no scene";
    p->loadImages(pictures(3), 0);
    capture.clear();
    p->removeImages(pictures(1, 5000), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)"))) << "nothing matched";
    EXPECT_EQ(p->items().size(), 3);
    capture.clear();
    // Called by name and not through a signal, the slot has no sender and so cannot tell which
    // picture changed.
    QMetaObject::invokeMethod(p, "_slot_imageUpdated");
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)"))) << "no image item sent it";
    capture.clear();
    QVariant v;
    p->items().at(0)->runAnimation(FILMSTRIP::ANIMATION(7), v);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
}

TEST_F(FilmStripTest, ScreenshotOfTwelveWithTheFifthCurrentAndTheSeventhHovered)
{
    // The test compares no pixels; it writes a picture for a person to look at, so it is skipped
    // unless a folder for it is set.
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR unset";
    QWidget back;
    back.setAutoFillBackground(true);
    QPalette pal = back.palette();
    pal.setColor(QPalette::Window, QColor(30, 30, 30));
    back.setPalette(pal);
    back.resize(300, 60);
    // The strip is a child of the dark widget and is deleted with it, so the fixture's strip() is
    // not used. Its own background is transparent and needs something behind it.
    CFrame* p = new CFrame(&back);
    p->setStyleSheet(QStringLiteral("QGraphicsView\n{\n\t\n\tbackground-color: transparent;\n}"));
    p->setFrameShape(QFrame::NoFrame);
    p->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p->setGeometry(30, 6, 240, 48);
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    QList<ImageItemContainer> lst;
    for (int i = 0; i < 12; ++i)
        lst << photo(6000 + i, QSize(160, 120));
    p->loadImages(lst, 4);
    // Picture 4 is centred at 120, so two pitches to the right, at 190, lies picture 6, the
    // seventh.
    QPoint ptPointer = p->viewport()->mapToGlobal(QPoint(120 + 70, 24));
    g_setPointerStateSource([&] { return SPointerState{ptPointer, Qt::NoButton}; });
    QTest::mouseMove(p->viewport(), QPoint(120 + 70, 24));
    for (int i = 0; i < 15; ++i)
        advanceAndTick(*m_pClock, 30);
    // With a pitch of 35 the strip shows pictures 1 to 7, three on each side of the current one,
    // so seven cached thumbnails mean that none of the visible ones is still a placeholder.
    EXPECT_TRUE(QTest::qWaitFor([&] { p->viewport()->repaint(); return p->cachedCount() >= 7; }, 5000));
    grabWidget(&back, QStringLiteral("film_strip_12"));
}
} // namespace
