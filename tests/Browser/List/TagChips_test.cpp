// The tag panel of thumbnails: its labels and their placement over two rows, cut tags, the hover fades,
// tags that the list shows, clicks that show a tag's pictures, and the inline entry that edits the tags.

#include <QCompleter>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "Browser/CGraphicsTextItem.h"
#include "List/CImageThumbMetaViewer.h"
#include "TagChipsFixture.h"
#include "support/TestEnvironment.h"

using namespace tz::test;

namespace
{
const QString c_strAdd = QStringLiteral("Добавить метки ");
const QString c_strEdit = QStringLiteral("изменить");

int iconWidth(CSettings::IMAGE_ID id)
{
    return CSettings::getInstance().pixmap(id).width();
}
int iconHeight(CSettings::IMAGE_ID id)
{
    return CSettings::getInstance().pixmap(id).height();
}
int rowHeight()
{
    return QFontMetrics(chipFont()).height() + 2;
}
} // namespace

class TagChipsTest : public CTagChipsTest
{
};

TEST_F(TagChipsTest, LabelsHoldEachTagOnceAndEndWithTheButtons)
{
    SListView sv;
    CTumbTagsViewer* pPanel = addPanel(sv, 240, {});

    // No tag: the one add button, the add icon at its right.
    EXPECT_EQ(pPanel->labels(), QStringList{c_strAdd});
    EXPECT_TRUE(pPanel->tags().isEmpty());
    ASSERT_EQ(pPanel->rects().size(), 1);
    EXPECT_EQ(pPanel->texts(), QStringList{c_strAdd});
    EXPECT_EQ(pPanel->chipCount(), 0);
    const int nAddH = qMax(textHeight(c_strAdd), iconHeight(CSettings::IMG_THUMB_ADDTAG0)) + 2;
    EXPECT_EQ(pPanel->rects().at(0),
              QRect(4, 0, textWidth(c_strAdd) + 8 + iconWidth(CSettings::IMG_THUMB_ADDTAG0), nAddH));
    EXPECT_EQ(pPanel->boundingRect(), QRectF(0, 0, 240, nAddH));

    struct SCase
    {
        QStringList lstIn;
        QStringList lstTags;
    };
    const SCase aCases[] = {
        {{"море", "закат", "море"}, {"море", "закат"}},
        {{"a", "A"}, {"a", "A"}},
        {{"Пляж", "пляж", "Пляж", "пляж"}, {"Пляж", "пляж"}},
    };
    for (const SCase& c : aCases)
    {
        pPanel->setTags(c.lstIn);
        EXPECT_EQ(pPanel->tags(), c.lstTags) << c.lstIn.join(',').toStdString();
        EXPECT_EQ(pPanel->chipCount(), c.lstTags.size());
        EXPECT_EQ(pPanel->texts().mid(0, c.lstTags.size()), c.lstTags);
        EXPECT_EQ(pPanel->texts().last(), c_strEdit);
    }

    // A width of 0 or less keeps what is placed.
    pPanel->setTags({QStringLiteral("море"), QStringLiteral("закат")});
    const QList<QRect> lstBefore = pPanel->rects();
    const QStringList lstTexts = pPanel->texts();
    for (int nWidth : {0, -40})
    {
        pPanel->setWidth(nWidth);
        EXPECT_EQ(pPanel->rects(), lstBefore) << nWidth;
        EXPECT_EQ(pPanel->texts(), lstTexts) << nWidth;
    }
}

