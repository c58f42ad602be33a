// The list's item base: the 64-bit item index, placement in a cell, the paint-aware cache that unloads the
// pictures of thumbnails not painted lately, and the group header's children and painting.

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Gui/CGUIControls.h"
#include "ListFixture.h"
#include "support/TestEnvironment.h"

using namespace tz::test;
using LIST::CItem;
using LIST::CItem_Category;

namespace
{
// This is the text of the rule as it appears in the log: a thumbnail has a position of 0 or more,
// a header a negative one, and both need a category of 0 or more. The tests search for it
// literally, so rewording the condition in the item class breaks them.
const QString c_strRule = QStringLiteral("(LOIDX(idx) >= 0 && HIIDX(idx) >= 0 && !isCategory()) || "
                                         "(LOIDX(idx) < 0 && HIIDX(idx) >= 0 && isCategory())");

TEST(ListItemIndex, PositionAndCategoryRoundTrip)
{
    for (int nCategory : {0, 3})
    {
        for (int nPosition : {-1, 4})
        {
            // The category takes the upper 32 bits and the position the lower 32. Position -1 is
            // the critical value, because LOIDX must bring the sign back while HIIDX must not be
            // disturbed by it.
            const qint64 idx = MAKEIDX(nPosition, nCategory);
            EXPECT_EQ(LOIDX(idx), nPosition) << nCategory;
            EXPECT_EQ(HIIDX(idx), nCategory) << nPosition;
        }
    }
    EXPECT_EQ(MAKEIDX(4, 3), (qint64(3) << 32) | 4);
    // The low half of -1 is 0xFFFFFFFF, and its sign must not run into the category half.
    // Otherwise the index for category 0 would become -1 as a whole.
    EXPECT_EQ(MAKEIDX(-1, 0), qint64(0xFFFFFFFF));
}

TEST(ListItemIndex, BrokenRuleIsLoggedAndStored)
{
    LIST::SData data;
    CItem_Category header(0, QStringLiteral("A"), nullptr, &data);
    CItem thumbnail;
    CLoggingSwitch logging;
    // The capture starts after both items are constructed, so the check further down sees only
    // what setIdx logs.
    CMessageCapture capture;

    // Both calls keep the rule: the header sits at position -1 and the thumbnail at 5, in the same
    // category 2.
    header.setIdx(MAKEIDX(-1, 2));
    thumbnail.setIdx(MAKEIDX(5, 2));
    EXPECT_FALSE(capture.contains(c_strRule));

    // Position 0 belongs to a thumbnail, so a header breaks the rule with it. The check only
    // reports: the index is stored anyway, and callers cannot count on a bad one being refused.
    header.setIdx(MAKEIDX(0, 2));
    EXPECT_TRUE(capture.contains(c_strRule));
    EXPECT_EQ(header.idx(), MAKEIDX(0, 2));
    // Without the clear, the header's message would still satisfy the search made for the
    // thumbnail.
    capture.clear();
    thumbnail.setIdx(MAKEIDX(-1, 1));
    EXPECT_TRUE(capture.contains(c_strRule));
    EXPECT_EQ(thumbnail.idx(), MAKEIDX(-1, 1));
}

TEST(ListItemIndex, HeaderNumbersItsChildren)
{
    LIST::SData data;
    CItem_Category header(3, QStringLiteral("A"), nullptr, &data);
    header.setIdx(MAKEIDX(-1, 3));
    EXPECT_EQ(header.childsCount(), 0);
    // The vector owns the items and the header gets plain pointers, so the items must outlive the
    // header's use of them.
    std::vector<std::unique_ptr<CItem>> items;
    for (int i = 0; i < 5; ++i)
    {
        items.push_back(std::make_unique<CItem>());
        // addChild also writes the child's index from the header's category and the next free
        // position. The fifth child gets MAKEIDX(4, 3), which is why the header's own index is set
        // first.
        header.addChild(items.back().get());
    }
    EXPECT_EQ(header.childsCount(), 5);
    EXPECT_EQ(LOIDX(items[4]->idx()), 4);
    EXPECT_EQ(HIIDX(items[4]->idx()), 3);
    EXPECT_EQ(header.childs()->at(4), items[4].get());

    // Clearing empties the list without deleting the children, as the read of items[4] just below
    // requires.
    header._clearChilds();
    EXPECT_EQ(header.childsCount(), 0);
    EXPECT_EQ(items[4]->idx(), MAKEIDX(4, 3)); // the items stay as they were

    CItem_Category empty(1, QStringLiteral("B"), nullptr, &data);
    EXPECT_EQ(empty.childsCount(), 0);
    // childs() can be dereferenced even when no child was ever added, so callers need no null
    // check for an empty group.
    EXPECT_TRUE(empty.childs()->isEmpty());
}

TEST(ListItemIndex, HeaderWithoutSceneDataIsLogged)
{
    CLoggingSwitch logging;
    // The message comes from the header's constructor, so the capture has to exist before the
    // header does.
    CMessageCapture capture;
    CItem_Category header(0, QStringLiteral("A"), nullptr, nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("m_pstcSceneData")));
}

