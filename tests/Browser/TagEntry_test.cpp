// The tag panel's inline entry: completion from the catalogue's tags under the cursor, one
// editingFinished per editing, Enter, Escape and focus losses, and the cursor rectangle.

#include <QAbstractItemView>
#include <QCompleter>
#include <QPointer>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "Browser/CGraphicsTextItem.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "TextItemsFixture.h"
#include "support/GuiFixtures.h"

using tz::test::CActionsRecorder;
using tz::test::SSceneView;

namespace
{
// The catalogue's tags of a summer's pictures, put into the catalogue once.
void makeCatalogueTags()
{
    static const bool s_bMade = []
    {
        for (const char* szTag : {"beach", "Bear", "море", "bench", "sea", "mountains", "Берег", "sunset"})
            COvideraDB::getInstance().keywordID(QString::fromUtf8(szTag), true);
        return true;
    }();
    (void)s_bMade;
}

// The panel's part: the entry in the scene, a completer over the catalogue's tags with the view as its
// widget, the focus given.
struct SEntry
{
    explicit SEntry(SSceneView& sv) : sv(sv)
    {
        pEntry = new CCompleterTextEdit();
        pEntry->setTextWidth(300);
        pEntry->setPos(40, 60);
        sv.scene.addItem(pEntry);
        open();
    }
    void open(const QString& strText = QString())
    {
        pEntry->setPlainText(strText);
        auto* pCompleter = new QCompleter(CContentProvider::getInstance().keywordNames());
        pCompleter->setWidget(&sv.view);
        pEntry->setCompleter(pCompleter);
        pEntry->setViewRect(sv.view.mapFromScene(pEntry->sceneBoundingRect()).boundingRect());
        pEntry->setFocus();
        QTextCursor end = pEntry->textCursor();
        end.movePosition(QTextCursor::End);
        pEntry->setTextCursor(end);
    }
    QAbstractItemView* popup() const { return pEntry->completer() ? pEntry->completer()->popup() : nullptr; }
    bool popupShown() const { return popup() && popup()->isVisible(); }
    QStringList listed() const
    {
        QStringList lst;
        QAbstractItemModel* pModel = pEntry->completer()->completionModel();
        for (int i = 0; i < pModel->rowCount(); ++i)
            lst << pModel->index(i, 0).data().toString();
        lst.sort(Qt::CaseInsensitive);
        return lst;
    }

    SSceneView& sv;
    CCompleterTextEdit* pEntry = nullptr;
};
} // namespace

class TagEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        makeCatalogueTags();
    }
};

TEST_F(TagEntryTest, TypingListsTheCataloguesTagsUnderTheCursor)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SEntry e(sv);
    QSignalSpy spyFinished(e.pEntry, &CCompleterTextEdit::editingFinished);

    sv.type(QStringLiteral("sea, "));
    EXPECT_FALSE(e.popupShown());
    sv.type(QStringLiteral("b"));
    ASSERT_TRUE(e.popupShown());
    EXPECT_EQ(e.listed(), (QStringList{QStringLiteral("beach"), QStringLiteral("Bear"), QStringLiteral("bench")}));
    sv.type(QStringLiteral("e"));
    ASSERT_TRUE(e.popupShown());
    EXPECT_EQ(e.pEntry->completer()->completionPrefix(), QStringLiteral("be"));
    EXPECT_EQ(e.listed(), (QStringList{QStringLiteral("beach"), QStringLiteral("Bear"), QStringLiteral("bench")}));
    EXPECT_EQ(e.popup()->currentIndex().row(), 0);
    // The list opens under the cursor, in the view's coordinates.
    const QRect rcCursor = e.pEntry->cursorRect().toRect().translated(e.pEntry->viewRect().topLeft().toPoint());
    const QPoint ptPopup = sv.view.mapFromGlobal(e.popup()->mapToGlobal(QPoint(0, 0)));
    EXPECT_NEAR(ptPopup.x(), rcCursor.left(), 2);
    EXPECT_NEAR(ptPopup.y(), rcCursor.bottom() + 1, 3);
    EXPECT_TRUE(e.pEntry->hasFocus() || e.popupShown());

    // A comma or a space hides the list.
    sv.type(QStringLiteral(","));
    EXPECT_FALSE(e.popupShown());
    sv.type(QStringLiteral(" бе"));
    ASSERT_TRUE(e.popupShown());
    EXPECT_EQ(e.listed(), QStringList{QStringLiteral("Берег")});
    sv.type(QStringLiteral(" "));
    EXPECT_FALSE(e.popupShown());
    // A prefix that nothing starts with shows nothing.
    sv.type(QStringLiteral("qqq"));
    EXPECT_FALSE(e.popupShown());
    EXPECT_EQ(spyFinished.count(), 0);
}