TEST_F(TagChipsTest, ButtonsFlowOverTwoRowsAndTheRestGoesBehindPlusN)
{
    SListView sv;
    CTumbTagsViewer* pPanel = addPanel(sv, 240, {});
    const int nEditW = iconWidth(CSettings::IMG_THUMB_ADDTAG1);
    const int nEditH = iconHeight(CSettings::IMG_THUMB_ADDTAG1);
    const int nDotsW = textWidth(QStringLiteral("w..."));

    // Two short tags in one row: chips of their text plus eight, the edit icon after them, gaps of two.
    pPanel->setTags({QStringLiteral("sea"), QStringLiteral("закат")});
    const int w0 = textWidth(QStringLiteral("sea")) + 8;
    const int w1 = textWidth(QStringLiteral("закат")) + 8;
    const QList<QRect> lstTwo = {QRect(4, 0, w0, textHeight(QStringLiteral("sea")) + 2),
                                 QRect(4 + w0 + 2, 0, w1, textHeight(QStringLiteral("закат")) + 2),
                                 QRect(4 + w0 + 2 + w1 + 2, 0, nEditW, nEditH + 2)};
    EXPECT_EQ(pPanel->rects(), lstTwo);
    EXPECT_EQ(pPanel->moreIndex(), 0);
    EXPECT_EQ(pPanel->boundingRect().height(), nEditH + 2);

    struct SCase
    {
        int nTags;
        int nWidth;
    };
    const SCase aCases[] = {{1, 200},  {2, 120},  {5, 120},  {6, 180}, {9, 150},
                            {15, 160}, {15, 240}, {20, 100}, {40, 300}};
    for (const SCase& c : aCases)
    {
        const QStringList lstTags = numberedTags(c.nTags);
        pPanel->setWidth(c.nWidth);
        pPanel->setTags(lstTags);
        const std::string strCase = std::to_string(c.nTags) + " tags in " + std::to_string(c.nWidth);
        const QList<QRect>& rects = pPanel->rects();
        const int k = pPanel->chipCount();
        ASSERT_GE(rects.size(), 1) << strCase;

        // Rows start at x 4, the second one row height and a gap of one below the first; in a row every
        // button follows the one before it after a gap of two.
        int nRowOfPrevious = -1;
        for (int i = 0; i < rects.size(); ++i)
        {
            const QRect& r = rects.at(i);
            const int nRow = r.top() == 0 ? 0 : 1;
            EXPECT_TRUE(r.top() == 0 || r.top() == rowHeight() + 1) << strCase << " position " << i;
            if (nRow != nRowOfPrevious)
            {
                EXPECT_EQ(r.left(), 4) << strCase << " position " << i;
            }
            else
            {
                EXPECT_EQ(r.left(), rects.at(i - 1).left() + rects.at(i - 1).width() + 2) << strCase << " " << i;
            }
            nRowOfPrevious = nRow;
        }
        // Tag chips carry their tag, whole or cut, eight wider than their text.
        for (int i = 0; i < k; ++i)
        {
            const QString& strText = pPanel->texts().at(i);
            EXPECT_TRUE(lstTags.at(i).startsWith(strText)) << strCase;
            EXPECT_EQ(pPanel->faded().at(i), strText != lstTags.at(i)) << strCase;
            if (!pPanel->faded().at(i))
            {
                EXPECT_EQ(rects.at(i).width(), textWidth(strText) + 8) << strCase;
            }
        }
        // The room a row keeps: what the second row places leaves the edit icon room.
        for (int i = 0; i < k; ++i)
        {
            if (rects.at(i).top() > 0 && pPanel->moreIndex() != 0)
            {
                EXPECT_LE(rects.at(i).right() + 1 + 2 + nEditW, c.nWidth) << strCase;
            }
        }

        if (k == lstTags.size())
        {
            // All placed: the edit icon ends the panel.
            EXPECT_EQ(pPanel->moreIndex(), 0) << strCase;
            ASSERT_EQ(rects.size(), k + 1) << strCase;
        }
        else
        {
            // Row two ends with "+N", N the tags left out, and the edit icon.
            ASSERT_NE(pPanel->moreIndex(), 0) << strCase;
            EXPECT_EQ(pPanel->moreIndex(), k) << strCase;
            ASSERT_EQ(rects.size(), k + 2) << strCase;
            const QString strMore = QStringLiteral("+%1").arg(lstTags.size() - k);
            EXPECT_EQ(pPanel->texts().at(k), strMore) << strCase;
            EXPECT_EQ(rects.at(k).top(), rowHeight() + 1) << strCase;
            EXPECT_EQ(rects.at(k).size(), QSize(textWidth(strMore), textHeight(strMore))) << strCase;
            // The edit icon whole, as anywhere else.
            EXPECT_EQ(rects.at(k + 1).size(), QSize(nEditW, nEditH + 2)) << strCase;
            // The next tag would not have found room before them.
            const int nRoom = c.nWidth - rects.at(k).left() - nEditW - textWidth(strMore) - 2 * 2;
            EXPECT_LT(nRoom, nDotsW) << strCase;
            EXPECT_EQ(pPanel->tags(), lstTags) << strCase;
        }
        EXPECT_EQ(pPanel->texts().last(), c_strEdit) << strCase;
        EXPECT_EQ(pPanel->boundingRect().height(), rects.last().bottom() + 1) << strCase;
    }
}

