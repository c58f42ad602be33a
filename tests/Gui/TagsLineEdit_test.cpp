// The tag line edit: chips over the padded names, keys that treat a chip as one unit, completion, in-place
// editing, tags from outside and drops; and the marker line edit with its stored templates.

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "CCmdManager.h"
#include "Gui/CMarkersLineEdit.h"
#include "Gui/CTagsLineEdit.h"
#include "QLM.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
// A shown, active window with one tag edit and one other widget to take the focus; command 29 recorded.
struct STagWindow
{
    STagWindow()
    {
        auto* pLayout = new QVBoxLayout(&window);
        pEdit = new CTagsLineEdit(&window);
        pOther = new QLineEdit(&window);
        pLayout->addWidget(pEdit);
        pLayout->addWidget(pOther);
        window.resize(360, 80);
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS,
                                                     [this](bool b, void*)
                                                     {
                                                         commands << b;
                                                         return 0;
                                                     });
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        pEdit->setFocus();
        QApplication::processEvents();
        commands.clear();
    }
    ~STagWindow() { CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS, {}); }
    void type(const QString& s) { QTest::keyClicks(pEdit, s); }
    void key(Qt::Key k) { QTest::keyClick(pEdit, k); }

    QWidget window;
    CTagsLineEdit* pEdit = nullptr;
    QLineEdit* pOther = nullptr;
    QList<bool> commands;
    bool active = false;
};

void dropTag(CTagsLineEdit* pEdit, const QByteArray& bytes)
{
    QMimeData data;
    data.setData("text/kolvant-tag", bytes);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pEdit, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pEdit, &drop);
}

// The text invariant: each chip's range spells its padded name, chips one apart from 0.
void expectInvariant(const CTagsLineEdit& edit)
{
    int nExpectedStart = 0;
    for (const CTagObject* pTag : edit.tagObjects())
    {
        EXPECT_EQ(pTag->start(), nExpectedStart);
        EXPECT_EQ(edit.text().mid(pTag->start(), pTag->end() - pTag->start()), pTag->tagName());
        nExpectedStart = pTag->end() + 1;
    }
}
} // namespace

TEST(TagsLineEdit, TypingCommasMakesChips)
{
    STagWindow w;
    ASSERT_TRUE(w.active);
    QSignalSpy changed(w.pEdit, &CTagsLineEdit::signal_TagsChanged);
    w.type("a, b,");
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"a", "b"}));
    EXPECT_FALSE(w.pEdit->text().contains(','));
    EXPECT_EQ(w.pEdit->text(), "  a     b  ");
    expectInvariant(*w.pEdit);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.last().at(0).toStringList(), (QStringList{"a", "b"}));

    // A duplicate stays pending; case counts; spaces around a name go.
    w.type("a,");
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"a", "b"}));
    EXPECT_TRUE(w.pEdit->text().endsWith("a"));
    w.pEdit->setTags({}, true, -1);
    w.type("Red,red, red ,");
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"Red", "red"}));
    w.pEdit->setTags({}, true, -1);
    w.type(" blue ");
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"blue"}));
    expectInvariant(*w.pEdit);
}

TEST(TagsLineEdit, KeysTreatAChipAsOneUnit)
{
    STagWindow w;
    ASSERT_TRUE(w.active);
    w.pEdit->setTags({"one", "two", "three"}, true, -1);
    // "  one     two     three   ": one [0,7), two [8,15), three [16,25).
    ASSERT_EQ(w.pEdit->text(), "  one     two     three   ");

    // Backspace right after two's separator removes two; three moves left by 8.
    w.pEdit->setCursorPosition(16);
    w.key(Qt::Key_Backspace);
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"one", "three"}));
    EXPECT_EQ(w.pEdit->tagObjects()[1]->start(), 8);
    expectInvariant(*w.pEdit);

    // Delete right before three's first leading space removes three.
    w.pEdit->setCursorPosition(7);
    w.key(Qt::Key_Delete);
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"one"}));
    expectInvariant(*w.pEdit);

    // Left from inside or just after a chip lands on its start; Right from its start on its end.
    w.pEdit->setTags({"one", "two"}, true, -1);
    for (int nFrom : {10, 15})
    {
        w.pEdit->setCursorPosition(nFrom);
        w.key(Qt::Key_Left);
        EXPECT_EQ(w.pEdit->cursorPosition(), 8) << nFrom;
    }
    w.pEdit->setCursorPosition(8);
    w.key(Qt::Key_Right);
    EXPECT_EQ(w.pEdit->cursorPosition(), 15);

    // Typing inside a chip goes after the chips.
    w.pEdit->setCursorPosition(3);
    w.type("z");
    EXPECT_TRUE(w.pEdit->text().endsWith(" z"));
    expectInvariant(*w.pEdit);
}

