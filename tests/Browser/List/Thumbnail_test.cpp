// The picture item of every surface: its flags by mode, presses outside the picture, the picture's request
// while painting and its release, the thumbnail layout (reduced once, centred, never enlarged), the
// placeholder, the selection outlines, print placement, the viewer's exposed part, the slide show's alpha
// mask, hover and the meta panel, the favourite mark written back and the drag with its data.

#include <QDrag>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CCmdManager.h"
#include "Cache/CCache.h"
#include "List/CImageThumbMetaViewer.h"
#include "ListFixture.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"

using namespace tz::test;

namespace
{
// Stands in for the platform's drag loop and reaches the protected events.
class CTestViewer : public CImageViewer
{
public:
    using CImageViewer::CImageViewer;
    // Runs in place of the drag loop, so a test can act in the middle of a drag and choose its
    // result. Left empty, the drag ends as ignored.
    std::function<Qt::DropAction(QDrag*)> fnExec;
    // What the last drag carried, copied out while the QDrag is still alive; the tests read these
    // after the drag has ended.
    QByteArray lastText;
    QList<QUrl> lastUrls;
    QImage lastPixmap;
    int nDrags = 0;

    // Calls the handler directly, past the scene's own delivery, so the tests set the event's
    // positions and buttons themselves.
    void press(QGraphicsSceneMouseEvent* pEvent) { mousePressEvent(pEvent); }
    void move(QGraphicsSceneMouseEvent* pEvent) { mouseMoveEvent(pEvent); }

protected:
    Qt::DropAction _execDrag(QDrag* pDrag) override
    {
        // Counting and copying come before fnExec, because that function may start another drag or
        // remove the scene.
        ++nDrags;
        lastText = pDrag->mimeData()->data(QStringLiteral("image/indexes"));
        lastUrls = pDrag->mimeData()->urls();
        lastPixmap = pDrag->pixmap().toImage();
        return fnExec ? fnExec(pDrag) : Qt::IgnoreAction;
    }
};

// Base for the picture tests. photo makes a catalogue entry and, unless told otherwise, a cached
// decode; viewer puts an item into the test's scene; paintOf draws it into an image whose pixels
// can be checked. The meta lines are switched off so that the picture area follows from the cell's
// height and m_nMeta alone, and a test that needs the hover panel turns setting 65 on itself.
class ThumbnailTest : public CListTest
{
protected:
    void SetUp() override
    {
        CListTest::SetUp();
        ASSERT_TRUE(m_oDir.isValid());
        // All meta lines off: the meta height is setting 67 alone.
        for (CSettings::SETTING_ID id : {CSettings::SETTING_THUMB_SHOW_NAMES, CSettings::SETTING_THUMB_SHOW_DESCR,
                                         CSettings::SETTING_THUMB_SHOW_TAGS, CSettings::SETTING_THUMB_FLAG_65})
        {
            // The old value is saved before the switch goes off in the next line, otherwise
            // TearDown would restore false.
            m_lstRestore.append({id, settings().value(id, QString()).toBool()});
            settings().setValue(id, QString(), false);
        }
        // Read only after the switches are off, because the lines shown may count towards this
        // height. The tests add it to the height of the picture area they want.
        m_nMeta = int(CImageViewer::calcMetaHeight(false));
    }
    void TearDown() override
    {
        // The items are destroyed before settings and cache change, so none of them can react to
        // the clean-up.
        m_pPlain.reset();
        for (const auto& [id, bValue] : m_lstRestore)
            settings().setValue(id, QString(), bValue);
        for (quint64 nId : std::as_const(m_lstPhotos))
            CCache::getInstance().remove(qint64(nId));
        CListTest::TearDown();
    }

    // A picture file of fileSize whose catalogue size is catalogueSize (the file's when invalid), decoded
    // once at the file's size so that the cache holds it.
    ImageItemContainer photo(quint64 nId, const QSize& fileSize, const QSize& catalogueSize = QSize(),
                             bool bDecode = true)
    {
        const QString strPath = m_oDir.path() + QStringLiteral("/p%1.jpg").arg(nId);
        EXPECT_TRUE(writePicture(cameraLikeImage(fileSize), strPath, FIF_JPEG, 90));
        catalog().addImage(nId, QStringLiteral("p%1.jpg").arg(nId), strPath, 1);
        // A default QSize is invalid, so leaving the argument out means the file's size. Giving
        // another one imitates a large original of which only a small picture is stored.
        const QSize size = catalogueSize.isValid() ? catalogueSize : fileSize;
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        ImageItemContainer item = CContentProvider::getInstance().imageItem(nId);
        m_lstPhotos << nId;
        if (bDecode)
        {
            // Without this decode the cache stays empty and the first paint has to ask for the
            // picture, which is what the placeholder test needs.
            EXPECT_FALSE(item->image(fileSize, false).isEmpty());
        }
        return item;
    }

    // An item of the mode in its own plain scene, with its cell at the origin.
    CTestViewer* viewer(const ImageItemContainer& item, QLM::THUMBNAIL_MODE eMode, const QSizeF& cell)
    {
        // One scene serves all items of a test and owns them. They are painted one at a time
        // through paintOf, so items lying over each other at the origin don't disturb the pixels.
        if (!m_pPlain)
            m_pPlain = std::make_unique<QGraphicsScene>();
        auto* pViewer = new CTestViewer(item, nullptr, eMode);
        m_pPlain->addItem(pViewer);
        pViewer->setCellRect(QRectF(QPointF(0, 0), cell), 1);
        return pViewer;
    }

    // The item painted into a white picture with its cell's corner at (20, 20).
    static QImage paintOf(CImageViewer* pViewer, const QSize& size, const QStyleOptionGraphicsItem* pOption = nullptr)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // With this shift a point of the item is found 20 pixels further right and down in the
        // image, which is why the pixel checks add 20 to both coordinates.
        painter.translate(20, 20);
        pViewer->paint(&painter, pOption, nullptr);
        return image;
    }
    // Compares each pixel and stops at the first that differs, so even a single stray dot counts
    // as drawing.
    static bool isWhite(const QImage& image)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::white))
                    return false;
        return true;
    }

    QTemporaryDir m_oDir;
    std::unique_ptr<QGraphicsScene> m_pPlain;
    QList<quint64> m_lstPhotos;
    QList<std::pair<CSettings::SETTING_ID, bool>> m_lstRestore;
    int m_nMeta = 0;
};