TEST_F(TagChipsTest, ATagTooLongForTheRoomIsCutAndFadesOut)
{
    SListView sv;
    const QString strLong = QStringLiteral("Финский залив вечером после грозы");
    CTumbTagsViewer* pPanel = addPanel(sv, 150, {QStringLiteral("sea"), strLong});
    ASSERT_EQ(pPanel->chipCount(), 2);
    EXPECT_FALSE(pPanel->faded().at(0));
    ASSERT_TRUE(pPanel->faded().at(1));

    // Cut to the length Qt's eliding gives for the room less four, with the letters instead of the dots.
    const QRect& r1 = pPanel->rects().at(1);
    const int nAvail = 150 - r1.left();
    const QString strElided = QFontMetrics(chipFont()).elidedText(strLong, Qt::ElideRight, nAvail - 4);
    EXPECT_EQ(pPanel->texts().at(1), strLong.left(strElided.length()));
    EXPECT_FALSE(pPanel->texts().at(1).contains(QChar(0x2026)));
    EXPECT_EQ(r1.width(), textWidth(strElided) + 8);
    EXPECT_EQ(r1.top(), 0);

    // The cut chip's text fades out over its last fifth; the same chip uncut is drawn alike before that.
    const QColor text(255, 255, 255);
    const QColor back(0, 0, 0);
    const QImage faded =
        CTumbTagsViewer::makeChipPixmap(pPanel->texts().at(1), true, pPanel->font(), r1, text, back).toImage();
    const QImage whole =
        CTumbTagsViewer::makeChipPixmap(pPanel->texts().at(1), false, pPanel->font(), r1, text, back).toImage();
    ASSERT_EQ(faded.size(), r1.size());
    auto brightness = [](const QImage& image, int nFrom, int nTo)
    {
        int nSum = 0;
        for (int x = nFrom; x < nTo; ++x)
            for (int y = 0; y < image.height(); ++y)
                nSum += qGray(image.pixel(x, y));
        return nSum;
    };
    const int w = r1.width();
    EXPECT_EQ(brightness(faded, 0, w * 6 / 10), brightness(whole, 0, w * 6 / 10));
    EXPECT_LT(brightness(faded, w * 9 / 10 - 4, w - 4), brightness(whole, w * 9 / 10 - 4, w - 4) / 2);
}

