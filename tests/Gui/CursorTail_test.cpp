// The pile of frames under a dragged selection, and the slider driven by minus and plus buttons.

#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "Gui/CCursorTailWidget.h"
#include "Gui/CSmallWidgets.h"
#include "support/WidgetGrab.h"

namespace
{
// A tail whose cursor the test moves, ticked by hand.
class CTestTail : public CCursorTailWidget
{
public:
    using CCursorTailWidget::CCursorTailWidget;
    // Given in the tail's own coordinates. globalCursorPosition() maps it to the screen, so the
    // piles and pixels expected below can be written relative to the widget, wherever the window
    // stands.
    QPoint m_cursor{100, 80};
    // The slot is reached by name through the meta-object, and the direct connection runs it
    // before tick() returns, so a test can read the pile on the next line without an event loop.
    void tick() { QMetaObject::invokeMethod(this, "_slot_doAnimation", Qt::DirectConnection); }

protected:
    QPoint globalCursorPosition() const override { return mapToGlobal(m_cursor); }
};

// An empty size gives a drag without a pixmap. The drag is a child of pSource and is also held by
// the unique_ptr, so it must be destroyed before its source; the tests ensure this by declaring
// the window first.
std::unique_ptr<QDrag> dragOf(QObject* pSource, const QSize& size, const QPoint& hotSpot)
{
    auto pDrag = std::make_unique<QDrag>(pSource);
    pDrag->setMimeData(new QMimeData);
    if (!size.isEmpty())
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::white);
        pDrag->setPixmap(pixmap);
    }
    pDrag->setHotSpot(hotSpot);
    return pDrag;
}

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so over the transparent fill the alpha
    // of a pixel comes from the tail's own painting.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

