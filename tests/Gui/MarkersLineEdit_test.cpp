// The naming-template edit: markers dropped in, kept in step with typing, their format menus, the edit's own
// menu, and the stored form of templates that import and upload read.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "Gui/CMarkersLineEdit.h"
#include "support/GuiFixtures.h"

namespace
{
const QString g_strAlbum = QStringLiteral("   Название альбома ▼ ");
const QString g_strUpload = QStringLiteral("   Дата загрузки ▼ ");

struct SMarkerWindow
{
    SMarkerWindow()
    {
        tz::test::prepareSettingsServices();
        edit.resize(460, 26);
        edit.show();
        edit.activateWindow();
        active = QTest::qWaitForWindowActive(&edit);
        edit.setFocus();
    }
    void drop(const QByteArray& bytes, int nTextPosition)
    {
        QMimeData data;
        data.setData("text/kolvant-marker", bytes);
        edit.setCursorPosition(nTextPosition);
        const QPoint point(edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), edit.height() / 2);
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &enter);
        QDropEvent dropEvent(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&edit, &dropEvent);
    }
    CMarkersLineEdit edit;
    bool active = false;
};

// Each marker's range spells its name.
void expectInvariant(const CMarkersLineEdit& edit)
{
    int nLastEnd = 0;
    for (const CMarker* pMarker : edit.markerObjects())
    {
        EXPECT_GE(pMarker->start(), nLastEnd);
        EXPECT_EQ(edit.text().mid(pMarker->start(), pMarker->end() - pMarker->start()), pMarker->markerName());
        nLastEnd = pMarker->end();
    }
}
} // namespace

TEST(MarkersLineEdit, StoredForm)
{
    // Null and bool variants give the default: album name, "-", upload date.
    for (const QVariant& v : {QVariant(), QVariant(true)})
    {
        const _SMarkerTemplate t = g_markerTemplateFromVariant(v);
        EXPECT_EQ(t.text, "-");
        ASSERT_EQ(t.markers.size(), 2);
        EXPECT_EQ(t.markers[0], (_SMarkerTemplate::SMarker{1, 0, 0, g_strAlbum}));
        EXPECT_EQ(t.markers[1], (_SMarkerTemplate::SMarker{0, 0, 1, g_strUpload}));
    }
    // Format index first, type second; a name with a comma and malformed parts are skipped.
    const _SMarkerTemplate read =
        g_markerTemplateFromVariant(QStringList{"ab", "1,2,3,name", "1,2,3,na,me", "7,8", "x,1,y,word"});
    EXPECT_EQ(read.text, "ab");
    ASSERT_EQ(read.markers.size(), 2);
    EXPECT_EQ(read.markers[0], (_SMarkerTemplate::SMarker{2, 1, 3, "name"}));
    EXPECT_EQ(read.markers[1], (_SMarkerTemplate::SMarker{1, 0, 0, "word"})); // not a number: 0
    EXPECT_TRUE(g_markerTemplateFromVariant(QStringList{}).markers.isEmpty());

    const QVariant stored = g_markerTemplateToVariant(g_markerTemplateFromVariant(QVariant()));
    EXPECT_EQ(stored.toStringList(), (QStringList{"-", "0,1,0," + g_strAlbum, "0,0,1," + g_strUpload}));
    EXPECT_EQ(g_markerTemplateFromVariant(stored), g_markerTemplateFromVariant(QVariant()));
}

TEST(MarkersLineEdit, TemplateRoundTrip)
{
    SMarkerWindow w;
    const _SMarkerTemplate t = g_markerTemplateFromVariant(QVariant());
    w.edit.setMarkerTemplate(t);
    EXPECT_EQ(w.edit.text(), g_strAlbum + "-" + g_strUpload);
    ASSERT_EQ(w.edit.markerObjects().size(), 2);
    EXPECT_EQ(w.edit.markerObjects()[1]->start(), g_strAlbum.length() + 1);
    EXPECT_EQ(w.edit.markerTemplate(), t);
    expectInvariant(w.edit);

    // A marker's menu follows its type.
    const CMarker* pDate = w.edit.markerObjects()[1];
    ASSERT_EQ(pDate->menuActions().size(), 3);
    EXPECT_EQ(pDate->menuActions()[2]->text(), QStringLiteral("ГГ.ММ.ДД"));
    EXPECT_EQ(w.edit.markerObjects()[0]->menuActions()[1]->text(), QStringLiteral("Большие буквы"));
}