TEST(TagsLineEdit, Completion)
{
    STagWindow w;
    ASSERT_TRUE(w.active);
    w.pEdit->setTagsCompleteList({"море", "мост", "лето"});
    QCompleter* pCompleter = w.pEdit->completer();
    ASSERT_NE(pCompleter, nullptr);
    EXPECT_EQ(pCompleter->caseSensitivity(), Qt::CaseInsensitive);
    EXPECT_EQ(pCompleter->popup()->font().family(), "Arial");
    EXPECT_EQ(pCompleter->popup()->font().pointSize(), 8);

    // With chips only the text after the last one is the prefix.
    w.pEdit->setTags({"лето"}, true, -1);
    w.pEdit->setCursorPosition(int(w.pEdit->text().length()));
    QTest::sendKeyEvent(QTest::Click, w.pEdit, Qt::Key_unknown, QStringLiteral("м"), Qt::NoModifier);
    EXPECT_EQ(pCompleter->completionPrefix(), QStringLiteral("м"));
    ASSERT_TRUE(pCompleter->popup()->isVisible());

    // Return with an entry selected makes it a chip in place of the prefix.
    QAbstractItemView* pPopup = pCompleter->popup();
    pPopup->setCurrentIndex(pCompleter->completionModel()->index(1, 0));
    QTest::keyClick(pPopup, Qt::Key_Return);
    EXPECT_EQ(w.pEdit->tags(), (QStringList{QStringLiteral("лето"), QStringLiteral("мост")}));
    expectInvariant(*w.pEdit);

    // With none selected Return only closes the popup.
    QTest::sendKeyEvent(QTest::Click, w.pEdit, Qt::Key_unknown, QStringLiteral("м"), Qt::NoModifier);
    ASSERT_TRUE(pPopup->isVisible());
    pPopup->setCurrentIndex(QModelIndex());
    QTest::keyClick(pPopup, Qt::Key_Return);
    EXPECT_FALSE(pPopup->isVisible());
    EXPECT_EQ(w.pEdit->tags().size(), 2);
}

TEST(TagsLineEdit, LeavingCommitsPendingTextOnlyWithACompleter)
{
    {
        STagWindow w;
        ASSERT_TRUE(w.active);
        w.type("sea");
        w.pOther->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(w.pEdit->tags().isEmpty()); // never given a completer
        EXPECT_EQ(w.pEdit->text(), "sea");
        // Focus in runs command 29 with false, focus out with true.
        w.commands.clear();
        w.pEdit->setFocus();
        w.pOther->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(w.commands, (QList<bool>{false, true}));
    }
    STagWindow w;
    ASSERT_TRUE(w.active);
    w.pEdit->setTagsCompleteList({"xyz"});
    w.type("sea");
    w.pOther->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"sea"}));
}

TEST(TagsLineEdit, SetTags)
{
    STagWindow w;
    ASSERT_TRUE(w.active);
    w.pEdit->setTags({"a"}, true, -1);
    // Focused and not forced: only the cursor goes to 0.
    w.pEdit->setCursorPosition(3);
    w.pEdit->setTags({"b", "c"}, false, -1);
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"a"}));
    EXPECT_EQ(w.pEdit->cursorPosition(), 0);
    // A duplicate keeps the first; an empty list clears without a signal.
    w.pEdit->setTags({"x", "y", "x"}, true, 1);
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"x", "y"}));
    expectInvariant(*w.pEdit);
    QSignalSpy changed(w.pEdit, &CTagsLineEdit::signal_TagsChanged);
    w.pEdit->setTags({}, true, -1);
    EXPECT_TRUE(w.pEdit->tags().isEmpty());
    EXPECT_TRUE(w.pEdit->text().isEmpty());
    EXPECT_TRUE(changed.isEmpty());
}

TEST(TagsLineEdit, EditingAChipInPlace)
{
    struct SCase
    {
        const char* pName;
        Qt::Key key; // Qt::Key_unknown: a click elsewhere
        const char* pTyped;
        QStringList expected;
    };
    const SCase cases[] = {
        {"emptied and confirmed", Qt::Key_Return, nullptr, {"one", "three"}},
        {"renamed and confirmed", Qt::Key_Return, "deux", {"one", "deux", "three"}},
        {"renamed and escaped", Qt::Key_Escape, "deux", {"one", "two", "three"}},
        {"renamed, then a click elsewhere", Qt::Key_unknown, "deux", {"one", "two", "three"}},
    };
    for (const SCase& c : cases)
    {
        STagWindow w;
        ASSERT_TRUE(w.active);
        w.pEdit->setTags({"one", "two", "three"}, true, -1);
        CTagObject* pChip = w.pEdit->tagObjects()[1];
        QTest::mouseDClick(pChip, Qt::LeftButton);
        auto* pEditor = w.pEdit->findChild<CTagObjectEdit*>();
        ASSERT_NE(pEditor, nullptr) << c.pName;
        EXPECT_EQ(pEditor->text(), "two");
        EXPECT_EQ(pEditor->index(), 1);
        pEditor->selectAll();
        QTest::keyClick(pEditor, Qt::Key_Backspace);
        if (c.pTyped)
            QTest::keyClicks(pEditor, c.pTyped);
        if (c.key == Qt::Key_unknown)
            w.pOther->setFocus();
        else
            QTest::keyClick(pEditor, c.key);
        QApplication::processEvents();
        EXPECT_EQ(w.pEdit->tags(), c.expected) << c.pName;
        expectInvariant(*w.pEdit);
    }
}