TEST(ListItemCell, ChangesAreReported)
{
    // One row is one setCellRect call on the same item. Rows build on each other, so bChanged is
    // relative to the row before and the order matters.
    struct SCase
    {
        const char* pszName;
        QRectF rect;
        int nStamp;
        bool bChanged;
        QPointF pos;
    };
    CItem item;
    EXPECT_EQ(item.cellRect(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 100, 100));
    // A call counts as a change when the rectangle or the stamp differs. Row three repeats the
    // rectangle with stamp 2 instead of 1 and is reported. Row four shifts the left edge by 1e-13
    // under the same stamp, which is treated as equal.
    const QList<SCase> lstCases = {
        {"first placement", QRectF(15.5, 40, 130, 170), 1, true, QPointF(15.5, 40)},
        {"the same again", QRectF(15.5, 40, 130, 170), 1, false, QPointF(15.5, 40)},
        {"a new stamp alone", QRectF(15.5, 40, 130, 170), 2, true, QPointF(15.5, 40)},
        {"within the fuzz", QRectF(15.5 + 1e-13, 40, 130, 170), 2, false, QPointF(15.5, 40)},
        {"moved", QRectF(172.5, 40, 130, 170), 2, true, QPointF(172.5, 40)},
        {"resized", QRectF(172.5, 40, 80, 120), 2, true, QPointF(172.5, 40)},
    };
    for (const SCase& c : lstCases)
    {
        EXPECT_EQ(item.setCellRect(c.rect, c.nStamp), c.bChanged) << c.pszName;
        EXPECT_EQ(item.pos(), c.pos) << c.pszName;
        EXPECT_EQ(item.layoutStamp(), c.nStamp) << c.pszName;
    }
    // The bounding rectangle is in item coordinates: it takes the size of the last cell and starts
    // at 0,0, while the cell's corner goes to pos().
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 80, 120));
}

class ListPaintAwareTest : public ::testing::Test
{
protected:
    // The budget is static in CItem and outlives a test, so it is put back to 0, the value at
    // which paints are not recorded.
    void TearDown() override { CItem::setPaintAwareBudget(0); }

    static void paintItem(CItem* pItem)
    {
        // The pixels are irrelevant here and are not read. The image just gives the painter a
        // device, so that paint() can be called without a scene or a view.
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        pItem->paint(&painter, nullptr, nullptr);
    }

    CManualTickClock m_oClock;
};

TEST_F(ListPaintAwareTest, NothingIsRecordedBeforeTheFirstLayout)
{
    // With a budget of 0 the cache has no limits to work with, so even 100 enrolled and painted
    // items leave it empty and keep their pictures.
    CItem::setPaintAwareBudget(0);
    std::vector<std::unique_ptr<CCountingItem>> items(100);
    for (auto& p : items)
    {
        p = std::make_unique<CCountingItem>();
        p->setPaintAware(true);
        paintItem(p.get());
    }
    EXPECT_EQ(CItem::paintAwareCount(), 0);
    for (auto& p : items)
        EXPECT_EQ(p->nUnloads, 0);
}