TEST(MarkersLineEdit, DropsInsertMarkers)
{
    SMarkerWindow w;
    ASSERT_TRUE(w.active);
    QSignalSpy changed(&w.edit, &CMarkersLineEdit::signal_MarkersChanged);
    w.drop(QStringLiteral("Название альбома,1").toUtf8(), 0);
    ASSERT_EQ(w.edit.markerObjects().size(), 1);
    const CMarker* pMarker = w.edit.markerObjects()[0];
    EXPECT_EQ(pMarker->type(), 1);
    EXPECT_EQ(pMarker->idx(), 0);
    EXPECT_EQ(pMarker->markerName(), g_strAlbum);
    const _SMarkerTemplate t = w.edit.markerTemplate();
    EXPECT_TRUE(t.text.isEmpty());
    ASSERT_EQ(t.markers.size(), 1);
    EXPECT_EQ(t.markers[0].pos, 0);
    EXPECT_EQ(changed.size(), 1);

    // On the marker's right half: after it; on its left half: before it, moving it right.
    const int nLength = int(g_strAlbum.length());
    w.drop(QStringLiteral("Дата загрузки,0").toUtf8(), nLength - 2);
    ASSERT_EQ(w.edit.markerObjects().size(), 2);
    EXPECT_EQ(w.edit.markerObjects()[1]->markerName(), g_strUpload);
    EXPECT_EQ(w.edit.markerObjects()[1]->start(), nLength);
    w.drop(QStringLiteral("Модель фотоаппарата,2").toUtf8(), 2);
    ASSERT_EQ(w.edit.markerObjects().size(), 3);
    EXPECT_EQ(w.edit.markerObjects()[0]->type(), 2);
    EXPECT_EQ(w.edit.markerObjects()[1]->markerName(), g_strAlbum);
    expectInvariant(w.edit);

    // Three parts, no comma, or past the maximum length: ignored.
    const QString strBefore = w.edit.text();
    w.drop("a,b,c", 0);
    w.drop("abc", 0);
    w.edit.setMaxLength(int(strBefore.length()) + 5);
    w.drop("long label,1", 0);
    EXPECT_EQ(w.edit.text(), strBefore);
    EXPECT_EQ(w.edit.markerObjects().size(), 3);
}

TEST(MarkersLineEdit, TypingKeepsMarkersInStep)
{
    SMarkerWindow w;
    ASSERT_TRUE(w.active);
    w.edit.setMarkerTemplate(g_markerTemplateFromVariant(QVariant()));
    const int nAlbum = int(g_strAlbum.length());

    // "x" right before the second marker moves it one right.
    w.edit.setCursorPosition(nAlbum + 1);
    QTest::keyClick(&w.edit, Qt::Key_X);
    EXPECT_EQ(w.edit.markerObjects()[1]->start(), nAlbum + 2);
    EXPECT_EQ(w.edit.markerTemplate().text, "-x");
    expectInvariant(w.edit);

    // Typed at the very start, the first marker moves too.
    w.edit.setCursorPosition(0);
    QTest::keyClick(&w.edit, Qt::Key_Y);
    EXPECT_EQ(w.edit.markerObjects()[0]->start(), 1);
    expectInvariant(w.edit);

    // The cursor never rests inside a marker.
    w.edit.setCursorPosition(4);
    EXPECT_TRUE(w.edit.cursorPosition() == 1 || w.edit.cursorPosition() == nAlbum + 1);

    // Backspace right after a marker removes it whole; with a selection only the selection goes.
    w.edit.setCursorPosition(nAlbum + 1);
    QTest::keyClick(&w.edit, Qt::Key_Backspace);
    ASSERT_EQ(w.edit.markerObjects().size(), 1);
    EXPECT_EQ(w.edit.text().left(3), "y-x");
    expectInvariant(w.edit);
    w.edit.setSelection(1, 1);
    QTest::keyClick(&w.edit, Qt::Key_Backspace);
    EXPECT_EQ(w.edit.text().left(2), "yx");
    EXPECT_EQ(w.edit.markerObjects().size(), 1);
    expectInvariant(w.edit);

    // A selection never ends inside a marker: reaching past its middle it takes the marker whole.
    w.edit.setSelection(1, 4);
    EXPECT_EQ(w.edit.selectedText(), "x");
    w.edit.setSelection(1, 15);
    QTest::keyClick(&w.edit, Qt::Key_Z);
    EXPECT_TRUE(w.edit.markerObjects().isEmpty());
    EXPECT_EQ(w.edit.text(), "yz");
}