TEST_F(ThumbnailTest, FlagsByMode)
{
    struct SCase
    {
        QLM::THUMBNAIL_MODE eMode;
        // Stands for two flags, accepting hover events and being movable; in each mode listed they
        // are on or off together.
        bool bHover;
        bool bSelectable;
        bool bMargins;
    };
    const QList<SCase> lstCases = {
        {QLM::THUMB_BROWSER, true, true, true},      {QLM::THUMB_IMPORT, false, true, true},
        {QLM::THUMB_EXPORT, true, true, true},       {QLM::THUMB_VIEWER, false, false, false},
        {QLM::THUMB_SLIDESHOW, false, false, false}, {QLM::THUMB_PRINT, false, true, false},
        {QLM::THUMB_PRINT_FIT, false, true, false},
    };
    // How far the bounding rectangle reaches beyond the cell on each side in the list modes. A
    // setting of 10 would give 7, and a cell of 150 x 160 would become 164 x 174 starting at (-7,
    // -7).
    const int m = settings().value(CSettings::SETTING_METRIC_67, QString()).toInt() - 3;
    for (const SCase& c : lstCases)
    {
        CImageViewer item(ImageItemContainer(), nullptr, c.eMode);
        EXPECT_EQ(item.acceptHoverEvents(), c.bHover) << int(c.eMode);
        EXPECT_EQ(bool(item.flags() & QGraphicsItem::ItemIsMovable), c.bHover) << int(c.eMode);
        EXPECT_EQ(bool(item.flags() & QGraphicsItem::ItemIsSelectable), c.bSelectable) << int(c.eMode);
        EXPECT_EQ(item.zValue(), 1.0);
        item.setCellRect(QRectF(0, 0, 150, 160), 1);
        EXPECT_EQ(item.boundingRect(), c.bMargins ? QRectF(-m, -m, 150 + 2 * m, 160 + 2 * m) : QRectF(0, 0, 150, 160))
            << int(c.eMode);
        // An empty picture handle gives id 0 and doesn't fail.
        EXPECT_EQ(item.imageId(), 0u);
    }
    // Without a picture the item asks for nothing and has no size.
    CImageViewer empty(ImageItemContainer(), nullptr, QLM::THUMB_VIEWER);
    // Logging and capture have to be in place before the size is asked for, as that call reports
    // the absent picture with a message and returns an invalid size.
    CLoggingSwitch logging;
    CMessageCapture capture;
    EXPECT_FALSE(empty.originalImageSize().isValid());
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0)")));
    EXPECT_TRUE(empty.image().isEmpty());
    // With one, the catalogue's size.
    EXPECT_EQ(
        CImageViewer(photo(9, QSize(64, 48), QSize(4000, 3000), false), nullptr, QLM::THUMB_VIEWER).originalImageSize(),
        QSize(4000, 3000));
}

TEST_F(ThumbnailTest, ReducedOnceCentredAndNeverEnlarged)
{
    struct SCase
    {
        const char* pszName;
        QSize file;
        QSize catalogue;
        QSizeF cell;
        // drawn is the size of the bitmap that is kept, rect is where it lands in the cell, and
        // dScale is the factor between them that is left for painting.
        QSize drawn;
        QRect rect;
        double dScale;
    };
    // A double, because a braced QSizeF refuses an int variable as a narrowing conversion.
    const double H = m_nMeta;
    // 300 x 225 halves to 150 x 112 and stands at y = (150 - 112) / 2 = 19. The small picture
    // keeps its size at ((150 - 100) / 2, (150 - 80) / 2) = (25, 35). The stored thumbnail keeps
    // its 300 x 225 pixels, but the catalogue's 4000 x 3000 lets it fill 400 x 300, so painting
    // scales by 4/3.
    const QList<SCase> lstCases = {
        {"reduced", {300, 225}, {}, {150, 150 + H}, {150, 112}, {0, 19, 150, 112}, 1.0},
        {"small picture", {100, 80}, {}, {150, 150 + H}, {100, 80}, {25, 35, 100, 80}, 1.0},
        {"stored thumbnail", {300, 225}, {4000, 3000}, {400, 400 + H}, {300, 225}, {0, 50, 400, 300}, 4.0 / 3},
    };
    quint64 nId = 10;
    for (const SCase& c : lstCases)
    {
        CTestViewer* pViewer = viewer(photo(++nId, c.file, c.catalogue), QLM::THUMB_BROWSER, c.cell);
        // The bitmap, its rectangle and its scale are worked out while painting, so one paint has
        // to come before they are read.
        paintOf(pViewer, QSize(500, 500));
        EXPECT_EQ(pViewer->drawableImage().size(), c.drawn) << c.pszName;
        EXPECT_EQ(pViewer->imageRect(), c.rect) << c.pszName;
        EXPECT_NEAR(pViewer->imageScale(), c.dScale, 1e-9) << c.pszName;
        EXPECT_EQ(pViewer->imageAreaHeight(), c.cell.height() - H) << c.pszName;
        EXPECT_EQ(pViewer->imageAreaRect(), QRect(0, 0, int(c.cell.width()), int(c.cell.height() - H)));
        // A second paint only draws.
        const QImage drawn = pViewer->drawableImage();
        paintOf(pViewer, QSize(500, 500));
        // An image gets another cache key when it is changed or replaced, so equal keys show that
        // the second paint made no new reduction. Comparing sizes wouldn't notice one.
        EXPECT_EQ(pViewer->drawableImage().cacheKey(), drawn.cacheKey()) << c.pszName;
    }
}