TEST_F(TagChipsTest, AHoveredChipFadesInOverTenTicksAndHandsOverToTheNext)
{
    SListView sv;
    CTumbTagsViewer* pPanel = addPanel(sv, 240, {QStringLiteral("море"), QStringLiteral("закат")});
    const QPointF pt0 = QRectF(pPanel->rects().at(0)).center();
    const QPointF pt1 = QRectF(pPanel->rects().at(1)).center();

    hoverAt(pPanel, pt0, QEvent::GraphicsSceneHoverEnter);
    hoverAt(pPanel, pt0);
    EXPECT_EQ(pPanel->currentTag(), 0);
    EXPECT_EQ(pPanel->cursor().shape(), Qt::PointingHandCursor);
    for (int i = 1; i <= 10; ++i)
    {
        // The mouse keeps moving over the chip: one step per tick all the same.
        hoverAt(pPanel, pt0 + QPointF(i % 3, 0));
        tick(1);
        EXPECT_NEAR(pPanel->opacities().at(0), i / 10.0, 1e-9) << i;
    }
    EXPECT_EQ(pPanel->opacities().at(0), 1.0);
    EXPECT_EQ(pPanel->steps().at(0), 0.0);

    // On to the next chip: the first fades out as the second fades in, however often the mouse moves.
    for (int i = 1; i <= 4; ++i)
    {
        hoverAt(pPanel, pt1);
        hoverAt(pPanel, pt1 + QPointF(1, 0));
        tick(1);
        EXPECT_NEAR(pPanel->opacities().at(0), 1 - i / 10.0, 1e-9) << i;
        EXPECT_NEAR(pPanel->opacities().at(1), i / 10.0, 1e-9) << i;
    }
    // Off the chips: the second turns back where it stands.
    hoverAt(pPanel, QPointF(pPanel->boundingRect().width() - 2, 1));
    EXPECT_EQ(pPanel->currentTag(), -1);
    EXPECT_EQ(pPanel->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(pPanel->toolTip().isEmpty());
    tick(4);
    EXPECT_EQ(pPanel->opacities().at(1), 0.0);
    EXPECT_NEAR(pPanel->opacities().at(0), 0.2, 1e-9);
    EXPECT_TRUE(pPanel->isAnimating());
    tick(2);
    EXPECT_EQ(pPanel->opacities().at(0), 0.0);
    // A tick that finds nothing left lets the clock go.
    tick(1);
    EXPECT_FALSE(pPanel->isAnimating());

    // Leaving the panel fades the highlight out too.
    hoverAt(pPanel, pt1);
    tick(3);
    hoverAt(pPanel, pt1, QEvent::GraphicsSceneHoverLeave);
    tick(3);
    EXPECT_EQ(pPanel->opacities().at(1), 0.0);
}

TEST_F(TagChipsTest, ShownTagsStayLitAndOtherTagsShowTheirPictures)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    sv.view.loadedTagNames() = {QStringLiteral("море")};
    CSelectKeywordRecorder posted;

    // The panel of a hover panel, so that it leaves the panel's connections cut.
    auto* pMeta = new CImageThumbMetaViewer(QLM::THUMB_BROWSER, TIfaceContainer<CImageItem>(), nullptr, nullptr);
    sv.scene.addItem(pMeta);
    pMeta->placeAt(QPointF(0, 0), QRectF(10, 10, 200, 150));
    auto* pPanel = new CTumbTagsViewer(pMeta, 240, nullptr, true, true, nullptr);
    pPanel->setPos(10, 200);
    pPanel->setTags({QStringLiteral("закат"), QStringLiteral("море")});
    QSignalSpy spyGone(pMeta, &CImageThumbMetaViewer::signal_MetaDisapeared);

    // The shown tag is lit from the start, keeps its light under the mouse, and a click does nothing.
    EXPECT_EQ(pPanel->opacities().at(1), 1.0);
    EXPECT_EQ(pPanel->opacities().at(0), 0.0);
    clickButton(sv, pPanel, 1);
    EXPECT_EQ(pPanel->currentTag(), -1);
    EXPECT_EQ(pPanel->toolTip(), QStringLiteral("Показаны изображения содержащие метку: море"));
    tick(12);
    EXPECT_EQ(pPanel->opacities().at(1), 1.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.m_lstTags.isEmpty());

    // Another tag: posted, not run at once, with its own copy of the tag.
    clickButton(sv, pPanel, 0);
    EXPECT_EQ(pPanel->toolTip(), QStringLiteral("Показать изображения с меткой: закат"));
    EXPECT_TRUE(posted.m_lstTags.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(posted.m_lstTags, QStringList{QStringLiteral("закат")});
    EXPECT_TRUE(posted.m_lstChecked.at(0));
    EXPECT_NE(posted.m_lstData.at(0), nullptr);

    // Tool tips of long tags break the way the other thumbnail tips do.
    const QString strLong = QString(130, QLatin1Char('x'));
    pPanel->setWidth(2000);
    pPanel->setTags({strLong});
    hoverAt(pPanel, QRectF(pPanel->rects().at(0)).center());
    EXPECT_EQ(pPanel->toolTip(), g_breakLongWords(QStringLiteral("Показать изображения с меткой: ") + strLong));

    // The hover panel hears nothing more.
    pMeta->appear();
    pMeta->disappear(false);
    EXPECT_EQ(spyGone.count(), 0);
}

TEST_F(TagChipsTest, OnAPanelThatIsNotClickableOnlyTheButtonsReact)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CSelectKeywordRecorder posted;
    CActionsRecorder actions;
    CTumbTagsViewer* pPanel = addPanel(sv, 130, numberedTags(12), false);
    ASSERT_NE(pPanel->moreIndex(), 0);
    const int k = pPanel->chipCount();

    struct SCase
    {
        int nPosition;
        int nCurrent;
        QString strTip;
    };
    const SCase aCases[] = {
        {0, -1, QStringLiteral("Показать изображения с меткой: море")},
        {k - 1, -1, QStringLiteral("Показать изображения с меткой: ") + numberedTags(12).at(k - 1)},
        {k, k, QStringLiteral("еще")},
        {k + 1, k + 1, c_strEdit},
    };
    for (const SCase& c : aCases)
    {
        hoverAt(pPanel, QPointF(10, 1), QEvent::GraphicsSceneHoverEnter);
        hoverAt(pPanel, QRectF(pPanel->rects().at(c.nPosition)).center());
        EXPECT_EQ(pPanel->currentTag(), c.nCurrent) << c.nPosition;
        EXPECT_EQ(pPanel->toolTip(), c.strTip) << c.nPosition;
        if (c.nCurrent < 0)
        {
            EXPECT_EQ(pPanel->steps().at(c.nPosition), 0.0) << c.nPosition;
        }
    }

    // A chip's click does nothing, the edit button's opens the entry.
    clickButton(sv, pPanel, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.m_lstTags.isEmpty());
    EXPECT_EQ(pPanel->editMode(), 0);
    clickButton(sv, pPanel, k + 1);
    EXPECT_EQ(pPanel->editMode(), 1);
}

