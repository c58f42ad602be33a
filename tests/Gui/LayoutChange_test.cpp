// Widgets moved out of their layout cells: shifted and widened within the layout, or floating above the
// window over a place holder that follows the layout; the layout entry is replaced in place.

#include <QApplication>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Gui/CGUIControls.h"
#include "Gui/CLayoutChange.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

namespace
{
// A column of three labels; the middle one may carry options.
struct SColumn
{
    // The window is held by value and owns the layout and the labels, so the plain pointers below
    // stay good as long as the struct lives and need no delete.
    QWidget window;
    QLabel* pTop;
    QLabel* pMiddle;
    QLabel* pBottom;
    QVBoxLayout* pLayout;

    SColumn()
    {
        pLayout = new QVBoxLayout(&window);
        pLayout->setContentsMargins(10, 10, 10, 10);
        pTop = new QLabel("top");
        pMiddle = new QLabel("middle");
        pBottom = new QLabel("bottom");
        for (QLabel* p : {pTop, pMiddle, pBottom})
        {
            // The fixed minimum gives each label a known lower bound whatever the font, and the
            // 200 x 200 window leaves the layout spare room to share out.
            p->setMinimumSize(100, 30);
            pLayout->addWidget(p);
        }
        window.resize(200, 200);
    }
    // Showing alone may leave the layout pass to a posted event. Activating the layout here runs a
    // pending pass at once, so a test can read geometries on the next line.
    void layOut()
    {
        window.show();
        pLayout->activate();
    }
};

bool isChangeItem(QLayout* pLayout, int nIndex)
{
    // QLayoutItem is no QObject, so the type is told by dynamic_cast. An index outside the layout
    // makes itemAt return null, and the answer is then false rather than a crash.
    return dynamic_cast<CLayoutWidgetItem*>(pLayout->itemAt(nIndex)) != nullptr;
}

// A window with a 20 x 20 place holder cell at (100, 100) and a floating panel that starts in it.
struct SFloating
{
    QWidget window;
    QWidget* pCell;
    QWidget* pPanel;

    // A null argument leaves its option unset, which differs from passing "0,0". With the defaults
    // the panel becomes 42 x 41 and sits 6 pixels above the centred position.
    explicit SFloating(const char* szResize = "42,41", const char* szOffset = "0,-6")
    {
        window.resize(300, 300);
        pCell = new QWidget(&window);
        pCell->setObjectName("cell");
        // The cell is in no layout of the window, so this geometry holds until a test moves the
        // cell itself.
        pCell->setGeometry(100, 100, 20, 20);
        auto* pLayout = new QVBoxLayout(pCell);
        // Without margins the single entry fills the cell exactly, which is why the place holder
        // is expected at (0, 0, 20, 20).
        pLayout->setContentsMargins(0, 0, 0, 0);
        pPanel = new QLabel("panel");
        pPanel->setObjectName("panel");
        pPanel->setAutoFillBackground(true);
        pLayout->addWidget(pPanel);
        pPanel->setProperty("layoutOption_popup", true);
        if (szResize)
            pPanel->setProperty("layoutOption_hiResize", szResize);
        if (szOffset)
            pPanel->setProperty("layoutOption_hiOffset", szOffset);
    }
    void showAndSettle()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Layout requests and other posted events are worked off here, so the panel has reached
        // its final place before a test reads it.
        QApplication::processEvents();
    }
};
} // namespace

