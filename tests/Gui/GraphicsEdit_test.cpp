// The editable text item of the thumbnail list's in-place editors: an editor from construction, scrolling
// inside a maximum height, the wheel as Up and Down, no frame, the context-menu flag and the length limit.

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

#include "Gui/CGraphicsEdit.h"
#include "support/WidgetGrab.h"

namespace
{
// Exposes what subclasses see and records the flag at each focus loss.
class CTestEdit : public CGraphicsEdit
{
public:
    using CGraphicsEdit::CGraphicsEdit;
    using CGraphicsEdit::inputMethodQuery;
    bool inContextMenu() const { return m_bInContextMenu; }
    QList<bool> m_flagsAtFocusOut;

protected:
    void focusOutEvent(QFocusEvent* pEvent) override
    {
        m_flagsAtFocusOut << m_bInContextMenu;
        CGraphicsEdit::focusOutEvent(pEvent);
    }
};

// A shown and active view over a scene holding one edit at (20, 20).
struct SEditView
{
    SEditView()
    {
        scene.setSceneRect(0, 0, 400, 300);
        view.setScene(&scene);
        view.resize(420, 320);
        pEdit = new CTestEdit(nullptr, &scene);
        pEdit->setPos(20, 20);
        pEdit->setTextWidth(200);
        view.show();
        view.activateWindow();
        active = QTest::qWaitForWindowActive(&view);
        view.setFocus();
        pEdit->setFocus();
    }
    QPoint viewPoint(const QPointF& itemPoint) const { return view.mapFromScene(pEdit->mapToScene(itemPoint)); }
    void type(const QString& strText) { QTest::keyClicks(view.viewport(), strText); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.viewport(), key, modifiers);
    }

    QGraphicsScene scene;
    QGraphicsView view;
    CTestEdit* pEdit = nullptr;
    bool active = false;
};

int cursorBlock(const CGraphicsEdit& edit)
{
    return edit.textCursor().blockNumber();
}
} // namespace

