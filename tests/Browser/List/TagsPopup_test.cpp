// The popup list of the tags that a tag panel left out: its rows and height, its place on the screen,
// how it closes, what activating a row does, the frame's keys while it shows, one popup per panel with a
// fresh model per opening, and the bad cases.

#include <QApplication>
#include <QGraphicsView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>

#include <gtest/gtest.h>

#include "List/CListView.h"
#include "TagChipsFixture.h"
#include "support/TestEnvironment.h"

using namespace tz::test;

namespace
{
QStringList rowsOf(const CListView* pPopup)
{
    QStringList lst;
    for (int r = 0; r < pPopup->model()->rowCount(); ++r)
        lst << pPopup->model()->index(r, 0).data().toString();
    return lst;
}
} // namespace

class TagsPopupTest : public CTagChipsTest
{
protected:
    // A panel whose second row ends with "+N" hiding nHidden tags.
    CTumbTagsViewer* panelHiding(SListView& sv, int nHidden, bool bClickable = true)
    {
        for (int nTags = nHidden + 1; nTags < nHidden + 40; ++nTags)
        {
            CTumbTagsViewer* pPanel = addPanel(sv, 200, numberedTags(nTags), bClickable);
            if (pPanel->moreIndex() != 0 && nTags - pPanel->chipCount() == nHidden)
                return pPanel;
            delete pPanel;
        }
        return nullptr;
    }
    static void openPopup(SListView& sv, CTumbTagsViewer* pPanel) { clickButton(sv, pPanel, pPanel->moreIndex()); }
};