TEST_F(ThumbnailTest, PlaceholderUntilThePictureArrives)
{
    ImageItemContainer item = photo(20, QSize(600, 450), QSize(), false);
    CTestViewer* pViewer = viewer(item, QLM::THUMB_BROWSER, QSizeF(150, 150 + m_nMeta));
    // Nothing is decoded yet, so this paint does two things: it draws the placeholder and it asks
    // for the picture.
    const QImage first = paintOf(pViewer, QSize(200, 220));
    EXPECT_FALSE(pViewer->hasBitmap());

    // The placeholder, fitted into the picture area.
    const QPixmap placeholder = settings().pixmap(CSettings::IMG_THUMBDUMMY);
    // Fatal, because its width and height are divisors below.
    ASSERT_FALSE(placeholder.isNull());
    QImage expected(200, 220, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&expected);
        // The smaller factor makes the whole placeholder fit. One of 300 x 200 would get 0.5,
        // become 150 x 100 and stand at (0, 25). The move comes before the scaling so that its
        // offsets count in unscaled pixels.
        const double t = std::min(150.0 / placeholder.width(), 150.0 / placeholder.height());
        painter.translate(20 + (150 - placeholder.width() * t) / 2, 20 + (150 - placeholder.height() * t) / 2);
        painter.scale(t, t);
        painter.drawPixmap(0, 0, placeholder);
    }
    EXPECT_EQ(first, expected);

    // The paint asked for the picture at the cell's size: it arrives decoded for that size, not larger.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !CCache::getInstance().getImage(20).isEmpty(); }, 10000));
    const QSize cached = CCache::getInstance().getImage(20)->size();
    // Narrower than the file's 600, so the full picture wasn't decoded, while the longer side
    // still reaches the cell's height. That height includes the meta lines, since the request uses
    // the whole cell and not just the picture area.
    EXPECT_LT(cached.width(), 600);
    EXPECT_GE(std::max(cached.width(), cached.height()), 150 + m_nMeta);
    // Lets a notice of the arrival that is still queued reach the item before it paints again.
    QCoreApplication::processEvents();
    paintOf(pViewer, QSize(200, 220));
    EXPECT_TRUE(pViewer->hasBitmap());
    // 600 x 450 is reduced to the 150 pixels of the cell's width, however large the cached decode
    // is.
    EXPECT_EQ(pViewer->drawableImage().width(), 150);
}

TEST_F(ThumbnailTest, WithoutAPictureViewerAndSlideShowDrawNothing)
{
    for (QLM::THUMBNAIL_MODE eMode : {QLM::THUMB_VIEWER, QLM::THUMB_SLIDESHOW})
    {
        CTestViewer* pViewer = viewer(ImageItemContainer(), eMode, QSizeF(150, 120));
        // A list shows its placeholder for an empty handle, as checked below, but in these two
        // modes the background must stay untouched.
        EXPECT_TRUE(isWhite(paintOf(pViewer, QSize(200, 200)))) << int(eMode);
    }
    // An empty picture handle in a list draws the placeholder.
    CTestViewer* pList = viewer(ImageItemContainer(), QLM::THUMB_BROWSER, QSizeF(150, 160));
    EXPECT_FALSE(isWhite(paintOf(pList, QSize(200, 200))));
    // A cell without height draws nothing and asks nothing.
    ImageItemContainer item = photo(21, QSize(300, 200), QSize(), false);
    CTestViewer* pFlat = viewer(item, QLM::THUMB_BROWSER, QSizeF(150, 0));
    EXPECT_TRUE(isWhite(paintOf(pFlat, QSize(200, 200))));
    // That nothing was requested can be seen only after a while: a load started by the paint gets
    // this time to reach the cache.
    QTest::qWait(200);
    EXPECT_TRUE(CCache::getInstance().getImage(21).isEmpty());
}

TEST_F(ThumbnailTest, SelectionOutlines)
{
    const QColor listBlue(49, 185, 255);
    CTestViewer* pList = viewer(photo(30, QSize(300, 225)), QLM::THUMB_BROWSER, QSizeF(150, 150 + m_nMeta));
    paintOf(pList, QSize(220, 240));
    // Works only in modes whose items are selectable; in the viewer and slide show modes Qt would
    // ignore the call.
    pList->setSelected(true);
    QImage image = paintOf(pList, QSize(220, 240));
    // Around (0, 0, 150, area) grown by 1, pen 3 wide: the cell's corner is at (20, 20).
    EXPECT_EQ(image.pixelColor(18, 20 + 75), listBlue);
    // The right edge of the grown rectangle is at 151, and a pen 3 wide covers about 149.5 to
    // 152.5 around it. The lower edge works the same way, so 154 below must already be free of the
    // outline. It follows the picture area, not the whole cell.
    EXPECT_EQ(image.pixelColor(20 + 151, 20 + 75), listBlue);
    EXPECT_EQ(image.pixelColor(20 + 75, 20 + 151), listBlue);
    EXPECT_NE(image.pixelColor(20 + 75, 20 + 154), listBlue);

    // Not while a shown panel covers the item.
    settings().setValue(CSettings::SETTING_THUMB_FLAG_65, QString(), true);
    // The setting is on before the event is sent, since the hover handler is what makes the panel.
    QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverEnter);
    hover.setPos(QPointF(50, 50));
    m_pPlain->sendEvent(pList, &hover);
    // Both checks are fatal: without a shown panel the missing outline would prove nothing.
    ASSERT_TRUE(pList->metaViewer());
    ASSERT_TRUE(pList->metaViewer()->isShown());
    image = paintOf(pList, QSize(220, 240));
    EXPECT_NE(image.pixelColor(18, 20 + 75), listBlue);
    EXPECT_EQ(image.pixelColor(20 + 75, 20 + 151), QColor(244, 246, 251)); // the panel's background under it

    // A print picture: its own outline around the cell.
    CTestViewer* pPrint = viewer(photo(31, QSize(400, 300)), QLM::THUMB_PRINT, QSizeF(200, 300));
    pPrint->setSelected(true);
    image = paintOf(pPrint, QSize(260, 360));
    // Lies on the cell's first column of pixels, where the list outline would also reach outside
    // the cell.
    EXPECT_EQ(image.pixelColor(20, 20 + 150), QColor(0, 150, 255));
}