TEST(CLayoutChangeTest, LowMarginsReachOverTheNeighbourOrInsetTheCell)
{
    struct
    {
        const char* szMargins;
        // The sign is the reverse of the option's: a bottom margin of -17 moves the bottom edge 17
        // pixels out, while 5 on each side pulls each edge 5 pixels in.
        QMargins growth; // how far each edge moves out of the cell
    } cases[] = {{"0,0,0,-17", QMargins(0, 0, 0, 17)}, {"5,5,5,5", QMargins(-5, -5, -5, -5)}};
    for (const auto& c : cases)
    {
        // Two equal columns are laid out side by side and only one gets the option, so the
        // expected geometry comes from the plain one and doesn't depend on font or style.
        SColumn plain, changed;
        changed.pMiddle->setProperty("layoutOption_lowMargin", c.szMargins);
        ASSERT_TRUE(CLayoutWidgetItem::applyMargins(changed.pMiddle));
        EXPECT_TRUE(isChangeItem(changed.pLayout, 1));
        plain.layOut();
        changed.layOut();
        EXPECT_EQ(changed.pMiddle->geometry(), plain.pMiddle->geometry().marginsAdded(c.growth)) << c.szMargins;
        // the neighbours keep their cells
        EXPECT_EQ(changed.pBottom->geometry(), plain.pBottom->geometry());
        EXPECT_EQ(changed.pTop->geometry(), plain.pTop->geometry());
        // a later layout pass does not add the margins up
        changed.window.resize(220, 220);
        plain.window.resize(220, 220);
        plain.pLayout->activate();
        changed.pLayout->activate();
        EXPECT_EQ(changed.pMiddle->geometry(), plain.pMiddle->geometry().marginsAdded(c.growth)) << c.szMargins;
    }
}

TEST(CLayoutChangeTest, APopupIsCentredOnItsPlaceHolderAndShifted)
{
    SFloating f;
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(f.pPanel));
    auto* pStub = f.window.findChild<CLayoutStub*>();
    ASSERT_NE(pStub, nullptr);
    EXPECT_EQ(pStub->objectName(), QString("pwStub_panel"));
    EXPECT_EQ(pStub->realWidget(), f.pPanel);
    // The panel has left the cell for the window, and the stub has taken its place in the cell's
    // layout.
    EXPECT_EQ(f.pPanel->parentWidget(), &f.window);
    f.showAndSettle();
    EXPECT_EQ(pStub->geometry(), QRect(0, 0, 20, 20));
    // Across, (20 - 42) / 2 = -11 puts the left edge at 89. Down, (20 - 41) / 2 = -10.5 goes to
    // -11, so the top would be 89, and the offset of -6 makes it 83.
    EXPECT_EQ(f.pPanel->geometry(), QRect(89, 83, 42, 41));
    EXPECT_TRUE(f.pPanel->isVisible());
    EXPECT_EQ(f.pPanel->minimumSize(), QSize(42, 41));
    EXPECT_EQ(f.pPanel->maximumSize(), QSize(42, 41));
    // the window's last child: above everything
    EXPECT_EQ(f.window.children().last(), f.pPanel);

    // the place holder moves with its cell, the panel follows
    f.pCell->move(150, 40);
    QApplication::processEvents();
    EXPECT_EQ(f.pPanel->geometry(), QRect(139, 23, 42, 41));
}

TEST(CLayoutChangeTest, HiResizeZeroFixesTheSizeHintAndNoneKeepsTheSize)
{
    SFloating hinted("0,0", nullptr);
    // The hint is read before the option is applied, so the comparison has a value that the call
    // had no part in.
    const QSize szHint = hinted.pPanel->sizeHint();
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(hinted.pPanel));
    EXPECT_EQ(hinted.pPanel->minimumSize(), szHint);
    EXPECT_EQ(hinted.pPanel->maximumSize(), szHint);

    SFloating own("-1,-1", nullptr);
    // The size is given before the call, because "-1,-1" keeps whatever size the panel has then,
    // also through the later showing.
    own.pPanel->resize(50, 30);
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(own.pPanel));
    own.showAndSettle();
    EXPECT_EQ(own.pPanel->size(), QSize(50, 30));
}