TEST(MarkersLineEdit, LiteralRunSelection)
{
    SMarkerWindow w;
    ASSERT_TRUE(w.active);
    _SMarkerTemplate t;
    t.text = "abcdef";
    t.markers << _SMarkerTemplate::SMarker{0, 0, 3, g_strUpload};
    w.edit.setMarkerTemplate(t);
    const int nMarkerEnd = 3 + int(g_strUpload.length());
    // Shift+End from 1 stops at the marker; Shift+Home from past it stops at its end.
    w.edit.setCursorPosition(1);
    QTest::keyClick(&w.edit, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(w.edit.selectedText(), "bc");
    w.edit.setCursorPosition(nMarkerEnd + 2);
    QTest::keyClick(&w.edit, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(w.edit.selectedText(), "de");
    // A double click selects the run around the cursor.
    w.edit.setCursorPosition(1);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&w.edit, &dbl);
    EXPECT_EQ(w.edit.selectedText(), "abc");
}

TEST(MarkersLineEdit, FormatMenu)
{
    SMarkerWindow w;
    ASSERT_TRUE(w.active);
    w.edit.setMarkerTemplate(g_markerTemplateFromVariant(QVariant()));
    CMarker* pDate = w.edit.markerObjects()[1];
    QSignalSpy changed(&w.edit, &CMarkersLineEdit::signal_MarkersIdxChanged);
    pDate->menuActions()[2]->trigger();
    EXPECT_EQ(pDate->idx(), 2);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(pDate->menuActions()[2]->isChecked());
    EXPECT_FALSE(pDate->menuActions()[0]->isChecked());
    EXPECT_EQ(w.edit.markerTemplate().markers[1].idx, 2);
    EXPECT_TRUE(pDate->menu()->styleSheet().contains("rgb(207,229,250)"));

    // A click in the middle opens the menu with the current entry ticked; one near the edge places the
    // cursor beside the chip.
    w.edit.repaint();
    QApplication::processEvents();
    QTest::mouseClick(pDate, Qt::LeftButton, Qt::NoModifier, QPoint(pDate->width() / 2, 9));
    EXPECT_TRUE(pDate->menu()->isVisible());
    EXPECT_TRUE(pDate->menuActions()[2]->isChecked());
    pDate->menu()->close();
    w.edit.setCursorPosition(0);
    QTest::mouseClick(pDate, Qt::LeftButton, Qt::NoModifier, QPoint(2, 9));
    EXPECT_FALSE(pDate->menu()->isVisible());
    EXPECT_EQ(w.edit.cursorPosition(), pDate->start());
}

TEST(MarkersLineEdit, EditMenu)
{
    SMarkerWindow w;
    QMenu* pMenu = w.edit.editMenu();
    QStringList texts, keys;
    for (QAction* pAction : pMenu->actions())
        if (!pAction->isSeparator())
        {
            texts << pAction->text();
            keys << pAction->shortcut().toString();
        }
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Отменить"), QStringLiteral("Повторить"), QStringLiteral("Вырезать"),
                           QStringLiteral("Копировать"), QStringLiteral("Вставить"), QStringLiteral("Выделить все ")}));
    EXPECT_EQ(keys, (QStringList{"Ctrl+Z", "Ctrl+Y", "Ctrl+X", "Ctrl+C", "Ctrl+V", "Ctrl+A"}));

    // Paste works at the cursor with nothing selected.
    w.edit.setText("ab");
    w.edit.setCursorPosition(1);
    QApplication::clipboard()->setText("Q");
    pMenu->actions()[5]->trigger();
    EXPECT_EQ(w.edit.text(), "aQb");
}