TEST_F(ThumbnailTest, PrintGeometry)
{
    // rect is the picture's rectangle before it is turned, so for an angle of 90 its width runs
    // along the cell's height.
    struct SCase
    {
        QLM::THUMBNAIL_MODE eMode;
        QSize picture;
        int nAngle;
        double dScale;
        QRect rect;
    };
    // PRINT takes the larger factor and covers the cell, PRINT_FIT the smaller and stays inside.
    // 400 x 300 turned for a 200 x 300 cell offers 200/300 and 300/400. With 0.75 it becomes 300 x
    // 225 at ((200 - 300) / 2, (300 - 225) / 2) = (-50, 37.5), cut to (-50, 37). With 2/3 it is
    // 267 x 200 at (-33.5, 50), cut to (-33, 50). A square picture isn't turned.
    const QList<SCase> lstCases = {
        {QLM::THUMB_PRINT, {400, 300}, 90, 0.75, {-50, 37, 300, 225}},
        {QLM::THUMB_PRINT_FIT, {400, 300}, 90, 2.0 / 3, {-33, 50, 267, 200}},
        {QLM::THUMB_PRINT, {300, 400}, 0, 0.75, {-12, 0, 225, 300}},
        {QLM::THUMB_PRINT_FIT, {300, 300}, 0, 2.0 / 3, {0, 50, 200, 200}},
        {QLM::THUMB_PRINT, {300, 300}, 0, 1.0, {-50, 0, 300, 300}},
    };
    quint64 nId = 40;
    for (const SCase& c : lstCases)
    {
        CTestViewer* pViewer = viewer(photo(++nId, c.picture, QSize(), false), c.eMode, QSizeF(200, 300));
        // A value no case expects, so an angle that was never written shows up as a failure.
        int nAngle = -1;
        QRect rect;
        double dScale = 0;
        // The picture isn't decoded and the last two arguments are 0, so the size has to come from
        // the picture's own data.
        ASSERT_TRUE(pViewer->calcImageGeometry(&nAngle, &rect, &dScale, 0, 0)) << nId;
        EXPECT_EQ(nAngle, c.nAngle) << nId;
        EXPECT_NEAR(dScale, c.dScale, 1e-9) << nId;
        EXPECT_EQ(rect, c.rect) << nId;
    }
    CTestViewer* pNone = viewer(ImageItemContainer(), QLM::THUMB_PRINT, QSizeF(200, 300));
    int nAngle = 0;
    QRect rect;
    double dScale = 0;
    // Without a picture there is no geometry, even when a usable size is handed in.
    EXPECT_FALSE(pNone->calcImageGeometry(&nAngle, &rect, &dScale, 400, 300));

    // Painted: the landscape picture turned into the portrait cell covers it whole.
    CTestViewer* pCover = viewer(photo(50, QSize(400, 300)), QLM::THUMB_PRINT, QSizeF(200, 300));
    const QImage image = paintOf(pCover, QSize(240, 340));
    // The angle is read after the paint, which stores what it used for drawing.
    EXPECT_EQ(pCover->imageAngle(), 90);
    for (const QPoint& pt : {QPoint(21, 21), QPoint(218, 21), QPoint(21, 318), QPoint(218, 318)})
        EXPECT_NE(image.pixelColor(pt), QColor(Qt::white)) << pt.x() << "," << pt.y();
    // A point ten pixels outside the cell's corner, which the turned picture must leave alone.
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
}

TEST_F(ThumbnailTest, ViewerDrawsTheExposedPartAtScaleOne)
{
    CTestViewer* pViewer = viewer(photo(60, QSize(400, 300)), QLM::THUMB_VIEWER, QSizeF(400, 300));
    QStyleOptionGraphicsItem option;
    // Covers x from 100 to 140 and y from 50 to 80 of the item. The samples below lie inside it,
    // just left of it and far from it.
    option.exposedRect = QRectF(100, 50, 40, 30);
    const QImage image = paintOf(pViewer, QSize(440, 340), &option);
    EXPECT_NE(image.pixelColor(20 + 120, 20 + 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20 + 90, 20 + 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20 + 300, 20 + 200), QColor(Qt::white));

    // Another aspect is stretched over the whole cell.
    CTestViewer* pStretched = viewer(photo(61, QSize(400, 300)), QLM::THUMB_VIEWER, QSizeF(200, 300));
    // The same option is passed on purpose: its exposed part doesn't contain the corners, yet they
    // must be painted. A 400 x 300 picture in a 200 x 300 cell isn't at scale one, so the whole
    // cell is drawn.
    const QImage stretched = paintOf(pStretched, QSize(240, 340), &option);
    for (const QPoint& pt : {QPoint(21, 21), QPoint(218, 318)})
        EXPECT_NE(stretched.pixelColor(pt), QColor(Qt::white));
}

