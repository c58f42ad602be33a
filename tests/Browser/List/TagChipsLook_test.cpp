// The tag chips as the user sees them under thumbnails of photographs: no tag, two tags, fifteen tags
// with a cut one and the "+N" row; a hovered chip, the entry open with its completion list, and the
// popup of the hidden tags. Saved as pictures for a look when TZ_GRAB_DIR is set.

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include "Browser/CGraphicsTextItem.h"
#include "DB/COvideraDB.h"
#include "List/CListView.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/FakeProviderCatalog.h"
#include "TagChipsFixture.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// Photographs drawn in code: an evening over the sea, a pine forest by a lake, a town street at dusk.
QPixmap seaEvening(QSize size)
{
    QPixmap pix(size);
    QPainter painter(&pix);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(1, QColor(250, 170, 110));
    painter.fillRect(QRectF(0, 0, w, h * 0.6), sky);
    QRadialGradient sun(w * 0.65, h * 0.55, h * 0.15);
    sun.setColorAt(0, QColor(255, 240, 200));
    sun.setColorAt(1, QColor(255, 200, 120, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(w * 0.65, h * 0.55), h * 0.15, h * 0.15);
    QLinearGradient sea(0, h * 0.6, 0, h * 0.85);
    sea.setColorAt(0, QColor(60, 90, 130));
    sea.setColorAt(1, QColor(20, 50, 80));
    painter.fillRect(QRectF(0, h * 0.6, w, h * 0.25), sea);
    painter.setPen(QPen(QColor(255, 210, 150, 120), 1));
    for (int i = 0; i < 12; ++i)
        painter.drawLine(QPointF(w * 0.55 + (i % 3) * 6, h * (0.62 + i * 0.018)),
                         QPointF(w * 0.75 - (i % 4) * 5, h * (0.62 + i * 0.018)));
    painter.fillRect(QRectF(0, h * 0.85, w, h * 0.15), QColor(210, 190, 150));
    return pix;
}

QPixmap forestLake(QSize size)
{
    QPixmap pix(size);
    QPainter painter(&pix);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    QLinearGradient sky(0, 0, 0, h * 0.5);
    sky.setColorAt(0, QColor(150, 190, 230));
    sky.setColorAt(1, QColor(220, 235, 245));
    painter.fillRect(QRectF(0, 0, w, h * 0.5), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 26; ++i)
    {
        const double x = i * w / 25 + ((i * 37) % 11) - 5;
        const double top = h * (0.18 + ((i * 53) % 17) / 100.0);
        QPainterPath tree;
        tree.moveTo(x, top);
        tree.lineTo(x - w * 0.035, h * 0.55);
        tree.lineTo(x + w * 0.035, h * 0.55);
        tree.closeSubpath();
        painter.setBrush(QColor(20 + (i * 7) % 30, 70 + (i * 13) % 40, 35 + (i * 5) % 20));
        painter.drawPath(tree);
    }
    QLinearGradient lake(0, h * 0.55, 0, h);
    lake.setColorAt(0, QColor(70, 110, 120));
    lake.setColorAt(1, QColor(30, 60, 70));
    painter.fillRect(QRectF(0, h * 0.55, w, h * 0.45), lake);
    return pix;
}

QPixmap townDusk(QSize size)
{
    QPixmap pix(size);
    QPainter painter(&pix);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(30, 30, 70));
    sky.setColorAt(1, QColor(120, 80, 110));
    painter.fillRect(pix.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i)
    {
        const QRectF house(i * w / 9, h * (0.3 + ((i * 29) % 23) / 100.0), w / 9 - 2, h);
        painter.setBrush(QColor(40 + i * 4, 35 + i * 3, 50 + i * 2));
        painter.drawRect(house);
        painter.setBrush(QColor(250, 210, 120));
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 2; ++c)
                if ((i + r + c) % 3 != 0)
                    painter.drawRect(QRectF(house.left() + 4 + c * 9, house.top() + 6 + r * 12, 4, 6));
    }
    painter.fillRect(QRectF(0, h * 0.9, w, h * 0.1), QColor(60, 60, 60));
    return pix;
}

// A list thumbnail's cell: the photograph, its name, and the tag chips below it in the thumbnail's
// colours; or, for the hover panel, the panel's light background and chip colours.
struct SCard
{
    SCard(QGraphicsScene& scene, QPointF pos, const QPixmap& photo, const QString& strName, const QStringList& lstTags,
          bool bPanel = false)
    {
        const int nWidth = photo.width();
        pCard = new QGraphicsRectItem(0, 0, nWidth + 20, photo.height() + 80);
        pCard->setBrush(bPanel ? QColor(228, 235, 245) : QColor(Qt::white));
        pCard->setPen(QPen(bPanel ? QColor(49, 185, 255) : QColor(225, 225, 225), bPanel ? 3 : 1));
        pCard->setPos(pos);
        scene.addItem(pCard);
        auto* pPhoto = new QGraphicsPixmapItem(photo, pCard);
        pPhoto->setPos(10, 10);
        auto* pName = new QGraphicsSimpleTextItem(strName, pCard);
        pName->setFont(CSettings::getInstance().value(CSettings::SETTING_FONT_97, QString()).value<QFont>());
        pName->setBrush(QColor(51, 51, 51));
        pName->setPos(12, photo.height() + 16);
        pTags = new CTumbTagsViewer(pCard, nWidth, nullptr, bPanel, true, nullptr);
        pTags->setPos(9, photo.height() + 34);
        pTags->setTags(lstTags);
    }