TEST_F(ListPaintAwareTest, TrimsTheLeastRecentlyPaintedBackToFiveScreens)
{
    // The budget is the number of thumbnails on one screen. Five screens are kept and two more are
    // tolerated, so with 10 the cache may grow to 50 + 20 = 70 before it is trimmed.
    CItem::setPaintAwareBudget(10);
    EXPECT_EQ(CItem::paintAwareLow(), 50);
    EXPECT_EQ(CItem::paintAwareSlack(), 20);
    // 71 is one more than the 70 the cache tolerates, so the last item is the one that sets off
    // the trim.
    std::vector<std::unique_ptr<CCountingItem>> items(71);
    for (auto& p : items)
    {
        p = std::make_unique<CCountingItem>();
        p->setPaintAware(true);
    }
    CCountingItem header; // not enrolled: never recorded
    paintItem(&header);

    // Ten paints share each tick; item 0 is painted again last of the first 70, so it is the newest of them.
    for (int i = 0; i < 70; ++i)
    {
        // The clock advances before items 0, 10, 20 and so on, so items 20 to 29 share one tick.
        // The trim later cuts between items 21 and 22, so the order of paints within a tick has to
        // count too.
        if (i % 10 == 0)
            m_oClock.advance(16);
        paintItem(items[i].get());
    }
    paintItem(items[0].get());
    // Item 0 was painted twice but is counted once. Exactly 70 entries are still within the limit,
    // so nothing has been unloaded.
    EXPECT_EQ(CItem::paintAwareCount(), 70);
    for (auto& p : items)
        EXPECT_EQ(p->nUnloads, 0);

    m_oClock.advance(16);
    // The 71st entry exceeds the limit and the trim runs within this paint. It goes down to 50 and
    // not to 70, dropping 71 - 50 = 21 items at once, so that the next paints do not each cause
    // another trim.
    paintItem(items[70].get());
    EXPECT_EQ(CItem::paintAwareCount(), 50);
    EXPECT_EQ(items[70]->nUnloads, 0);
    EXPECT_TRUE(CItem::isInPaintAwareCache(items[70].get()));
    EXPECT_EQ(items[0]->nUnloads, 0);
    EXPECT_TRUE(CItem::isInPaintAwareCache(items[0].get()));
    // Items 1 to 21 were the least recently painted.
    for (int i = 1; i < 71; ++i)
    {
        EXPECT_EQ(items[i]->nUnloads, i <= 21 ? 1 : 0) << i;
        EXPECT_EQ(CItem::isInPaintAwareCache(items[i].get()), i > 21) << i;
    }
    EXPECT_FALSE(CItem::isInPaintAwareCache(&header));

    // Item 50 is still in the cache, and its destruction has to take it out. Otherwise a later
    // trim would reach a deleted item.
    items[50].reset();
    EXPECT_EQ(CItem::paintAwareCount(), 49);
    items.clear();
    EXPECT_EQ(CItem::paintAwareCount(), 0);
}

// ---- Header painting ----