TEST_F(ThumbnailTest, AViewerPaintOfAPartThatTakesThePictureRepaintsTheWholeCell)
{
    // The cache holds the decode: the first paint takes it. Painting only a part of the cell (a panel fading
    // over it) must bring the rest too, or it keeps what was shown before; a paint of the whole cell or one
    // that takes nothing new asks for nothing more.
    struct SCase
    {
        QRectF rcExposed;
        bool bRepaintAsked;
    };
    // The first part leaves out the top 74 rows and the right quarter of the cell, so the picture
    // it takes is only partly shown. The second is the whole cell, which leaves nothing to bring
    // later.
    const SCase cases[] = {{QRectF(0, 74, 300, 226), true}, {QRectF(0, 0, 400, 300), false}};
    quint64 nId = 62;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(nId);
        CTestViewer* pViewer = viewer(photo(nId++, QSize(400, 300)), QLM::THUMB_VIEWER, QSizeF(400, 300));
        QList<QRectF> lstChanged;
        // A scene reports its changes when control returns to the event loop, so events are
        // processed each time before the list is looked at.
        QObject::connect(m_pPlain.get(), &QGraphicsScene::changed,
                         [&](const QList<QRectF>& lstRects) { lstChanged += lstRects; });
        QCoreApplication::processEvents();
        // Adding the item and setting its cell changed the scene as well. Those reports are
        // dropped here, so that only what the paint causes is counted.
        lstChanged.clear();
        QStyleOptionGraphicsItem option;
        option.exposedRect = c.rcExposed;
        paintOf(pViewer, QSize(440, 340), &option);
        QCoreApplication::processEvents();
        const QRectF rcCell = pViewer->mapRectToScene(QRectF(0, 0, 400, 300));
        // A single reported region must hold the whole cell. It is first grown by one pixel on
        // each side so that rounding at the edges doesn't decide the result.
        const bool bWhole = std::any_of(lstChanged.cbegin(), lstChanged.cend(),
                                        [&](const QRectF& rc) { return rc.adjusted(-1, -1, 1, 1).contains(rcCell); });
        EXPECT_EQ(bWhole, c.bRepaintAsked);
        // The picture is held now: a second partial paint asks for nothing.
        lstChanged.clear();
        option.exposedRect = QRectF(0, 74, 300, 226);
        paintOf(pViewer, QSize(440, 340), &option);
        QCoreApplication::processEvents();
        EXPECT_TRUE(lstChanged.isEmpty());
        // The scene lives on into the next round but lstChanged doesn't, so the connection that
        // refers to the list has to end with it.
        QObject::disconnect(m_pPlain.get(), &QGraphicsScene::changed, nullptr, nullptr);
    }
}

TEST_F(ThumbnailTest, SlideShowMask)
{
    // The mapping: a 2 x 1 mask over a 4 x 2 picture.
    QImage mask(2, 1, QImage::Format_ARGB32);
    // The two mask pixels differ only in blue, and that channel becomes the picture's alpha: 0
    // makes it transparent, 255 opaque. Red, green and the mask's own alpha are set to values that
    // would give other results if they were used.
    mask.setPixel(0, 0, qRgba(10, 20, 0, 255));
    mask.setPixel(1, 0, qRgba(10, 20, 255, 255));
    QImage picture(4, 2, QImage::Format_ARGB32);
    picture.fill(QColor(200, 100, 50));
    const QImage masked = CImageViewer::applyAlphaMask(picture, mask);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Each mask pixel is stretched over two columns of the picture and over both rows, so
            // columns 0 and 1 are clear and 2 and 3 are solid.
            EXPECT_EQ(qAlpha(masked.pixel(x, y)), x < 2 ? 0 : 255) << x << "," << y;
            // The colour must survive even where alpha is 0; a premultiplied result would read as
            // black there.
            EXPECT_EQ(qRed(masked.pixel(x, y)), 200);
        }
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 255); // the picture itself stays

    // A full-HD picture in a half-size cell is reduced once, by area, when a mask is set.
    CTestViewer* pSlide = viewer(photo(70, QSize(1920, 1080)), QLM::THUMB_SLIDESHOW, QSizeF(960, 540));
    // Blue is 255 throughout, so this mask hides nothing. It is set before the first paint because
    // its presence is what leads to the reduced copy.
    QImage fullMask(16, 9, QImage::Format_ARGB32);
    fullMask.fill(qRgba(0, 0, 255, 255));
    pSlide->setAlphaMask(fullMask);
    paintOf(pSlide, QSize(1000, 580));
    EXPECT_EQ(pSlide->drawableImage().size(), QSize(960, 540));
    const qint64 nKey = pSlide->drawableImage().cacheKey();
    paintOf(pSlide, QSize(1000, 580));
    // An unchanged key shows that the reduced picture is reused from one paint to the next and not
    // made again.
    EXPECT_EQ(pSlide->drawableImage().cacheKey(), nKey);

    // A null picture comes back as null and isn't turned into an empty canvas of the wanted size.
    EXPECT_TRUE(g_resizeImage(QImage(), QSize(10, 10), 3).isNull());
    const QImage resized = g_resizeImage(picture, QSize(8, 4), 3);
    EXPECT_EQ(resized.size(), QSize(8, 4));
    EXPECT_EQ(resized.format(), QImage::Format_ARGB32);
}

TEST_F(ThumbnailTest, WhatDropsThePictureAndWhatLaysOut)
{
    ImageItemContainer item = photo(80, QSize(300, 225));
    CTestViewer* pViewer = viewer(item, QLM::THUMB_BROWSER, QSizeF(150, 150 + m_nMeta));
    paintOf(pViewer, QSize(200, 220));
    ASSERT_TRUE(pViewer->hasBitmap());
    int nCleared = 0;
    // Counts the notices for dropped pictures, from here up to the check after the worker's
    // change.
    QObject::connect(pViewer, &CImageViewer::signal_InternalImageCleared, [&nCleared] { ++nCleared; });

    // A change of the picture announced on a worker arrives queued: picture dropped, texts to reload.
    std::unique_ptr<QThread> pThread(QThread::create([item]() mutable { item->emitUpdated(); }));
    pThread->start();
    // The worker has finished before the next check, so a picture that is still held shows the
    // change waits in the event queue of the item's thread and isn't applied from the worker.
    pThread->wait();
    EXPECT_TRUE(pViewer->hasBitmap());
    QCoreApplication::processEvents();
    EXPECT_FALSE(pViewer->hasBitmap());
    EXPECT_TRUE(pViewer->imageRect().isNull());
    // Says that more than the size changed, so the next paint has to read the texts again as well.
    EXPECT_FALSE(pViewer->isResizedOnly());
    EXPECT_EQ(nCleared, 1);

    // A new cell size: dropped, texts kept.
    paintOf(pViewer, QSize(200, 220));
    // The rectangle is the same and only the last argument differs, so the picture stays. The call
    // after it changes the size and drops it.
    pViewer->setCellRect(QRectF(0, 0, 150, 150 + m_nMeta), 2);
    EXPECT_TRUE(pViewer->hasBitmap());
    pViewer->setCellRect(QRectF(0, 0, 200, 200 + m_nMeta), 3);
    EXPECT_FALSE(pViewer->hasBitmap());
    EXPECT_TRUE(pViewer->isResizedOnly());

    // A meta setting only lays out; an unload keeps the layout.
    paintOf(pViewer, QSize(260, 280));
    // Makes sure there is a layout to lose, otherwise the null rectangle after metaChanged would
    // prove nothing.
    ASSERT_FALSE(pViewer->imageRect().isNull());
    // The layout is thrown away and the bitmap kept; the next paint works the rectangle out again.
    pViewer->metaChanged(QVariant(), 63);
    EXPECT_TRUE(pViewer->hasBitmap());
    EXPECT_TRUE(pViewer->imageRect().isNull());
    paintOf(pViewer, QSize(260, 280));
    const QRect rect = pViewer->imageRect();
    // The reverse of the meta change: the bitmap goes and the rectangle remains, so the item still
    // knows where its picture belongs.
    pViewer->unloadImage();
    EXPECT_FALSE(pViewer->hasBitmap());
    EXPECT_EQ(pViewer->imageRect(), rect);
}