TEST(TagsLineEdit, TagsFromOutsideAndDrops)
{
    STagWindow w;
    ASSERT_TRUE(w.active);
    w.pEdit->setTags({"a"}, true, -1);
    w.pEdit->setCursorPosition(int(w.pEdit->text().length()));
    w.type("pend");
    w.pEdit->slot_AddTagFromOut("out");
    EXPECT_EQ(w.pEdit->tags(), (QStringList{"a", "pend", "out"}));
    expectInvariant(*w.pEdit);

    CTagLabel label(&w.window);
    label.setText("label");
    QObject::connect(&label, &CTagLabel::signal_Clicked, w.pEdit, &CTagsLineEdit::slot_AddTagFromOut);
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_EQ(w.pEdit->tags().size(), 3);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(w.pEdit->tags().last(), "label");

    // Drops: one UTF-8 name, a byte-order mark skipped, cut at a zero byte; pending text is kept after.
    w.type("go");
    dropTag(w.pEdit, QByteArray("\xEF\xBB\xBF") + QStringLiteral("море").toUtf8() + QByteArray("\0junk", 5));
    EXPECT_EQ(w.pEdit->tags().last(), QStringLiteral("море"));
    EXPECT_TRUE(w.pEdit->text().endsWith(" go"));
    expectInvariant(*w.pEdit);
    const QStringList before = w.pEdit->tags();
    const QString strBefore = w.pEdit->text();
    dropTag(w.pEdit, QByteArray());
    dropTag(w.pEdit, "a");
    EXPECT_EQ(w.pEdit->tags(), before);
    EXPECT_EQ(w.pEdit->text(), strBefore);
}

TEST(TagsLineEdit, ChipEditorRunsCommand29)
{
    STagWindow w;
    ASSERT_TRUE(w.active);
    w.pEdit->setTags({"one"}, true, -1);
    QTest::mouseDClick(w.pEdit->tagObjects()[0], Qt::LeftButton);
    auto* pEditor = w.pEdit->findChild<CTagObjectEdit*>();
    ASSERT_NE(pEditor, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(w.commands.contains(false));
    w.commands.clear();
    QTest::keyClick(pEditor, Qt::Key_Return);
    EXPECT_TRUE(w.commands.contains(true));
}

TEST(TagsLineEdit, LookedAt)
{
    if (tz::test::grabFolder().isEmpty())
        GTEST_SKIP() << "grabs only with TZ_GRAB_DIR";
    ASSERT_TRUE(tz::test::prepareSettingsServices());
    QWidget window;
    auto* pLayout = new QVBoxLayout(&window);
    auto* pTags = new CTagsLineEdit(&window);
    auto* pMarkers = new CMarkersLineEdit(&window);
    pLayout->addWidget(pTags);
    pLayout->addWidget(pMarkers);
    window.resize(420, 90);
    window.show();
    pTags->setTags({QStringLiteral("море"), QStringLiteral("лето")}, true, -1);
    pTags->setText(pTags->text() + QStringLiteral("го"));
    pMarkers->setMarkerTemplate(g_markerTemplateFromVariant(QVariant()));
    EXPECT_TRUE(tz::test::grabWidget(&window, "tag_and_marker_edits"));
    CMarker* pMarker = pMarkers->markerObjects()[1];
    pMarker->setIdx(1);
    pMarker->menu()->popup(pMarker->mapToGlobal(QPoint(0, pMarker->height())));
    EXPECT_TRUE(tz::test::grabWidget(pMarker->menu(), "marker_menu"));
    pMarker->menu()->close();
}

TEST(TagsLineEdit, ChipsLieOverTheirPaddedNames)
{
    STagWindow w;
    ASSERT_TRUE(w.active);
    w.pEdit->setTags({"one", "two", "three"}, true, -1);
    w.pEdit->repaint();
    QApplication::processEvents();
    for (const CTagObject* pTag : w.pEdit->tagObjects())
    {
        // The cursor rectangle starts 5 pixels left of the cursor: at a chip's start it gives its x.
        w.pEdit->setCursorPosition(pTag->start());
        const QRect cursor = w.pEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        w.pEdit->repaint();
        EXPECT_EQ(pTag->x(), cursor.left() + 5) << pTag->tagName().toStdString();
        EXPECT_EQ(pTag->y(), (w.pEdit->height() - pTag->height()) / 2);
        EXPECT_EQ(pTag->width(), w.pEdit->fontMetrics().boundingRect(pTag->tagName()).width());
    }
}