TEST(GraphicsEdit, ANewItemIsAnEditor)
{
    QGraphicsScene scene;
    auto* pEdit = new CGraphicsEdit(nullptr, &scene);
    EXPECT_EQ(pEdit->scene(), &scene);
    EXPECT_TRUE(pEdit->toPlainText().isEmpty());
    EXPECT_EQ(pEdit->textInteractionFlags(), Qt::TextEditorInteraction);
    EXPECT_TRUE(pEdit->flags() & QGraphicsItem::ItemIsFocusable);
    EXPECT_FALSE(pEdit->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(pEdit->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(pEdit->acceptDrops());
    EXPECT_TRUE(pEdit->acceptHoverEvents());
    EXPECT_EQ(pEdit->cursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(pEdit->type(), 8);
    EXPECT_NE(pEdit->qt_metacast("QGraphicsItem"), nullptr);
    EXPECT_NE(pEdit->qt_metacast("CGraphicsEdit"), nullptr);
    EXPECT_FALSE(pEdit->boundingRect().isEmpty()); // an empty document still has its margins

    // A child item is not added to the scene a second time.
    auto* pChild = new CGraphicsEdit(QStringLiteral("имя"), pEdit, &scene);
    EXPECT_EQ(pChild->parentItem(), pEdit);
    EXPECT_EQ(pChild->toPlainText(), QStringLiteral("имя"));

    pEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    EXPECT_FALSE(pEdit->flags() & QGraphicsItem::ItemIsFocusable);
    pEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    EXPECT_TRUE(pEdit->flags() & QGraphicsItem::ItemIsFocusable);
}

TEST(GraphicsEdit, NoFrameWhenSelectedOrFocused)
{
    CGraphicsEdit edit;
    const QRect bounds = edit.boundingRect().toAlignedRect();
    QImage image(bounds.size() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QStyleOptionGraphicsItem option;
    option.state = QStyle::State_Selected | QStyle::State_HasFocus;
    option.exposedRect = edit.boundingRect();
    {
        QPainter painter(&image);
        painter.translate(2, 2);
        edit.paint(&painter, &option, nullptr);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << ", " << y;
}

TEST(GraphicsEdit, MaximumHeightScrollsTheTextToTheCursor)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    edit.document()->setDocumentMargin(0);
    edit.setMaximumHeight(40);
    QSignalSpy geometry(&edit, &CGraphicsEdit::geometryChanged);
    v.type("one");
    for (const char* pLine : {"two", "three", "four", "five"})
    {
        v.key(Qt::Key_Return);
        v.type(pLine);
    }
    ASSERT_EQ(edit.document()->blockCount(), 5);
    EXPECT_DOUBLE_EQ(edit.boundingRect().height(), 40);
    ASSERT_FALSE(geometry.isEmpty());
    // Emitted only while the height still changed, the last time on reaching 40.
    qreal fLast = 0;
    for (const QList<QVariant>& arguments : geometry)
    {
        const QRectF rect = arguments.at(0).toRectF();
        EXPECT_GT(rect.height(), fLast);
        fLast = rect.height();
    }
    EXPECT_DOUBLE_EQ(fLast, 40);

    // The cursor's line is inside the visible 40 pixels.
    const qreal fOffset = edit.controlOffset().y();
    EXPECT_GT(fOffset, 0);
    const QRectF cursorRect = edit.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_GE(cursorRect.top(), 0);
    EXPECT_LE(cursorRect.bottom(), 40.5);
    // Input-method answers come back moved by the negative offset.
    EXPECT_NEAR(cursorRect.top(), edit.cursorTop() - fOffset, 1);

    // Back on the first line the offset is that line's top again.
    v.key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(cursorBlock(edit), 0);
    EXPECT_DOUBLE_EQ(edit.controlOffset().y(), 0);
}

TEST(GraphicsEdit, EventsReachTheTextMovedByTheOffset)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    edit.document()->setDocumentMargin(0);
    edit.setMaximumHeight(40);
    edit.setPlainText("one\ntwo\nthree\nfour\nfive");
    v.key(Qt::Key_End, Qt::ControlModifier);
    const qreal fOffset = edit.controlOffset().y();
    ASSERT_GT(fOffset, 0);
    // A click near the item's top lands on the line at that height plus the offset.
    const QTextBlock expected = edit.document()->findBlockByNumber(0);
    QTextBlock target = expected;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
    {
        const QRectF rect = edit.document()->documentLayout()->blockBoundingRect(b);
        if (rect.top() <= fOffset + 2 && rect.bottom() > fOffset + 2)
            target = b;
    }
    ASSERT_GT(target.blockNumber(), 0);
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, v.viewPoint(QPointF(5, 2)));
    EXPECT_EQ(cursorBlock(edit), target.blockNumber());
}

TEST(GraphicsEdit, MaximumSetAfterLayoutWaitsForTheNextSizeChange)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    edit.setPlainText("one\ntwo\nthree\nfour\nfive");
    const qreal fHeight = edit.boundingRect().height();
    ASSERT_GT(fHeight, 40);
    edit.setMaximumHeight(40);
    EXPECT_DOUBLE_EQ(edit.boundingRect().height(), fHeight);
    v.key(Qt::Key_End, Qt::ControlModifier);
    v.key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(edit.boundingRect().height(), 40);
}

TEST(GraphicsEdit, WheelMovesTheCursorAndNotTheView)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    edit.setPlainText("one\ntwo\nthree");
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->findBlockByNumber(1).position());
    edit.setTextCursor(cursor);

    struct SCase
    {
        int nDelta;
        int nBlock;
    };
    for (const SCase& c : {SCase{120, 0}, SCase{-120, 1}, SCase{-120, 2}})
    {
        QGraphicsSceneWheelEvent direct(QEvent::GraphicsSceneWheel);
        direct.setDelta(c.nDelta);
        direct.setOrientation(Qt::Vertical);
        direct.ignore();
        v.scene.sendEvent(&edit, &direct);
        EXPECT_TRUE(direct.isAccepted());
        EXPECT_EQ(cursorBlock(edit), c.nBlock) << c.nDelta;
    }

    // Through the view: a scene taller than the view scrolls under empty space, not under the item.
    v.scene.setSceneRect(0, 0, 400, 3000);
    QScrollBar* pBar = v.view.verticalScrollBar();
    pBar->setValue(0);
    QApplication::processEvents();
    const auto turn = [&](const QPoint& at)
    {
        QWheelEvent event(at, v.view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.view.viewport(), &event);
    };
    turn(v.viewPoint(QPointF(10, 8)));
    EXPECT_EQ(pBar->value(), 0);
    turn(QPoint(380, 300));
    EXPECT_GT(pBar->value(), 0);
}

TEST(GraphicsEdit, LengthLimit)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    edit.setMaxLength(5);

    // Typed one by one: the count includes the final paragraph separator, so four letters stay.
    v.type("abcdef");
    EXPECT_EQ(edit.toPlainText(), "abcd");
    EXPECT_EQ(edit.textCursor().position(), 4);
    // A cut rewrites the document as plain text: no undo history is left.
    EXPECT_FALSE(edit.document()->isUndoAvailable());

    // Pasted after two letters: the end of the paste goes.
    edit.setPlainText("ab");
    v.key(Qt::Key_End);
    QApplication::clipboard()->setText("xyz");
    v.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.toPlainText(), "abxy");
    EXPECT_EQ(edit.textCursor().position(), 4);

    // A line break counts as one character.
    edit.setPlainText("ab");
    v.key(Qt::Key_End);
    v.key(Qt::Key_Return);
    v.type("cd");
    EXPECT_EQ(edit.toPlainText(), "ab\nc");
}