TEST_F(ThumbnailTest, PressesOutsideThePictureStayWithTheItem)
{
    CTestViewer* pViewer = viewer(photo(90, QSize(300, 225)), QLM::THUMB_BROWSER, QSizeF(150, 150 + m_nMeta));
    // The press is compared with the picture's rectangle, which exists only after a paint.
    paintOf(pViewer, QSize(200, 220));
    // The picture is 150 x 112 and lies from y = 19 to 131. So 75 hits it, 155 is below the
    // picture area, and 10 falls into the empty strip above the picture although it is still
    // inside the area.
    for (const auto& [pt, bSelects] :
         {std::pair(QPointF(75, 75), true), std::pair(QPointF(75, 155), false), std::pair(QPointF(75, 10), false)})
    {
        pViewer->setSelected(false);
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::LeftButton);
        press.setButtons(Qt::LeftButton);
        press.setPos(pt);
        press.setScenePos(pt);
        // Events start out accepted, so without this the check below would pass even if the
        // handler did nothing.
        press.ignore();
        pViewer->press(&press);
        if (!bSelects)
        {
            // An accepted press isn't passed on to what lies behind the item, so a press beside
            // the picture ends here without selecting.
            EXPECT_TRUE(press.isAccepted()) << pt.y();
        }
        EXPECT_EQ(pViewer->isSelected(), bSelects) << pt.y();
    }
}

TEST_F(ThumbnailTest, HoverMakesOnePanel)
{
    CTestViewer* pViewer = viewer(photo(100, QSize(300, 225)), QLM::THUMB_BROWSER, QSizeF(150, 150 + m_nMeta));
    paintOf(pViewer, QSize(200, 220));
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    enter.setPos(QPointF(50, 50));
    // Sent straight to the item, so no view or real mouse pointer is needed.
    m_pPlain->sendEvent(pViewer, &enter);
    EXPECT_FALSE(pViewer->metaViewer()); // setting 65 off

    settings().setValue(CSettings::SETTING_THUMB_FLAG_65, QString(), true);
    m_pPlain->sendEvent(pViewer, &enter);
    CImageThumbMetaViewer* pPanel = pViewer->metaViewer();
    ASSERT_TRUE(pPanel);
    EXPECT_EQ(pPanel->parentItem(), pViewer);
    // Made one above its thumbnail, which rises above its neighbours while the panel is up.
    EXPECT_EQ(pPanel->zValue(), 2.0);
    // The item's normal 1 plus 100. The panel is a child, so its own 2 only orders it among the
    // thumbnail's children.
    EXPECT_EQ(pViewer->zValue(), 101.0);
    // The panel gets the whole 150 x 150 picture area, not the 150 x 112 the picture fills in it.
    EXPECT_EQ(pPanel->pictureRect(), QRectF(0, 0, 150, 150));
    EXPECT_TRUE(pPanel->isShown());
    EXPECT_TRUE(pPanel->isVisible());
    // The animation moves only when its clock is ticked, and five ticks take it to its end. The
    // thumbnail's own elements have then faded to 0 under the panel.
    for (int i = 0; i < 5; ++i)
        tickAnimationClock();
    EXPECT_EQ(pViewer->elementScale(), 0.0);
    QGraphicsSceneHoverEvent move(QEvent::GraphicsSceneHoverMove);
    move.setPos(QPointF(60, 60));
    m_pPlain->sendEvent(pViewer, &move);
    EXPECT_EQ(pViewer->metaViewer(), pPanel);
    // A further hover event finds the panel that exists; a second one would show up as another
    // child.
    EXPECT_EQ(pViewer->childItems().count(), 1);

    // Moving the item hides the panel; the panel's end brings the item's z back.
    pViewer->setZValue(7);
    pViewer->setPos(300, 0);
    // The panel counts as hidden as soon as the item moves, while the z value and the elements
    // come back only when the fade has ended.
    EXPECT_FALSE(pPanel->isShown());
    for (int i = 0; i < 5; ++i)
        tickAnimationClock();
    EXPECT_EQ(pViewer->zValue(), 1.0);
    EXPECT_EQ(pViewer->elementScale(), 1.0);
    // The hidden panel can be called up again, and a move is enough for that without a new enter
    // event.
    m_pPlain->sendEvent(pViewer, &move);
    EXPECT_TRUE(pPanel->isShown());

    // Import thumbnails never get a panel.
    CTestViewer* pImport = viewer(photo(101, QSize(300, 225)), QLM::THUMB_IMPORT, QSizeF(150, 160));
    m_pPlain->sendEvent(pImport, &enter);
    EXPECT_FALSE(pImport->metaViewer());
}