TEST_F(TagChipsTest, TheEntryOpensWithTheTagsAndCommitsTheTrimmedOnes)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    auto* pParent = new QGraphicsRectItem(0, 0, 300, 200);
    sv.scene.addItem(pParent);
    auto* pPanel = new CTumbTagsViewer(pParent, 240, nullptr, false, true, nullptr);
    pPanel->setPos(10, 20);
    pPanel->setTags({QStringLiteral("a"), QStringLiteral("b")});
    QSignalSpy spyChanged(pPanel, &CTumbTagsViewer::signal_TagsChanged);
    CCompleterTextEdit* pEdit = pPanel->edit();
    EXPECT_FALSE(pEdit->isVisible());
    EXPECT_FALSE(pPanel->isBusy());

    clickButton(sv, pPanel, pPanel->rects().size() - 1);
    ASSERT_EQ(pPanel->editMode(), 1);
    EXPECT_TRUE(pPanel->isBusy());
    EXPECT_TRUE(pEdit->isVisible());
    EXPECT_TRUE(pEdit->hasFocus());
    EXPECT_EQ(pEdit->toPlainText(), QStringLiteral("a, b, "));
    EXPECT_EQ(pEdit->textCursor().position(), 6);
    EXPECT_EQ(pEdit->zValue(), 102);
    EXPECT_EQ(pPanel->zValue(), 101);
    EXPECT_EQ(pParent->zValue(), 101);
    // One view: the catalogue's tags complete what is typed.
    ASSERT_NE(pEdit->completer(), nullptr);
    EXPECT_EQ(pEdit->completer()->widget(), &sv.view);
    EXPECT_EQ(pEdit->viewRect(), pPanel->viewRect());
    EXPECT_EQ(pPanel->viewRect().topLeft(), QPointF(sv.view.mapFromScene(pPanel->scenePos())));
    // The frame's keys are off while typing.
    ASSERT_FALSE(actions.m_lstFlags.isEmpty());
    EXPECT_FALSE(actions.m_lstFlags.last());
    // Hover changes nothing while editing; the chips are not drawn.
    hoverAt(pPanel, QRectF(pPanel->rects().at(0)).center());
    EXPECT_EQ(pPanel->currentTag(), pPanel->rects().size() - 1);

    pEdit->setPlainText(QStringLiteral(" x , ,y"));
    sv.key(Qt::Key_Return);
    EXPECT_EQ(spyChanged.count(), 0); // reported on a later pass
    QCoreApplication::processEvents();
    EXPECT_EQ(pPanel->tags(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(spyChanged.count(), 1);
    EXPECT_EQ(pPanel->editMode(), 0);
    EXPECT_EQ(pPanel->currentTag(), -1);
    EXPECT_FALSE(pEdit->isVisible());
    EXPECT_EQ(pPanel->zValue(), 1);
    EXPECT_EQ(pParent->zValue(), 1);
    EXPECT_TRUE(actions.m_lstFlags.last());
    QCoreApplication::processEvents();
    EXPECT_EQ(spyChanged.count(), 1);
}

TEST_F(TagChipsTest, EscapeAndFocusLossesRestoreTheChipsWithoutASignal)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    CTumbTagsViewer* pPanel = addPanel(sv, 240, {QStringLiteral("море"), QStringLiteral("закат")});
    QSignalSpy spyChanged(pPanel, &CTumbTagsViewer::signal_TagsChanged);
    const QStringList lstTags = pPanel->tags();
    const int nEdit = pPanel->rects().size() - 1;

    // Escape.
    clickButton(sv, pPanel, nEdit);
    ASSERT_EQ(pPanel->editMode(), 1);
    sv.type(QStringLiteral("лес"));
    sv.key(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(pPanel->editMode(), 0);
    EXPECT_FALSE(pPanel->edit()->isVisible());
    EXPECT_EQ(pPanel->tags(), lstTags);

    // A click elsewhere in the list.
    clickButton(sv, pPanel, nEdit);
    ASSERT_EQ(pPanel->editMode(), 1);
    sv.type(QStringLiteral("лес, "));
    QTest::mouseClick(sv.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 350));
    QCoreApplication::processEvents();
    EXPECT_EQ(pPanel->editMode(), 0);
    EXPECT_EQ(pPanel->tags(), lstTags);

    // The panel's own focus loss closes the editing at once; the entry's report comes after and changes
    // nothing.
    clickButton(sv, pPanel, nEdit);
    ASSERT_EQ(pPanel->editMode(), 1);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    sv.scene.sendEvent(pPanel, &focusOut);
    EXPECT_EQ(pPanel->editMode(), 0);
    EXPECT_FALSE(pPanel->edit()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(pPanel->editMode(), 0);
    EXPECT_EQ(pPanel->tags(), lstTags);
    EXPECT_EQ(spyChanged.count(), 0);
    EXPECT_TRUE(actions.m_lstFlags.last());
}

TEST_F(TagChipsTest, CompletionOnlyWithExactlyOneViewAndTheEntryIsCapped)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    CTumbTagsViewer* pPanel = addPanel(sv, 240, {});
    ASSERT_EQ(pPanel->rects().size(), 1);

    // A second view over the scene: no panel rectangle, no completion.
    QGraphicsView second(&sv.scene);
    clickButton(sv, pPanel, 0);
    ASSERT_EQ(pPanel->editMode(), 1);
    EXPECT_TRUE(pPanel->viewRect().isNull());
    EXPECT_EQ(pPanel->edit()->completer(), nullptr);
    EXPECT_EQ(pPanel->edit()->toPlainText(), QString());

    // The entry holds at most the length of setting 125.
    const int nMax = CSettings::getInstance().value(CSettings::SETTING_MAXLEN_125, QString()).toInt();
    EXPECT_EQ(nMax, 1024);
    QTextCursor cursor = pPanel->edit()->textCursor();
    cursor.insertText(QString(nMax + 300, QLatin1Char('z')));
    EXPECT_LE(pPanel->edit()->document()->characterCount(), nMax);
    EXPECT_GE(pPanel->edit()->document()->characterCount(), nMax - 1);
    sv.key(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(pPanel->editMode(), 0);
}

TEST_F(TagChipsTest, PaintDrawsNothingBelowTheOwnersOpacity)
{
    double dOpacity = 1.0;
    QGraphicsScene scene;
    auto* pPanel = new CTumbTagsViewer(nullptr, 240, &dOpacity, false, true, nullptr);
    scene.addItem(pPanel);
    pPanel->setTags({QStringLiteral("море"), QStringLiteral("закат")});
    auto draw = [&]
    {
        QImage image(240, int(pPanel->boundingRect().height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        pPanel->paint(&painter, nullptr, nullptr);
        painter.end();
        int nPainted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                nPainted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        return nPainted;
    };
    EXPECT_GT(draw(), 0);
    dOpacity = 0.005;
    EXPECT_EQ(draw(), 0);
}