TEST_F(TagsPopupTest, ShowsTheHiddenTagsSevenRowsAtMost)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    struct SCase
    {
        int nHidden;
        int nRowsShown;
    };
    for (const SCase& c : {SCase{12, 7}, SCase{2, 2}, SCase{7, 7}})
    {
        CTumbTagsViewer* pPanel = panelHiding(sv, c.nHidden);
        ASSERT_NE(pPanel, nullptr) << c.nHidden;
        openPopup(sv, pPanel);
        CListView* pPopup = pPanel->popup();
        ASSERT_NE(pPopup, nullptr) << c.nHidden;
        ASSERT_TRUE(pPopup->isVisible()) << c.nHidden;
        EXPECT_TRUE(pPanel->isBusy());
        EXPECT_TRUE(pPopup->windowFlags() & Qt::Popup);
        EXPECT_EQ(pPopup->parentWidget(), nullptr);
        EXPECT_EQ(pPopup->font(), pPanel->font());

        // Row r is tag r + the position of "+N".
        const QStringList lstTags = pPanel->tags();
        EXPECT_EQ(rowsOf(pPopup), lstTags.mid(pPanel->moreIndex())) << c.nHidden;
        EXPECT_EQ(pPopup->model()->rowCount(), c.nHidden);
        EXPECT_FALSE(pPopup->model()->flags(pPopup->model()->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_EQ(pPopup->height(), pPopup->sizeHintForRow(0) * c.nRowsShown + 4) << c.nHidden;
        EXPECT_EQ(pPopup->verticalScrollBar()->maximum() > 0, c.nHidden > 7) << c.nHidden;
        EXPECT_EQ(pPopup->width(),
                  int(pPanel->boundingRect().width()) + pPopup->verticalScrollBar()->sizeHint().width());

        // The frame's keys are off while it shows, on again once it hides.
        ASSERT_FALSE(actions.m_lstFlags.isEmpty());
        EXPECT_FALSE(actions.m_lstFlags.last());
        QTest::keyClick(pPopup, Qt::Key_Escape);
        EXPECT_FALSE(pPopup->isVisible());
        EXPECT_FALSE(pPanel->isBusy());
        EXPECT_TRUE(actions.m_lstFlags.last());
        EXPECT_EQ(actions.m_lstFlags.count(false), actions.m_lstFlags.count(true));
        delete pPanel;
        QCoreApplication::processEvents();
    }
}

TEST_F(TagsPopupTest, FitsOnTheScreenBelowOrAboveItsAnchor)
{
    SListView sv;
    CActionsRecorder actions;
    auto* pPopup = new CListView(nullptr);
    pPopup->setModel(new CStringListModel(numberedTags(3), pPopup));
    const QRect screen = sv.view.screen()->availableGeometry();
    const int h = pPopup->sizeHintForRow(0) * 3 + 4;
    const int sw = pPopup->verticalScrollBar()->sizeHint().width();

    struct SCase
    {
        const char* szName;
        QRect anchor;
        QPoint expected;
    };
    const int nRight = screen.x() + screen.width();
    const int nBottom = screen.y() + screen.height();
    const SCase aCases[] = {
        {"inside", QRect(screen.x() + 100, screen.y() + 100, 200, 40), QPoint(screen.x() + 100, screen.y() + 100)},
        {"past the right edge", QRect(nRight - 100, screen.y() + 50, 200, 40),
         QPoint(nRight - 200 - sw, screen.y() + 50)},
        {"left of the screen", QRect(screen.x() - 30, screen.y() + 50, 200, 40), QPoint(screen.x(), screen.y() + 50)},
        {"near the bottom", QRect(screen.x() + 10, nBottom - 20, 200, 40),
         QPoint(screen.x() + 10, nBottom - 20 - h - 40 + 2)},
    };
    for (const SCase& c : aCases)
    {
        const QRect rc = g_fitPopupRect(&sv.view, pPopup, c.anchor);
        EXPECT_EQ(rc.topLeft(), c.expected) << c.szName;
        EXPECT_EQ(rc.size(), QSize(200 + sw, h)) << c.szName;
    }
    // Without container or popup the anchor stays.
    const QRect anchor(5, 6, 70, 80);
    EXPECT_EQ(g_fitPopupRect(nullptr, pPopup, anchor), anchor);
    EXPECT_EQ(g_fitPopupRect(&sv.view, nullptr, anchor), anchor);
    delete pPopup;
}

TEST_F(TagsPopupTest, OpensUnderThePlusNRowWhereverTheViewIs)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    const QRect screen = sv.view.screen()->availableGeometry();
    sv.view.move(screen.x() + 70, screen.y() + 40);
    QCoreApplication::processEvents();
    CTumbTagsViewer* pPanel = panelHiding(sv, 3);
    ASSERT_NE(pPanel, nullptr);
    openPopup(sv, pPanel);
    ASSERT_TRUE(pPanel->popup()->isVisible());
    // Just under the row of "+N" and the edit icon, the lower of the two, covering none of the chips.
    const QRect& rcEdit = pPanel->rects().at(pPanel->moreIndex() + 1);
    ASSERT_GE(rcEdit.bottom(), pPanel->rects().at(pPanel->moreIndex()).bottom());
    const QPoint ptPanel = sv.view.viewport()->mapToGlobal(pPanel->viewRect().topLeft().toPoint());
    EXPECT_EQ(pPanel->popup()->geometry().topLeft(), ptPanel + QPoint(0, rcEdit.bottom()));
    for (const QRect& rc : pPanel->rects())
        EXPECT_LE(rc.bottom(), rcEdit.bottom());

    // Moving the panel closes the popup.
    pPanel->setPos(pPanel->pos() + QPointF(0, 10));
    EXPECT_FALSE(pPanel->popup()->isVisible());
    EXPECT_TRUE(actions.m_lstFlags.last());

    // A panel near the screen's bottom opens the popup above itself.
    const QPoint ptPanelView = pPanel->viewRect().topLeft().toPoint();
    sv.view.move(screen.x() + 70, screen.y() + screen.height() - ptPanelView.y() - 40);
    QCoreApplication::processEvents();
    const QPoint ptLow = sv.view.viewport()->mapToGlobal(pPanel->viewRect().topLeft().toPoint());
    ASSERT_GT(ptLow.y() + rcEdit.bottom() + int(pPanel->boundingRect().height()), screen.y() + screen.height());
    openPopup(sv, pPanel);
    ASSERT_TRUE(pPanel->popup()->isVisible());
    const QRect rcPopup = pPanel->popup()->geometry();
    EXPECT_EQ(rcPopup.top(), ptLow.y() + rcEdit.bottom() - rcPopup.height() - int(pPanel->boundingRect().height()) + 2);
    EXPECT_LE(rcPopup.bottom(), ptLow.y() + 1);
    QTest::keyClick(pPanel->popup(), Qt::Key_Escape);
}