TEST_F(TagEntryTest, RightAfterACommaTheWordBeforeItIsUsed)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SEntry e(sv);
    struct SCase
    {
        QString strText;
        int nCursor; // -1: the end
        QString strWord;
    };
    const SCase aCases[] = {
        {QStringLiteral("sea, be"), -1, QStringLiteral("be")},
        {QStringLiteral("sea,"), -1, QStringLiteral("sea")},
        {QStringLiteral("море, бе"), -1, QStringLiteral("бе")},
        {QStringLiteral("sea, bea"), 6, QStringLiteral("bea")},
        {QString(), -1, QString()},
    };
    for (const SCase& c : aCases)
    {
        e.pEntry->setPlainText(c.strText);
        QTextCursor cursor = e.pEntry->textCursor();
        cursor.setPosition(c.nCursor < 0 ? c.strText.size() : c.nCursor);
        e.pEntry->setTextCursor(cursor);
        EXPECT_EQ(e.pEntry->textUnderCursor(), c.strWord) << c.strText.toStdString();
    }
}

TEST_F(TagEntryTest, ChoosingACompletionInsertsTheRestAndKeepsTheFocus)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SEntry e(sv);
    QSignalSpy spyFinished(e.pEntry, &CCompleterTextEdit::editingFinished);
    sv.type(QStringLiteral("sea, be"));
    ASSERT_TRUE(e.popupShown());

    // Choosing beach inserts the three missing letters; the entry keeps the focus.
    emit e.pEntry->completer()->activated(QStringLiteral("beach"));
    EXPECT_EQ(e.pEntry->toPlainText(), QStringLiteral("sea, beach"));
    EXPECT_TRUE(e.pEntry->hasFocus());
    EXPECT_EQ(e.pEntry->textCursor().position(), 10);
    e.popup()->hide();

    // Enter with the list open takes its current line, the first; the editing goes on.
    sv.type(QStringLiteral(", mo"));
    ASSERT_TRUE(e.popupShown());
    const QString strFirst = e.popup()->currentIndex().data().toString();
    ASSERT_TRUE(strFirst.startsWith(QStringLiteral("mo"), Qt::CaseInsensitive));
    sv.key(Qt::Key_Return);
    EXPECT_FALSE(e.popupShown());
    EXPECT_EQ(e.pEntry->toPlainText(), QStringLiteral("sea, beach, ") + strFirst);
    EXPECT_TRUE(e.pEntry->hasFocus());
    EXPECT_EQ(spyFinished.count(), 0);
    e.pEntry->setPlainText(QStringLiteral("sea, beach, mountains"));

    // Enter with the list closed ends the editing, accepted, once.
    e.popup()->hide();
    sv.key(Qt::Key_Return);
    EXPECT_FALSE(e.pEntry->hasFocus());
    ASSERT_EQ(spyFinished.count(), 1);
    EXPECT_TRUE(spyFinished.at(0).at(0).toBool());
    EXPECT_EQ(e.pEntry->toPlainText(), QStringLiteral("sea, beach, mountains"));
    EXPECT_EQ(e.pEntry->completer(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(spyFinished.count(), 1);
}

TEST_F(TagEntryTest, EscapeAndClicksElsewhereCancelAfterOneUndoStep)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    struct SCase
    {
        const char* szName;
        std::function<void(SEntry&)> fnEnd;
    };
    const SCase aCases[] = {
        {"Escape", [](SEntry& e) { e.sv.key(Qt::Key_Escape); }},
        // The first Escape closes the list, the second ends the editing.
        {"Escape with the list open",
         [](SEntry& e)
         {
             e.sv.type(QStringLiteral(", be"));
             ASSERT_TRUE(e.popupShown());
             e.sv.key(Qt::Key_Escape);
             EXPECT_FALSE(e.popupShown());
             EXPECT_TRUE(e.pEntry->hasFocus());
             e.sv.key(Qt::Key_Escape);
         }},
        {"a click elsewhere", [](SEntry& e) { e.sv.clickScene(QPointF(550, 350)); }},
        {"the focus taken away", [](SEntry& e) { e.pEntry->clearFocus(); }},
    };
    for (const SCase& c : aCases)
    {
        CActionsRecorder actions;
        SEntry e(sv);
        QSignalSpy spyFinished(e.pEntry, &CCompleterTextEdit::editingFinished);
        sv.type(QStringLiteral("zzz")); // no tag starts so: no list
        EXPECT_FALSE(e.popupShown());
        QPointer<QCompleter> pCompleter = e.pEntry->completer();
        c.fnEnd(e);
        EXPECT_FALSE(e.pEntry->hasFocus()) << c.szName;
        ASSERT_EQ(spyFinished.count(), 1) << c.szName;
        EXPECT_FALSE(spyFinished.at(0).at(0).toBool()) << c.szName;
        // One undo step: the typed run (merged into one step) is gone.
        EXPECT_EQ(e.pEntry->toPlainText(), QString()) << c.szName;
        EXPECT_EQ(actions.m_lstFlags, (QList<bool>{false, true})) << c.szName;
        // The completer is released: detached now, deleted later.
        EXPECT_EQ(e.pEntry->completer(), nullptr) << c.szName;
        ASSERT_FALSE(pCompleter.isNull()) << c.szName;
        EXPECT_EQ(pCompleter->widget(), nullptr) << c.szName;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pCompleter.isNull()) << c.szName;
        delete e.pEntry;
    }
}