TEST(CLayoutChangeTest, ThePanelFollowsThePlaceHoldersVisibility)
{
    // With the option set, the place holder neither shows nor hides the panel: it is still hidden
    // after the window appears, must be shown by hand, and then stays while the cell hides.
    for (bool bAutoHideDisable : {false, true})
    {
        SFloating f;
        f.pPanel->setProperty("layoutOption_autoHideDisable", bAutoHideDisable);
        ASSERT_TRUE(CLayoutWidgetItem::applyMargins(f.pPanel));
        f.showAndSettle();
        if (bAutoHideDisable)
        {
            EXPECT_FALSE(f.pPanel->isVisible());
            f.pPanel->show();
        }
        f.pCell->hide();
        EXPECT_EQ(f.pPanel->isVisible(), bAutoHideDisable);
        // This label becomes the window's last child, so the panel can be last again below only if
        // showing the cell raised it.
        auto* pOther = new QLabel("later", &f.window);
        pOther->show();
        f.pCell->show();
        EXPECT_TRUE(f.pPanel->isVisible());
        if (!bAutoHideDisable)
            EXPECT_EQ(f.window.children().last(), f.pPanel); // raised again
    }
    // hidden directly, the panel comes back with the next watched event
    SFloating f;
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(f.pPanel));
    f.showAndSettle();
    f.pPanel->hide();
    EXPECT_FALSE(f.pPanel->isVisible());
    // One pixel is enough, but the position has to differ, since moving a widget to where it
    // already is sends no event.
    f.pCell->move(101, 100);
    EXPECT_TRUE(f.pPanel->isVisible());
}

TEST(CLayoutChangeTest, FilterWidgetsReplaceThePanelToo)
{
    SFloating f;
    auto* pBottom = new QLabel("bottom", &f.window);
    // The option names widgets by object name, so the name has to be in place before applyMargins
    // looks for it.
    pBottom->setObjectName("panel_bottom");
    f.pPanel->setProperty("layoutOption_filterEvent", "panel_bottom,nothing");
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(f.pPanel));
    EXPECT_TRUE(capture.contains("ASSERT(0)")); // "nothing" is skipped
    f.showAndSettle();
    f.pPanel->hide();
    // The cell isn't touched after the panel is hidden, so it is the resize of this label that
    // brings the panel back.
    pBottom->resize(30, 30);
    EXPECT_TRUE(f.pPanel->isVisible());
}

TEST(CLayoutChangeTest, NestedLayoutsAreSearchedAndEntriesKeepTheirPlaceAndStretch)
{
    QWidget window;
    auto* pOuter = new QVBoxLayout(&window);
    auto* pRow = new QHBoxLayout;
    pOuter->addWidget(new QLabel("above"));
    // The target lies in the inner row while the window's own layout is the outer one, so a search
    // of the outer entries alone wouldn't find it. The stretches 1, 3, 2 and 4 all differ, so a
    // swapped or lost one shows.
    pOuter->addLayout(pRow, 4);
    auto* pA = new QLabel("a");
    auto* pTarget = new QLabel("target");
    auto* pC = new QLabel("c");
    pRow->addWidget(pA, 1);
    pRow->addWidget(pTarget, 3, Qt::AlignTop);
    pRow->addWidget(pC, 2);
    pTarget->setProperty("layoutOption_lowOffset", "0,2");
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(pTarget));
    ASSERT_EQ(pRow->count(), 3);
    EXPECT_TRUE(isChangeItem(pRow, 1));
    EXPECT_EQ(pRow->itemAt(0)->widget(), pA);
    EXPECT_EQ(pRow->itemAt(2)->widget(), pC);
    EXPECT_EQ(pRow->stretch(0), 1);
    EXPECT_EQ(pRow->stretch(1), 3);
    EXPECT_EQ(pRow->stretch(2), 2);
    EXPECT_EQ(pRow->itemAt(1)->alignment(), Qt::AlignTop);
    EXPECT_EQ(pOuter->stretch(1), 4);

    // a grid keeps the cell and its span
    QWidget gridWindow;
    auto* pGrid = new QGridLayout(&gridWindow);
    auto* pCell = new QLabel("cell");
    pGrid->addWidget(new QLabel("0,0"), 0, 0);
    pGrid->addWidget(pCell, 1, 0, 1, 2);
    pGrid->addWidget(new QLabel("0,1"), 0, 1);
    pCell->setProperty("layoutOption_lowMargin", "1,1,1,1");
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(pCell));
    // The index is looked up again because a grid's item order may change when an entry is
    // replaced; what must stay is row 1, column 0 and the span of 1 x 2.
    const int nIndex = pGrid->indexOf(pCell);
    ASSERT_GE(nIndex, 0);
    int nRow, nColumn, nRowSpan, nColumnSpan;
    pGrid->getItemPosition(nIndex, &nRow, &nColumn, &nRowSpan, &nColumnSpan);
    EXPECT_EQ(QList<int>({nRow, nColumn, nRowSpan, nColumnSpan}), QList<int>({1, 0, 1, 2}));
    EXPECT_TRUE(isChangeItem(pGrid, nIndex));
}