class ListHeaderTest : public CListTest
{
protected:
    // The header painted alone into a white picture of its block's size.
    static QImage paintHeader(CItem_Category* pHeader)
    {
        QImage image(pHeader->boundingRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined content, so it is filled before painting to make the
        // comparison meaningful.
        image.fill(Qt::white);
        QPainter painter(&image);
        pHeader->paint(&painter, nullptr, nullptr);
        return image;
    }
    static QImage whiteImage(const QSize& size)
    {
        // The format must match paintHeader's, since images of different formats do not compare
        // equal.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    }
    static QPixmap titlePixmap(const QString& strTitle, int nWidth, const QColor& color)
    {
        // The expected title goes through the real text routine with the configured font, so the
        // comparison holds whatever fonts the machine has.
        return g_getTextPixmap(nWidth, strTitle,
                               CSettings::getInstance().value(CSettings::SETTING_FONT_99, QString()).value<QFont>(),
                               Qt::ElideNone, color, Qt::transparent, 3, Qt::AlignCenter);
    }
    static bool hasColour(const QImage& image, const QColor& color)
    {
        // Only an exact match counts. Smoothed glyph edges blend with the background, so the hit
        // has to come from a fully covered pixel.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == color)
                    return true;
        return false;
    }
};

TEST_F(ListHeaderTest, SeparatorAndTitleInTheFramesColour)
{
    struct SCase
    {
        QLM::FRAMEID eFrame;
        QColor color;
    };
    // Five frames share three colours: the browser frame and FRAME_PELTO_FILES have one in common,
    // FRAME_IMZEL and FRAME_PELTO another.
    const QList<SCase> lstCases = {
        {QLM::FRAME_BROWSER, QColor(85, 119, 136)},     {QLM::FRAME_IMPORT, QColor(53, 151, 53)},
        {QLM::FRAME_IMZEL, QColor(81, 114, 166)},       {QLM::FRAME_PELTO, QColor(81, 114, 166)},
        {QLM::FRAME_PELTO_FILES, QColor(85, 119, 136)},
    };
    const QString strTitle = QStringLiteral("14 декабря 2026");
    const QRectF rcBlock(0, 0, 799, 225);
    for (const SCase& c : lstCases)
    {
        LIST::CListScene* pScene = showScene(description(QLM::SORT_BY_DATE, true, QLM::THUMB_BROWSER, c.eFrame));
        // Group 0 is the topmost and gets no separator, while later groups do.
        for (int nNumber : {0, 1})
        {
            auto* pHeader = new CItem_Category(nNumber, strTitle, nullptr, pScene->sceneData());
            // The scene takes ownership of the header. The second header lies on the same block as
            // the first, which does no harm because each is painted alone.
            pScene->addItem(pHeader);
            pHeader->setCellRect(rcBlock, 1);
            const QImage image = paintHeader(pHeader);

            QImage expected = whiteImage(image.size());
            QPainter painter(&expected);
            if (nNumber > 0)
            {
                painter.setPen(QColor(206, 206, 206));
                // The line is inset by 10 pixels on both sides of the 799 wide block: it runs from
                // 10 to 789, so pixels 9 and 790 stay white.
                painter.drawLine(QPointF(10, 0), QPointF(789, 0));
            }
            painter.drawPixmap(10, 9, titlePixmap(strTitle, 799, c.color));
            painter.end();
            EXPECT_EQ(image, expected) << int(c.eFrame) << " " << nNumber;
            // Two blank pictures would also compare equal, so this makes sure that a title was
            // really drawn.
            EXPECT_TRUE(hasColour(image, c.color)) << int(c.eFrame);
            EXPECT_EQ(image.pixelColor(400, 0), nNumber > 0 ? QColor(206, 206, 206) : QColor(Qt::white));
            EXPECT_EQ(image.pixelColor(9, 0), QColor(Qt::white));
            EXPECT_EQ(image.pixelColor(790, 0), QColor(Qt::white));
        }
    }
}

TEST_F(ListHeaderTest, HeaderlessGroupPaintsNothing)
{
    LIST::CListScene* pScene = showScene(description(QLM::SORT_BY_DATE, false));
    // The special title marks a group without a header. Number 1 would normally bring a separator,
    // so the white result shows that both line and title are left out.
    auto* pHeader = new CItem_Category(1, CItem_Category::noCategoryTitle(), nullptr, pScene->sceneData());
    pScene->addItem(pHeader);
    pHeader->setCellRect(QRectF(0, 0, 799, 225), 1);
    EXPECT_EQ(CItem_Category::noCategoryTitle(), QStringLiteral("CItem_Category_noCategory"));
    const QImage image = paintHeader(pHeader);
    EXPECT_EQ(image, whiteImage(image.size()));
}

TEST_F(ListHeaderTest, OutsideAListSceneOnlyTheSeparatorIsDrawn)
{
    // The header keeps working with this data through a pointer. It is declared before the scene,
    // so the scene deletes the header first.
    LIST::SData data = description(QLM::SORT_BY_DATE, true);
    QGraphicsScene plain;
    auto* pHeader = new CItem_Category(2, QStringLiteral("A"), nullptr, &data);
    plain.addItem(pHeader);
    pHeader->setCellRect(QRectF(0, 0, 300, 100), 1);
    CLoggingSwitch logging;
    CMessageCapture capture;
    // Painting in a plain scene logs the assertion and carries on. The separator needs nothing
    // from a list scene and appears, whereas the title in the browser frame's colour does not.
    const QImage image = paintHeader(pHeader);
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
    EXPECT_EQ(image.pixelColor(150, 0), QColor(206, 206, 206));
    EXPECT_FALSE(hasColour(image, QColor(85, 119, 136)));
}
} // namespace