TEST_F(ThumbnailTest, FavouriteMarkWrittenThroughTheBus)
{
    QList<std::pair<bool, QList<quint64>>> lstRuns;
    CCmdManager& commands = CCmdManager::getInstance();
    // The handler only records the wanted state and the ids it was given. It stores no rating, so
    // the later calls still compare with what the catalogue holds.
    commands.setCommandHandler(QLM::CMD_TOGGLE_FAVOURITE,
                               [&lstRuns](bool bChecked, void* pData)
                               {
                                   QList<quint64> lstIds;
                                   for (const ImageItemContainer& item :
                                        *static_cast<QList<ImageItemContainer>*>(pData))
                                       lstIds << item.getIface()->id();
                                   lstRuns.append({bChecked, lstIds});
                                   return 0;
                               });
    ImageItemContainer item = photo(110, QSize(120, 90), QSize(), false);
    CTestViewer* pViewer = viewer(item, QLM::THUMB_BROWSER, QSizeF(150, 160));
    pViewer->slot_RatingChanged(1);
    // Fatal, because the entry is read by index in the next lines.
    ASSERT_EQ(lstRuns.count(), 1);
    EXPECT_TRUE(lstRuns[0].first);
    EXPECT_EQ(lstRuns[0].second, QList<quint64>{110});
    pViewer->slot_RatingChanged(0); // as stored: nothing
    catalog().setImageMetadata(110, QLM::MF_RATING, QStringLiteral("1"));
    // The catalogue was changed behind the picture's back, so the item has to be told to read its
    // rating again. Only then does a 1 count as already stored and send nothing.
    item->invalidate();
    QCoreApplication::processEvents();
    pViewer->slot_RatingChanged(1);
    EXPECT_EQ(lstRuns.count(), 1);
    pViewer->slot_RatingChanged(0);
    ASSERT_EQ(lstRuns.count(), 2);
    EXPECT_FALSE(lstRuns[1].first);
    // Without their elements the text and tag slots do nothing.
    pViewer->slot_NameChanged();
    pViewer->slot_DescrChanged();
    pViewer->slot_TagsChanged();
    EXPECT_EQ(lstRuns.count(), 2);
    // The command manager outlives the test and the handler refers to a local list, so it has to
    // be removed before that list goes.
    commands.setCommandHandler(QLM::CMD_TOGGLE_FAVOURITE, {});
}

class ThumbnailDragTest : public ThumbnailTest
{
protected:
    // Thumbnails of the pictures in display order, in a list-like plain scene.
    QList<CTestViewer*> row(const QList<quint64>& lstIds)
    {
        QList<CTestViewer*> lst;
        for (int i = 0; i < lstIds.count(); ++i)
        {
            CTestViewer* pViewer = viewer(photo(lstIds[i], QSize(120, 90)), QLM::THUMB_BROWSER, QSizeF(150, 160));
            // The index gives the display order that the drag text follows; the position in the
            // next line only keeps the items 10 pixels apart.
            pViewer->setIdx(MAKEIDX(i, 0));
            pViewer->setPos(i * 160, 0);
            lst << pViewer;
        }
        return lst;
    }
    // A left-button move from (30, 30) by the distance.
    static void drag(CTestViewer* pViewer, double dDistance, QPointF from = QPointF(30, 30))
    {
        // No press is sent first, as the move event itself carries the point where the button went
        // down.
        QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
        move.setButtons(Qt::LeftButton);
        move.setButtonDownPos(Qt::LeftButton, from);
        move.setButtonDownScreenPos(Qt::LeftButton, QPoint(500, 500));
        move.setPos(from + QPointF(dDistance, 0));
        // Moves by the same distance as the item position, so the result is the same whichever of
        // the two the handler measures.
        move.setScreenPos(QPoint(500 + int(dDistance), 500));
        pViewer->move(&move);
    }
};

TEST_F(ThumbnailDragTest, TheDragTextListsTheOwnIdFirst)
{
    // Selected in another order than shown: the text follows the display order.
    const QList<CTestViewer*> lst = row({1520, 9001, 37, 1521});
    lst[3]->setSelected(true);
    lst[2]->setSelected(true);
    lst[0]->setSelected(true);
    const int nDistance = QApplication::startDragDistance();
    drag(lst[0], nDistance + 1);
    // Fatal: without a drag the recorded text and files would be empty and the checks below
    // misleading.
    ASSERT_EQ(lst[0]->nDrags, 1);
    EXPECT_EQ(lst[0]->pos(), QPointF(0, 0)); // a drag never moves the item
    // The dragged id leads and isn't repeated; 37 and 1521 follow in display order, although 1521
    // was selected first.
    EXPECT_EQ(lst[0]->lastText, QByteArray("copy,9,1520,37,1521"));
    QStringList lstFiles;
    for (const QUrl& url : lst[0]->lastUrls)
        lstFiles << QFileInfo(url.toLocalFile()).fileName();
    EXPECT_EQ(lstFiles, (QStringList{"p1520.jpg", "p37.jpg", "p1521.jpg"}));
    // The text can also be asked for outside a drag and must then be the same.
    EXPECT_EQ(lst[0]->dragText(), QByteArray("copy,9,1520,37,1521"));

    // An unselected thumbnail alone.
    drag(lst[1], nDistance + 1);
    // The first drag was ignored, so the three are still selected. This thumbnail isn't, yet its
    // own id comes first and the selected ones follow.
    EXPECT_EQ(lst[1]->lastText, QByteArray("copy,9,9001,1520,37,1521"));
    m_pPlain->clearSelection();
    drag(lst[1], nDistance + 1);
    EXPECT_EQ(lst[1]->lastText, QByteArray("copy,9,9001"));
    // With nothing selected the text still names the dragged picture, but no files are offered.
    EXPECT_TRUE(lst[1]->lastUrls.isEmpty());

    // The drag picture: fitted into 100 x 100, framed.
    const QImage picture = lst[1]->lastPixmap.convertToFormat(QImage::Format_ARGB32);
    // 120 x 90 is limited by its width: the factor 100/120 gives 100 x 75, so the proportions
    // stay.
    EXPECT_EQ(picture.size(), QSize(100, 75));
    // The corner belongs to the frame, and the whole colour including its alpha of 200 is checked
    // there.
    EXPECT_EQ(QColor(picture.pixel(0, 0)).rgb(), QColor(0, 255, 255).rgb());
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 200);
}