TEST(CLayoutChangeTest, BadOptionsChangeNothing)
{
    tz::test::CLoggingSwitch logging;
    struct
    {
        // A plain literal becomes a QString inside the QVariant, which is the type the options
        // need. The byte array case has to be wrapped explicitly and is refused although its text
        // is well formed. In "1,,2,3,4" the empty part is dropped, which leaves the four numbers a
        // margin needs.
        const char* szName;
        QVariant value;
        bool bResult;
        bool bReplaced;
    } cases[] = {
        {"layoutOption_hiMargin", "1,2,3", false, false},
        {"layoutOption_hiMargin", "1,,2,3,4", true, true},
        {"layoutOption_lowOffset", "1", false, false},
        {"layoutOption_lowResize", "1,2,3", false, false},
        {"layoutOption_filterEvent", "panel_bottom", false, false},
        {"layoutOption_lowMargin", QVariant(QByteArray("0,0,0,-17")), false, false}, // not a string
        {"layoutOption_lowResize", "30,20", true, true},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case keeps an earlier refusal's message from counting for the
        // next one.
        tz::test::CMessageCapture capture;
        SColumn column;
        column.pMiddle->setProperty(c.szName, c.value);
        EXPECT_EQ(CLayoutWidgetItem::applyMargins(column.pMiddle), c.bResult)
            << c.szName << " " << c.value.toString().toStdString();
        EXPECT_EQ(isChangeItem(column.pLayout, 1), c.bReplaced) << c.szName;
        EXPECT_EQ(column.pLayout->itemAt(1)->widget(), column.pMiddle);
        EXPECT_EQ(column.pLayout->count(), 3);
        // A refusal and its assertion message go together: the message must be there when the
        // result is false and absent when it is true.
        EXPECT_EQ(capture.contains("ASSERT("), !c.bResult) << c.szName;
    }
    tz::test::CMessageCapture capture;
    EXPECT_FALSE(CLayoutWidgetItem::applyMargins(nullptr));
    // a parent without a layout: true, unchanged, with the assertion
    QWidget bare;
    auto* pChild = new QLabel("child", &bare);
    pChild->setProperty("layoutOption_lowMargin", "0,0,0,-17");
    capture.clear();
    EXPECT_TRUE(CLayoutWidgetItem::applyMargins(pChild));
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
    // no parent at all
    QLabel orphan;
    orphan.setProperty("layoutOption_lowMargin", "0,0,0,-17");
    EXPECT_FALSE(CLayoutWidgetItem::applyMargins(&orphan));
}

TEST(CLayoutChangeTest, LowResizeFixesTheCell)
{
    SColumn column;
    column.pMiddle->setProperty("layoutOption_lowResize", "30,20");
    ASSERT_TRUE(CLayoutWidgetItem::applyMargins(column.pMiddle));
    // No layout pass has run yet, so the fixed size is set by applyMargins itself.
    EXPECT_EQ(column.pMiddle->minimumSize(), QSize(30, 20));
    EXPECT_EQ(column.pMiddle->maximumSize(), QSize(30, 20));
}