TEST(GraphicsEdit, LimitersAttachOnlyForPositiveLengths)
{
    CGraphicsEdit edit;
    const auto limiters = [&] { return edit.document()->findChildren<CDocumentLimiter*>().size(); };
    edit.setMaxLength(0);
    edit.setMaxLength(-4);
    EXPECT_EQ(limiters(), 0);
    edit.setMaxLength(10);
    edit.setMaxLength(12);
    EXPECT_EQ(limiters(), 2); // every call one more, none removed
}

TEST(GraphicsEdit, TextAlreadyOverTheLimitIsCutFromInside)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    edit.setPlainText("abcdefgh");
    edit.setMaxLength(5);
    EXPECT_EQ(edit.toPlainText(), "abcdefgh"); // nothing happens until the next change
    v.key(Qt::Key_Home);
    v.type("x");
    // The excess of five would start four characters before the text: it leaves from the start instead.
    EXPECT_EQ(edit.toPlainText(), "efgh");
    EXPECT_EQ(edit.textCursor().position(), 0);
}

TEST(GraphicsEdit, TabIsTypedUnlessItChangesFocus)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    v.type("a");
    v.key(Qt::Key_Tab);
    v.type("b");
    EXPECT_EQ(edit.toPlainText(), "a\tb");

    edit.setTabChangesFocus(true);
    edit.setPlainText("");
    v.key(Qt::Key_Tab);
    EXPECT_FALSE(edit.toPlainText().contains('\t'));
}

TEST(GraphicsEdit, ContextMenuKeepsTheFocusAndFlagsItsOwnFocusLoss)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    edit.setPlainText("text");
    ASSERT_TRUE(edit.hasFocus());

    const QPoint at = v.viewPoint(QPointF(10, 8));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, v.view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(v.view.viewport(), &event);
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(pMenu, nullptr);
    EXPECT_GE(pMenu->actions().size(), 5); // the engine's standard edit menu
    // The menu's popup took the focus while the flag was up, so a subclass can tell that loss apart.
    ASSERT_FALSE(edit.m_flagsAtFocusOut.isEmpty());
    for (bool bFlag : edit.m_flagsAtFocusOut)
        EXPECT_TRUE(bFlag);
    pMenu->close();
    QTRY_VERIFY(edit.hasFocus());
    EXPECT_FALSE(edit.inContextMenu());
}

TEST(GraphicsEdit, MarginPressesMoveAMovableItem)
{
    SEditView v;
    ASSERT_TRUE(v.active);
    CTestEdit& edit = *v.pEdit;
    edit.setPlainText("text");
    edit.setFlag(QGraphicsItem::ItemIsMovable);
    const QPointF start = edit.pos();

    // Inside the text: the press goes to the text, the item stays.
    QTest::mousePress(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, v.viewPoint(QPointF(20, 10)));
    QTest::mouseMove(v.view.viewport(), v.viewPoint(QPointF(60, 40)));
    QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, v.viewPoint(QPointF(60, 40)));
    EXPECT_EQ(edit.pos(), start);

    // On the 4-pixel document margin: the item's own handling moves it.
    const QPoint from = v.viewPoint(QPointF(1, 1));
    QTest::mousePress(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, from + QPoint(30, 20), v.view.viewport()->mapToGlobal(from + QPoint(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.view.viewport(), &move);
    QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(30, 20));
    EXPECT_EQ(edit.pos(), start + QPointF(30, 20));
}

TEST(GraphicsEdit, LookedAt)
{
    SEditView v;
    if (!v.active || tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "grabs only with TZ_GRAB_DIR";
    v.scene.setBackgroundBrush(QColor(240, 240, 240));
    CTestEdit& edit = *v.pEdit;
    edit.setMaximumHeight(40);
    QFont font("Arial");
    font.setPixelSize(12);
    edit.setFont(font);
    edit.setPlainText(QStringLiteral("Первая строка\nвторая\nтретья\nчетвёртая\nпятая"));
    v.key(Qt::Key_End, Qt::ControlModifier);
    auto* pFrame =
        v.scene.addRect(edit.mapRectToScene(edit.boundingRect()).adjusted(-1, -1, 1, 1), QPen(QColor(255, 0, 0, 90)));
    pFrame->setZValue(-1);
    v.view.resize(260, 90);
    v.view.centerOn(edit.mapToScene(edit.boundingRect().center()));
    EXPECT_DOUBLE_EQ(edit.boundingRect().height(), 40);
    EXPECT_TRUE(tz::test::grabWidget(&v.view, "graphics_edit_five_lines"));
}