TEST_F(TagEntryTest, FocusMovesToTheListOrTheMenuEmitNothing)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SEntry e(sv);
    QSignalSpy spyFinished(e.pEntry, &CCompleterTextEdit::editingFinished);
    sv.type(QStringLiteral("sea, be"));
    ASSERT_TRUE(e.popupShown());

    // The list took the focus: the editing goes on, and a key typed into the list reaches the entry.
    QFocusEvent toList(QEvent::FocusOut, Qt::PopupFocusReason);
    sv.scene.sendEvent(e.pEntry, &toList);
    EXPECT_EQ(spyFinished.count(), 0);
    EXPECT_NE(e.pEntry->completer(), nullptr);
    EXPECT_EQ(e.pEntry->toPlainText(), QStringLiteral("sea, be"));
    sv.type(QStringLiteral("n"));
    EXPECT_EQ(e.pEntry->toPlainText(), QStringLiteral("sea, ben"));
    EXPECT_EQ(e.listed(), QStringList{QStringLiteral("bench")});

    // With the list closed the same reason ends the editing.
    e.popup()->hide();
    e.pEntry->clearFocus();
    ASSERT_EQ(spyFinished.count(), 1);
    EXPECT_FALSE(spyFinished.at(0).at(0).toBool());
}

TEST_F(TagEntryTest, TheEntrysOwnContextMenuKeepsTheEditing)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;

    // Exposes the flag that the kit's editor sets while its context menu shows.
    class CMenuEntry : public CCompleterTextEdit
    {
    public:
        void setInContextMenu(bool b) { m_bInContextMenu = b; }
    };
    auto* pEntry = new CMenuEntry();
    sv.scene.addItem(pEntry);
    auto* pCompleter = new QCompleter(QStringList{QStringLiteral("beach")});
    pCompleter->setWidget(&sv.view);
    pEntry->setCompleter(pCompleter);
    pEntry->setFocus();
    QSignalSpy spyFinished(pEntry, &CCompleterTextEdit::editingFinished);
    pEntry->setInContextMenu(true);
    pEntry->clearFocus();
    EXPECT_EQ(spyFinished.count(), 0);
    EXPECT_TRUE(pEntry->isEditing());
    EXPECT_EQ(pEntry->completer(), pCompleter);
    pEntry->setFocus();
    sv.key(Qt::Key_Return);
    ASSERT_EQ(spyFinished.count(), 1);
    EXPECT_TRUE(spyFinished.at(0).at(0).toBool());
}

TEST_F(TagEntryTest, KeysWithoutACompleterAndWithModifiers)
{
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    SEntry e(sv);
    // Ctrl+E completes the word at the cursor without typing.
    e.pEntry->setPlainText(QStringLiteral("sea, be"));
    QTextCursor end = e.pEntry->textCursor();
    end.movePosition(QTextCursor::End);
    e.pEntry->setTextCursor(end);
    sv.key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(e.popupShown());
    EXPECT_EQ(e.pEntry->toPlainText(), QStringLiteral("sea, be"));
    // A key without text hides the list.
    sv.key(Qt::Key_Right);
    EXPECT_FALSE(e.popupShown());

    // Without a completer the entry is a plain editor.
    e.pEntry->setCompleter(nullptr);
    sv.type(QStringLiteral("ach"));
    EXPECT_EQ(e.pEntry->toPlainText(), QStringLiteral("sea, beach"));
    sv.key(Qt::Key_Return);
    EXPECT_FALSE(e.pEntry->hasFocus());
}

TEST_F(TagEntryTest, TheCursorRectangleFollowsTheCursor)
{
    CCompleterTextEdit entry;
    entry.setTextWidth(400);
    entry.setPlainText(QStringLiteral("sea, beach\nморе"));
    QTextCursor cursor = entry.textCursor();
    cursor.setPosition(0);
    entry.setTextCursor(cursor);
    const QRectF rc0 = entry.cursorRect();
    EXPECT_GT(rc0.height(), 8);
    const QFontMetricsF metrics(entry.font());
    EXPECT_NEAR(rc0.width(), 1 + metrics.horizontalAdvance(QLatin1Char('s')), 0.01);

    cursor.setPosition(4);
    entry.setTextCursor(cursor);
    const QRectF rc4 = entry.cursorRect();
    EXPECT_NEAR(rc4.left() - rc0.left(), metrics.horizontalAdvance(QStringLiteral("sea,")), 1.0);
    EXPECT_EQ(rc4.top(), rc0.top());

    cursor.setPosition(12); // the second block
    entry.setTextCursor(cursor);
    const QRectF rc12 = entry.cursorRect();
    EXPECT_NEAR(rc12.top(), rc0.top() + rc0.height(), 1.0);
}