    QGraphicsRectItem* pCard = nullptr;
    CTumbTagsViewer* pTags = nullptr;
};

} // namespace

class TagChipsLookTest : public CTagChipsTest
{
};

TEST_F(TagChipsLookTest, ThumbnailsWithNoneTwoAndFifteenTags)
{
    // The completion lists the catalogue's tags: the provider reads the real catalogue, whatever fake an
    // earlier test left in it, and an empty fake once done, so that the tags written here complete nothing
    // in later tests.
    struct SRealCatalog
    {
        SRealCatalog()
        {
            CContentProvider::getInstance().destroy();
            CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
        }
        ~SRealCatalog()
        {
            CContentProvider::getInstance().destroy();
            CContentProvider::getInstance().setCatalog(std::make_unique<CFakeProviderCatalog>());
        }
    } realCatalog;
    for (const char* szTag : {"море", "мост", "морской берег", "закат", "Комарово", "Мурманск"})
        COvideraDB::getInstance().keywordID(QString::fromUtf8(szTag), true);
    SListView sv;
    ASSERT_TRUE(sv.active);
    CActionsRecorder actions;
    CSelectKeywordRecorder posted;
    sv.view.resize(1020, 330);
    sv.scene.setSceneRect(0, 0, 980, 310);
    sv.view.loadedTagNames() = {QStringLiteral("лес")};

    const QSize size(220, 150);
    SCard none(sv.scene, QPointF(10, 10), townDusk(size), QStringLiteral("IMG_4107.JPG"), {});
    SCard two(sv.scene, QPointF(260, 10), seaEvening(size), QStringLiteral("IMG_4121.JPG"),
              {QStringLiteral("море"), QStringLiteral("закат")});
    QStringList lstMany = {QStringLiteral("лес"), QStringLiteral("озеро"),
                           QStringLiteral("Карельский перешеек, сентябрь, после дождя")};
    lstMany << numberedTags(12);
    SCard many(sv.scene, QPointF(510, 10), forestLake(size), QStringLiteral("DSC_0815.JPG"), lstMany);
    SCard panel(sv.scene, QPointF(760, 10), seaEvening(size), QStringLiteral("IMG_4121.JPG"),
                {QStringLiteral("море"), QStringLiteral("закат"), QStringLiteral("Комарово")}, true);

    EXPECT_EQ(none.pTags->texts(), QStringList{QStringLiteral("Добавить метки ")});
    EXPECT_EQ(two.pTags->chipCount(), 2);
    ASSERT_NE(many.pTags->moreIndex(), 0);
    EXPECT_TRUE(many.pTags->faded().at(2));
    // The tag the list shows is lit.
    EXPECT_EQ(many.pTags->opacities().at(0), 1.0);
    grabWidget(&sv.view, QStringLiteral("tagchips_thumbnails"));

    // A hovered chip and the hovered "+N" a moment later.
    hoverAt(two.pTags, QRectF(two.pTags->rects().at(1)).center());
    hoverAt(many.pTags, QRectF(many.pTags->rects().at(many.pTags->moreIndex())).center());
    hoverAt(none.pTags, QRectF(none.pTags->rects().at(0)).center());
    tick(10);
    EXPECT_EQ(two.pTags->opacities().at(1), 1.0);
    grabWidget(&sv.view, QStringLiteral("tagchips_hovered"));

    // The entry open, then with its completion list.
    clickButton(sv, two.pTags, two.pTags->rects().size() - 1);
    ASSERT_EQ(two.pTags->editMode(), 1);
    grabWidget(&sv.view, QStringLiteral("tagchips_entry"));
    sv.type(QStringLiteral("мо"));
    QCompleter* pCompleter = two.pTags->edit()->completer();
    ASSERT_NE(pCompleter, nullptr);
    ASSERT_TRUE(pCompleter->popup()->isVisible());
    grabWithPopup(&sv.view, pCompleter->popup(), QStringLiteral("tagchips_entry_completion"));
    sv.key(Qt::Key_Escape);
    sv.key(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(two.pTags->editMode(), 0);

    // The popup of the hidden tags.
    clickButton(sv, many.pTags, many.pTags->moreIndex());
    ASSERT_NE(many.pTags->popup(), nullptr);
    ASSERT_TRUE(many.pTags->popup()->isVisible());
    grabWithPopup(&sv.view, many.pTags->popup(), QStringLiteral("tagchips_popup"));
    QTest::keyClick(many.pTags->popup(), Qt::Key_Escape);
}