TEST_F(ThumbnailDragTest, NoDragBelowTheDistanceFromTheMetaLinesOrInsideAnother)
{
    const QList<CTestViewer*> lst = row({5, 6});
    paintOf(lst[0], QSize(200, 220));
    const int nDistance = QApplication::startDragDistance();
    drag(lst[0], nDistance - 1);
    EXPECT_EQ(lst[0]->nDrags, 0);
    // Far enough for a drag, so only the starting point can be what prevents it.
    drag(lst[0], nDistance + 5, QPointF(30, 155)); // pressed on the meta lines
    EXPECT_EQ(lst[0]->nDrags, 0);

    // Inside a running drag another thumbnail starts none; a selection survives an ignored drop only.
    lst[1]->setSelected(true);
    lst[0]->fnExec = [&](QDrag*)
    {
        EXPECT_TRUE(CImageViewer::isDragging());
        // Called while the outer drag is still inside fnExec, so the flag for a running drag has
        // to be set before the loop starts and cleared after it.
        drag(lst[1], nDistance + 5);
        return Qt::CopyAction;
    };
    drag(lst[0], nDistance + 5);
    EXPECT_EQ(lst[0]->nDrags, 1);
    EXPECT_EQ(lst[1]->nDrags, 0);
    EXPECT_FALSE(CImageViewer::isDragging());
    // The selected item isn't the one being dragged, so an accepted drop clears the selection of
    // the whole scene.
    EXPECT_FALSE(lst[1]->isSelected()); // a drop clears the selection
}

TEST_F(ThumbnailDragTest, TheSceneMayGoDuringTheDrag)
{
    const QList<CTestViewer*> lst = row({7});
    CTestViewer* pViewer = lst[0];
    pViewer->fnExec = [&](QDrag*)
    {
        // What a merge or the killer may do while the drag's loop runs.
        m_pPlain->removeItem(pViewer);
        // removeItem handed the item back to the test, so destroying the scene leaves it alive.
        // When fnExec returns, the move handler goes on in an item that has no scene any more.
        m_pPlain.reset();
        return Qt::CopyAction;
    };
    drag(pViewer, QApplication::startDragDistance() + 5);
    EXPECT_EQ(pViewer->nDrags, 1);
    EXPECT_FALSE(CImageViewer::isDragging());
    // No scene owns the item now, so the test has to delete it.
    delete pViewer;
}
} // namespace

namespace
{
TEST_F(ThumbnailTest, PanelPlacedAroundThePicture)
{
    // The panel's margin and text height are read from the settings and the viewer, so the
    // expected sizes follow them when they change.
    const int nMargin = settings().value(CSettings::SETTING_METRIC_67, QString()).toInt();
    const double dText = CImageViewer::calcMetaHeight(true);
    struct SCase
    {
        QRectF picture;
        QPointF pos;
        double dWidth;
    };
    // A picture narrower than 50 pixels stands centred in a 50-pixel column.
    const QList<SCase> lstCases = {
        {QRectF(0, 0, 150, 150), QPointF(-nMargin, -nMargin), 150.0 + 2 * nMargin},
        {QRectF(0, 0, 30, 40), QPointF(-nMargin - 10, -nMargin), 50.0 + 2 * nMargin},
        {QRectF(5, 7, 51, 20), QPointF(5 - nMargin, 7 - nMargin), 51.0 + 2 * nMargin},
    };
    for (const SCase& c : lstCases)
    {
        // The panel writes its fade into this variable through the pointer. It is declared first
        // so that it outlives the panel.
        double dOpacity = 1.0;
        CImageThumbMetaViewer panel(QLM::THUMB_BROWSER, ImageItemContainer(), &dOpacity, nullptr);
        // The value of a panel made on its own; the one made by a thumbnail stood at 2 in the
        // hover test.
        EXPECT_EQ(panel.zValue(), 50.0);
        EXPECT_FALSE(panel.flags() & QGraphicsItem::ItemIsSelectable);
        panel.placeAt(QPointF(0, 0), c.picture);
        // For the picture 30 wide the column sticks out by (50 - 30) / 2 = 10 on each side, so the
        // panel starts 10 further left. At 51 there is no such shift.
        EXPECT_EQ(panel.pos(), c.pos) << c.picture.width();
        // Before it appears the panel covers just the picture. Only the fade lets it grow to the
        // size checked below, with margins and text.
        EXPECT_EQ(panel.boundingRect(), c.picture) << c.picture.width();
        panel.appear();
        EXPECT_TRUE(panel.isShown());
        for (int i = 0; i < 5; ++i)
            tickAnimationClock();
        EXPECT_EQ(dOpacity, 0.0);
        EXPECT_EQ(panel.boundingRect(), QRectF(0, 0, c.dWidth, c.picture.height() + dText + 2 * nMargin));
        int nGone = 0;
        QObject::connect(&panel, &CImageThumbMetaViewer::signal_MetaDisapeared, [&nGone] { ++nGone; });
        // isShown turns false at once, while the signal and the opacity of 1 come at the end of
        // the fade. The count makes sure the end is announced once.
        panel.disappear(false);
        EXPECT_FALSE(panel.isShown());
        for (int i = 0; i < 5; ++i)
            tickAnimationClock();
        EXPECT_EQ(nGone, 1);
        EXPECT_FALSE(panel.isShown());
        EXPECT_EQ(dOpacity, 1.0);
        // Cuts the link to dOpacity. The panel can still appear afterwards, but its fade must no
        // longer touch a value that belonged to the thumbnail.
        panel.slot_ThumbViewerDestroyed(nullptr);
        panel.appear();
        for (int i = 0; i < 5; ++i)
            tickAnimationClock();
        EXPECT_EQ(dOpacity, 1.0); // the thumbnail is gone: nothing written
    }
}
} // namespace