TEST_F(TagsPopupTest, ClosesOnAClickOutsideOrAKeyAndActivatesByEnter)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    CSelectKeywordRecorder posted;
    CTumbTagsViewer* pPanel = panelHiding(sv, 5);
    ASSERT_NE(pPanel, nullptr);

    // A click outside: closed, nothing activated.
    openPopup(sv, pPanel);
    CListView* pPopup = pPanel->popup();
    ASSERT_TRUE(pPopup->isVisible());
    pPopup->setCurrentIndex(pPopup->model()->index(1, 0));
    QTest::mouseClick(pPopup, Qt::LeftButton, Qt::NoModifier, QPoint(-20, pPopup->height() + 30));
    EXPECT_FALSE(pPopup->isVisible());
    // Keys that close it.
    for (Qt::Key nKey : {Qt::Key_Escape, Qt::Key_Backtab, Qt::Key_Tab})
    {
        openPopup(sv, pPanel);
        ASSERT_TRUE(pPopup->isVisible()) << nKey;
        QTest::keyClick(pPopup, nKey, nKey == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(pPopup->isVisible()) << nKey;
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.m_lstTags.isEmpty());

    // Enter on row 2 shows the pictures of tag 2 + the position of "+N", and closes the list.
    openPopup(sv, pPanel);
    pPopup->setCurrentIndex(pPopup->model()->index(2, 0));
    QTest::keyClick(pPopup, Qt::Key_Return);
    EXPECT_FALSE(pPopup->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(posted.m_lstTags, QStringList{pPanel->tags().at(pPanel->moreIndex() + 2)});
    EXPECT_TRUE(actions.m_lstFlags.last());
}

TEST_F(TagsPopupTest, OnePopupPerPanelAndAFreshModelPerOpening)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    CTumbTagsViewer* pPanel = panelHiding(sv, 4);
    ASSERT_NE(pPanel, nullptr);
    openPopup(sv, pPanel);
    QPointer<CListView> pPopup = pPanel->popup();
    QPointer<QAbstractItemModel> pFirstModel = pPopup->model();
    QTest::keyClick(pPopup, Qt::Key_Escape);

    // Fewer tags hidden now: the same popup, a new model with them, the old one freed.
    QStringList lstTags = pPanel->tags();
    lstTags.removeLast();
    pPanel->setTags(lstTags);
    openPopup(sv, pPanel);
    EXPECT_EQ(pPanel->popup(), pPopup.data());
    EXPECT_TRUE(pFirstModel.isNull());
    EXPECT_EQ(rowsOf(pPopup), lstTags.mid(pPanel->moreIndex()));
    EXPECT_EQ(pPopup->model()->parent(), pPopup.data());

    // The panel's end takes the popup along, hidden first, so that the frame's keys come back.
    delete pPanel;
    EXPECT_TRUE(actions.m_lstFlags.last());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pPopup.isNull());
}

TEST_F(TagsPopupTest, BadCasesChangeNothing)
{
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    CSelectKeywordRecorder posted;
    CLoggingSwitch logging;
    CMessageCapture capture;

    // Two views: nothing opens.
    CTumbTagsViewer* pPanel = panelHiding(sv, 4);
    ASSERT_NE(pPanel, nullptr);
    {
        QGraphicsView second(&sv.scene);
        openPopup(sv, pPanel);
        EXPECT_EQ(pPanel->popup(), nullptr);
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(listViews.size() == 1) == 0")));
    }

    // Rows outside the tags, and no row at all, are ignored; on a panel that is not clickable a row shows
    // nothing.
    openPopup(sv, pPanel);
    ASSERT_NE(pPanel->popup(), nullptr);
    QStringListModel wide(numberedTags(40));
    for (const QModelIndex& index : {wide.index(39, 0), QModelIndex()})
        QMetaObject::invokeMethod(pPanel, "slot_PopupActivated", Q_ARG(QModelIndex, index));
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.m_lstTags.isEmpty());

    CTumbTagsViewer* pMute = panelHiding(sv, 4, false);
    ASSERT_NE(pMute, nullptr);
    openPopup(sv, pMute);
    ASSERT_NE(pMute->popup(), nullptr);
    pMute->popup()->setCurrentIndex(pMute->popup()->model()->index(0, 0));
    QTest::keyClick(pMute->popup(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted.m_lstTags.isEmpty());
    EXPECT_FALSE(pMute->popup()->isVisible());
}