TEST(CursorTail, CopyCountAndPlacement)
{
    QWidget window;
    window.resize(300, 200);
    const auto pDrag = dragOf(&window, QSize(80, 60), QPoint(10, 10));
    struct SCase
    {
        int nCount, nCopies;
    };
    // Counts from 1 to 5 are kept; 8, 0 and -2 all come out as 5.
    for (const SCase& c : {SCase{3, 3}, SCase{1, 1}, SCase{4, 4}, SCase{5, 5}, SCase{8, 5}, SCase{0, 5}, SCase{-2, 5}})
    {
        CTestTail tail(&window, pDrag.get(), c.nCount);
        EXPECT_EQ(tail.copyCount(), c.nCopies) << c.nCount;
    }

    CTestTail tail(&window, pDrag.get(), 3);
    EXPECT_TRUE(tail.isVisible() || !window.isVisible());
    // A child widget counts as hidden until it is shown explicitly, so this proves that the tail
    // showed itself although the window never appears.
    EXPECT_FALSE(tail.isHidden());
    EXPECT_EQ(tail.geometry(), QRect(0, 0, 300, 200));
    EXPECT_TRUE(tail.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(tail.frameSize(), QSize(80, 60));
    EXPECT_EQ(tail.timer()->interval(), 10);
    EXPECT_TRUE(tail.timer()->isActive());
    // No event loop has run yet, so the 10 ms timer cannot have fired and the pile is still
    // unformed.
    EXPECT_TRUE(tail.pile().isEmpty());
}

TEST(CursorTail, PileFollowsTheCursor)
{
    QWidget window;
    window.resize(300, 200);
    const auto pDrag = dragOf(&window, QSize(80, 60), QPoint(10, 10));
    CTestTail tail(&window, pDrag.get(), 3);
    tail.tick();
    const QVector<QPoint> formed{{100, 80}, {101, 81}, {102, 82}};
    EXPECT_EQ(tail.pile(), formed);

    // A still cursor keeps the pile one pixel apart diagonally.
    for (int i = 0; i < 5; ++i)
        tail.tick();
    EXPECT_EQ(tail.pile(), formed);

    // A move carries the whole pile on the next tick.
    tail.m_cursor = QPoint(40, 150);
    tail.tick();
    EXPECT_EQ(tail.pile(), (QVector<QPoint>{{40, 150}, {41, 151}, {42, 152}}));
    tail.tick();
    EXPECT_EQ(tail.pile(), (QVector<QPoint>{{40, 150}, {41, 151}, {42, 152}}));

    // The timer ticks by itself too.
    CTestTail ticking(&window, pDrag.get(), 2);
    // Nothing calls tick() here: QTRY_COMPARE spins the event loop until the timer has formed the
    // pile of two.
    QTRY_COMPARE(ticking.pile().size(), 2);
}

TEST(CursorTail, FramesAndOpacities)
{
    QWidget window;
    window.resize(300, 200);
    const auto pDrag = dragOf(&window, QSize(80, 60), QPoint(10, 10));
    CTestTail tail(&window, pDrag.get(), 3);

    // The frame: a cyan rim, clear at the centre.
    const QImage frame = tail.framePixmap().toImage();
    ASSERT_EQ(frame.size(), QSize(80, 60));
    const QColor rim = frame.pixelColor(0, 30);
    EXPECT_EQ(rim.red(), 0);
    EXPECT_EQ(rim.green(), 255);
    EXPECT_EQ(rim.blue(), 255);
    EXPECT_EQ(rim.alpha(), 255);
    EXPECT_LT(frame.pixelColor(40, 30).alpha(), 10);
    // Sampled along the middle row: opaque at x = 0, weaker at 20, almost clear at 40, so the rim
    // fades inwards.
    EXPECT_GT(frame.pixelColor(20, 30).alpha(), frame.pixelColor(40, 30).alpha());

    tail.tick();
    const QImage image = rendered(tail);
    // The frame under the cursor is drawn at the cursor minus (hot spot - (1, 1)); its top row is its own,
    // at 0.1 · 1.2³; the last frame's bottom row is its own too, at 0.12.
    const QPoint first = QPoint(100, 80) - QPoint(9, 9);
    // With the offset (9, 9) the frames start at (91, 71), (92, 72) and (93, 73). Row 71 thus
    // belongs to the first alone, and row 73 + 59 = 132 to the last alone, with no overlap to add
    // to the alpha.
    const QPoint lastBottomRight = QPoint(102, 82) - QPoint(9, 9) + QPoint(79, 59);
    // 255 · 0.1728 is about 44 and 255 · 0.12 about 31; the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(qAlpha(image.pixel(first + QPoint(40, 0))), 255 * 0.1728, 2);
    EXPECT_NEAR(qAlpha(image.pixel(lastBottomRight - QPoint(40, 0))), 255 * 0.12, 2);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
}

TEST(CursorTail, NothingToDrawWithoutADragPicture)
{
    QWidget window;
    window.resize(200, 150);
    const auto pEmpty = dragOf(&window, QSize(), QPoint());
    // Both ways of having no picture: no drag at all, and a drag whose pixmap was never set.
    for (QDrag* pDrag : {static_cast<QDrag*>(nullptr), pEmpty.get()})
    {
        CTestTail tail(&window, pDrag, 3);
        tail.tick();
        EXPECT_TRUE(tail.frameSize().isEmpty());
        const QImage image = rendered(tail);
        bool bBlank = true;
        for (int y = 0; y < image.height() && bBlank; ++y)
            for (int x = 0; x < image.width() && bBlank; ++x)
                bBlank = qAlpha(image.pixel(x, y)) == 0;
        EXPECT_TRUE(bBlank);
    }
}

TEST(CursorTail, LookedAt)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "grabs only with TZ_GRAB_DIR";
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(70, 70, 70));
    window.setPalette(palette);
    window.resize(260, 180);
    // The hot spot is the middle of the 80 × 60 picture, so the frames lie around the cursor and
    // well inside the window.
    const auto pDrag = dragOf(&window, QSize(80, 60), QPoint(40, 30));
    CTestTail tail(&window, pDrag.get(), 3);
    tail.m_cursor = QPoint(120, 85);
    tail.tick();
    EXPECT_TRUE(tz::test::grabWidget(&window, "cursor_tail_three_pictures"));
}

TEST(Slider, StepsOneSingleStep)
{
    CSlider slider;
    slider.setRange(10, 100);
    slider.setSingleStep(7);
    slider.setValue(50);
    // The spy starts after the setup, so it counts just the three steps 50 → 57 → 50 → 43.
    QSignalSpy changed(&slider, &QSlider::valueChanged);
    slider.addStep();
    EXPECT_EQ(slider.value(), 57);
    slider.substractStep();
    slider.substractStep();
    EXPECT_EQ(slider.value(), 43);
    EXPECT_EQ(changed.size(), 3);

    // At the ends the range holds, and nothing is emitted when nothing changes.
    slider.setValue(100);
    // Drops the signal of the jump to 100, leaving the list empty for the step that must stay
    // silent.
    changed.clear();
    slider.addStep();
    EXPECT_EQ(slider.value(), 100);
    EXPECT_TRUE(changed.isEmpty());
    slider.setValue(12);
    changed.clear();
    slider.substractStep();
    // 12 - 7 would be 5, below the minimum, so the value stops at 10; that is still a change and
    // is emitted once.
    EXPECT_EQ(slider.value(), 10);
    EXPECT_EQ(changed.size(), 1);

    CCropListAspects list;
    EXPECT_NE(list.qt_metacast("QListWidget"), nullptr);
    // Equal method counts mean that the list adds no signals, slots or invokable methods to those
    // of QListWidget.
    EXPECT_EQ(list.metaObject()->methodCount(), QListWidget::staticMetaObject.methodCount());
}
