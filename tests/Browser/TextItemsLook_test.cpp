// The text items of a thumbnail as the user sees them, idle, hovered, edited and with the completion list
// open; saved as pictures for a look when TZ_GRAB_DIR is set.

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneHoverEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <QTextCursor>

#include <gtest/gtest.h>

#include "Browser/CGraphicsTextItem.h"
#include "Browser/CImagePushButton.h"
#include "Browser/CStaticLabel.h"
#include "Browser/CThumbDescr.h"
#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "TextItemsFixture.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"

using tz::test::CActionsRecorder;
using tz::test::grabFolder;
using tz::test::grabWithPopup;
using tz::test::grabWidget;
using tz::test::SSceneView;
using tz::test::tick;

namespace
{
// A seaside evening drawn in code: sky, sun, sea and a strip of beach.
QPixmap seasidePicture(QSize size)
{
    // A new QPixmap has undefined pixels, so the three bands must cover its whole height. At a
    // height of 170, the sky takes 0 to 102, the sea 102 to 144.5 and the beach the rest.
    QPixmap pix(size);
    QPainter painter(&pix);
    QLinearGradient sky(0, 0, 0, size.height() * 0.6);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(1, QColor(250, 170, 110));
    painter.fillRect(QRect(0, 0, size.width(), int(size.height() * 0.6)), sky);
    QRadialGradient sun(size.width() * 0.65, size.height() * 0.55, size.height() * 0.15);
    sun.setColorAt(0, QColor(255, 240, 200));
    // Zero alpha at the rim lets the glow melt into the sky instead of ending in a hard edge.
    sun.setColorAt(1, QColor(255, 200, 120, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(size.width() * 0.65, size.height() * 0.55), size.height() * 0.15, size.height() * 0.15);
    QLinearGradient sea(0, size.height() * 0.6, 0, size.height() * 0.85);
    sea.setColorAt(0, QColor(60, 90, 130));
    sea.setColorAt(1, QColor(20, 50, 80));
    // Painted after the sun on purpose. At a height of 170 the disc reaches down to 93.5 + 25.5 =
    // 119, past the horizon at 102, and the sea covers that lower part.
    painter.fillRect(QRectF(0, size.height() * 0.6, size.width(), size.height() * 0.25), sea);
    painter.fillRect(QRectF(0, size.height() * 0.85, size.width(), size.height() * 0.15), QColor(210, 190, 150));
    return pix;
}

// One thumbnail with its meta lines as the browser shows them: favourite mark, name, date, two lines of
// description, and the tag entry under them.
struct SThumbnail
{
    // The scene owns the card and the card owns the other items as its children, so the pointers
    // kept here own nothing.
    explicit SThumbnail(QGraphicsScene& scene)
    {
        const int nWidth = 240;
        pCard = new QGraphicsRectItem(0, 0, nWidth + 20, 330);
        pCard->setBrush(Qt::white);
        pCard->setPen(QPen(QColor(220, 220, 220)));
        pCard->setPos(20, 20);
        scene.addItem(pCard);
        auto* pPhoto = new QGraphicsPixmapItem(seasidePicture(QSize(nWidth, 170)), pCard);
        pPhoto->setPos(10, 10);

        pFavour = new CImagePushButton(&dOpacity, pCard, QLM::THUMB_BROWSER);
        pFavour->setPos(10, 188);
        const int nLeft = 10 + int(pFavour->boundingRect().width()) + 2;
        // The width makes the name end where the date begins, whatever the button measures. With a
        // button 16 wide, nLeft is 28 and the width 142, so the right edge is 170, which is also
        // the date's 10 + 240 - 80.
        pName = new CThumbDescr(pCard, nWidth - nLeft + 10 - 80, &dOpacity, Qt::black, CSettings::SETTING_FONT_97, 1,
                                CSettings::SETTING_TEXT_ADD_NAME);
        pName->setPos(nLeft, 182);
        pName->setText(QStringLiteral("Закат над Финским заливом в Комарово, последний вечер отпуска"));
        pDate = new CStaticLabel(pCard, CSettings::SETTING_FONT_96, 80, &dOpacity);
        pDate->setPos(10 + nWidth - 80, 186);
        pDate->setDate(QDate(2026, 7, 14));
        pDescr = new CThumbDescr(pCard, nWidth, &dOpacity, Qt::black, CSettings::SETTING_FONT_96, 2,
                                 CSettings::SETTING_TEXT_ADD_DESCRIPTION);
        pDescr->setPos(10, 208);
        pDescr->setText(QStringLiteral("Солнце садится прямо в море, на берегу ещё тепло. Сосны, песок и "
                                       "чайки — снимали с дюны у старой лодочной станции, без штатива."));
        pEmpty = new CThumbDescr(pCard, nWidth, &dOpacity, Qt::black, CSettings::SETTING_FONT_96, 2,
                                 CSettings::SETTING_TEXT_ADD_DESCRIPTION);
        pEmpty->setPos(10, 250);
        // An empty text makes the field show its placeholder, which gives the pictures an unfilled
        // description next to the filled one.
        pEmpty->setText(QString());
        pTags = new CCompleterTextEdit(pCard);
        pTags->setFont(CSettings::getInstance().value(CSettings::SETTING_FONT_96, QString()).value<QFont>());
        pTags->setTextWidth(nWidth);
        pTags->setPos(10, 290);
        pTags->setPlainText(QStringLiteral("море, закат, Комарово"));
    }
    void hover(QGraphicsItem* pItem, QGraphicsScene& scene)
    {
        // The event goes straight to the item, so the real cursor plays no part and several items
        // can be hovered at once.
        QGraphicsSceneHoverEvent e(QEvent::GraphicsSceneHoverEnter);
        scene.sendEvent(pItem, &e);
    }

    // The items get the address of this value, so a later change reaches them, but a copy of the
    // struct would not control them.
    double dOpacity = 1.0;
    QGraphicsRectItem* pCard = nullptr;
    CImagePushButton* pFavour = nullptr;
    CThumbDescr* pName = nullptr;
    CStaticLabel* pDate = nullptr;
    CThumbDescr* pDescr = nullptr;
    CThumbDescr* pEmpty = nullptr;
    CCompleterTextEdit* pTags = nullptr;
};

} // namespace

TEST(TextItemsLook, AThumbnailsTextItemsInEachState)
{
    ASSERT_TRUE(tz::test::prepareSettingsServices());
    // These must exist before keywordNames() is read for the completer. Three of the six begin
    // with the "мо" typed later: море, мост and морской берег.
    for (const char* szTag : {"море", "мост", "морской берег", "закат", "Комарово", "Мурманск"})
        COvideraDB::getInstance().keywordID(QString::fromUtf8(szTag), true);
    SSceneView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    // Shrunk to frame the card, which spans 20 to 280 across and 20 to 350 down.
    sv.view.resize(320, 400);
    sv.scene.setSceneRect(0, 0, 300, 380);
    SThumbnail t(sv.scene);

    // The long name is cut with its end faded, the description is two lines, the date has room for its
    // long form.
    EXPECT_TRUE(t.pName->isCut());
    EXPECT_EQ(t.pDate->text(), QStringLiteral("14 июля 2026"));
    grabWidget(&sv.view, QStringLiteral("thumbtext_idle"));

    t.hover(t.pName, sv.scene);
    t.hover(t.pFavour, sv.scene);
    // The hover fade moves by 0.1 a tick, so ten ticks bring it to exactly 1.0 before the picture
    // is taken.
    tick(10);
    EXPECT_EQ(t.pName->hoverProgress(), 1.0);
    grabWidget(&sv.view, QStringLiteral("thumbtext_hovered"));

    t.pDescr->setFocus();
    EXPECT_TRUE(t.pDescr->isEditing());
    grabWidget(&sv.view, QStringLiteral("thumbtext_description_edited"));
    t.pDescr->clearFocus();

    t.pFavour->setState(1);
    t.pEmpty->setFocus();
    sv.type(QStringLiteral("Комарово"));
    grabWidget(&sv.view, QStringLiteral("thumbtext_placeholder_edited"));
    // Escape undoes the typed run as well as ending the edit, so the name typed here is not meant
    // to stay in later pictures.
    sv.key(Qt::Key_Escape);

    auto* pCompleter = new QCompleter(CContentProvider::getInstance().keywordNames());
    // A completer places its popup relative to a QWidget. The tag entry is a graphics item, so the
    // view stands in for it.
    pCompleter->setWidget(&sv.view);
    // The popup is a widget of its own and does not take its font from the graphics item.
    pCompleter->popup()->setFont(t.pTags->font());
    t.pTags->setCompleter(pCompleter);
    // Converts the entry's scene rectangle to view coordinates, so it has to follow the resizing
    // and the new scene rectangle above.
    t.pTags->setViewRect(sv.view.mapFromScene(t.pTags->sceneBoundingRect()).boundingRect());
    t.pTags->setFocus();
    QTextCursor end = t.pTags->textCursor();
    // Typing has to continue after the last tag, so that ", мо" starts a new one.
    end.movePosition(QTextCursor::End);
    t.pTags->setTextCursor(end);
    sv.type(QStringLiteral(", мо"));
    // Stops the test here if no list opened, since the picture and the two Escapes below depend on
    // it.
    ASSERT_TRUE(pCompleter->popup()->isVisible());
    grabWithPopup(&sv.view, pCompleter->popup(), QStringLiteral("thumbtext_completion"));
    // The key target is looked up for each press: the first Escape goes to the open popup, the
    // second to the view, where it ends the editing.
    sv.key(Qt::Key_Escape);
    sv.key(Qt::Key_Escape);
    EXPECT_FALSE(t.pTags->hasFocus());

    // Faded out by the owner: nothing of the date, the fields transparent.
    t.dOpacity = 0.3;
    // The opacity is a plain double that notifies nobody, so the scene must be told to repaint.
    sv.scene.update();
    grabWidget(&sv.view, QStringLiteral("thumbtext_faded"));
}
