// The crop and straightening: the opening state and the panel, the aspect ratios and their fit, the
// orientation toggle, the deferred straightening and its exchange with the view host, the fit inside the
// turned picture, the cut (straight and turned), a screenshot and bad input; the frame on the view: hit
// squares, drags by zone, mirroring, the border, the aspect and Ctrl, the highlight, cursors and paint.

#include <QBuffer>
#include <QComboBox>
#include <QtMath>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "CImageFilterProvider.h"
#include "CUILoader.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CCropImage.h"
#include "Settings/CSettings.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/ViewHost.h"
#include "support/WidgetGrab.h"

namespace
{
// Builds a crop filter for each test, drives it through its panel values, remote events and
// bitmaps, and checks the frame, the commands it emits and the pixels it produces. The base
// fixture owns the filter, the loaded panel and a log of emitted commands. Tests either connect a
// view host that answers those commands or play the host by sending the transform, paint and mouse
// events directly. A slider angle is applied later from the event loop, and the frame is then
// fitted while painting, so a test settles the angle first, paints next and reads the frame last.
// The second fixture starts from a known frame at zoom 1, where scene points, picture pixels and
// view pixels have the same numbers.
constexpr quint64 c_nFolder = 351;
const QLM::CMD_IDS c_eCrop = QLM::CMD_IDS(1009);

// A picture whose every pixel names its own place: red and green the low bytes of x and y, blue their
// high nibbles.
QImage placeImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    // Twelve bits per axis fit, so places up to 4095 stay distinct. The point (300, 260) becomes
    // red 44, green 4 and blue 1 | (1 << 4) = 17. Alpha is 255 everywhere, so no pixel of this
    // picture equals 0, and the turned cut relies on that to recognise pixels it did not reach.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(x & 255, y & 255, (x >> 8) | ((y >> 8) << 4), 255));
    return image;
}

// The inverse of placeImage: red 44, green 4, blue 17 gives x = 44 | (1 << 8) = 300 and y = 4 | (1
// << 8) = 260. It holds only for pixels copied unchanged; an interpolated colour would decode to
// an unrelated place.
QPoint placeOf(QRgb pixel)
{
    return QPoint(qRed(pixel) | ((qBlue(pixel) & 15) << 8), qGreen(pixel) | ((qBlue(pixel) >> 4) << 8));
}

// Holds one filter per test. The panel is created later by openPanel, because the picture, the
// form and the host differ from test to test.
class CropTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Кадрирование"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        // The provider creates filters by command id under a common type. The cast yields null if
        // the id leads to another class, and the assertion below then stops the test before its
        // body runs.
        m_pFilter = TIfaceContainer<CCropImage>(
            dynamic_cast<CCropImage*>(CImageFilterProvider::getInstance().createFilter(c_eCrop)), false);
        ASSERT_FALSE(m_pFilter.isEmpty());
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, so the filter may be empty here. The filter must
        // let go of the panel before the panel is destroyed, or it would keep pointers to deleted
        // widgets; the shared test state is released last, after the filter.
        if (!m_pFilter.isEmpty())
            m_pFilter->setQWidget(nullptr);
        m_pPanel.reset();
        m_pFilter = nullptr;
        tz::test::releaseFilterTestState();
    }

    // Registers a picture in the catalogue and returns its item. Without bFile no file is written
    // and the size is given only by the width and height values, which lets the geometry tests use
    // 4000 x 3000 cheaply. With bFile the file is written before it is registered and then
    // requested through the item, for tests that show real pixels.
    ImageItemContainer item(quint64 nId, const QSize& size, bool bFile = false)
    {
        const QString strName = QStringLiteral("c%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        if (bFile)
            EXPECT_TRUE(tz::test::writePicture(tz::test::cameraLikeImage(size), strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        ImageItemContainer result = provider().imageItem(nId);
        if (bFile)
            result->image(QSize(0, 0), false);
        return result;
    }

    // Loads the panel (or the given form), binds it, runs fnBeforeSetup and sets the filter up.
    QWidget* openPanel(const QSize& size, bool bFile = false, bool bWithImage = true,
                       const std::function<void(ImageItemContainer)>& fnBeforeSetup = {},
                       const QByteArray& form = QByteArray())
    {
        // Returns null when the form cannot be opened or loaded. With bWithImage false the filter
        // gets no picture at all, the case the bad input test needs.
        ImageItemContainer img;
        if (bWithImage)
        {
            img = item(1, size, bFile);
            m_pFilter->setImages({img});
        }
        CUILoader loader(nullptr, nullptr);
        if (form.isEmpty())
        {
            QIODevice* pForm = m_pFilter->uiFile();
            if (!pForm || !pForm->open(QIODevice::ReadOnly))
                return nullptr;
            m_pPanel.reset(loader.load(pForm));
            pForm->close();
        }
        else
        {
            QBuffer buffer;
            buffer.setData(form);
            buffer.open(QIODevice::ReadOnly);
            m_pPanel.reset(loader.load(&buffer));
        }
        if (!m_pPanel)
            return nullptr;
        m_pFilter->setQWidget(m_pPanel.get());
        // The log is emptied and connected before setupGUI, so the commands sent while opening are
        // recorded too. The panel is the connection's context object, so the connection ends when
        // the panel is destroyed.
        m_lstCommands.clear();
        QObject::connect(m_pFilter.getIface(), &CCropImage::signal_RemoteCommand, m_pPanel.get(),
                         [this](QLM::CMD_REMOTE_IDS id, const QVariant& value)
                         { m_lstCommands << qMakePair(int(id), value); });
        // The hook runs with the panel bound but not yet set up. A host connected here therefore
        // receives the opening commands, which it would miss if it were connected after openPanel
        // returned.
        if (fnBeforeSetup)
            fnBeforeSetup(img);
        // The result is only stored. A false return does not make openPanel fail, and the opening
        // test expects exactly that value.
        m_bSetup = m_pFilter->setupGUI();
        return m_pPanel.get();
    }

    // The panel over the picture shown in the host's 800 x 600 view, the filter connected to the host.
    bool openInHost(tz::test::CViewHostFrame& host, const QSize& size, bool bFile)
    {
        // Set inside the hook, since only there is the image item at hand. The helper succeeds
        // only if both the panel opened and the host showed the picture.
        bool bShown = false;
        const bool bOpen = openPanel(size, bFile, true,
                                     [&](ImageItemContainer img)
                                     {
                                         bShown = host.showPicture(img, QSize(800, 600));
                                         host.connectFilter(m_pFilter.getIface());
                                     }) != nullptr;
        QCoreApplication::processEvents();
        return bOpen && bShown;
    }

    // Counts the logged commands with this id since the log was last cleared; each comparison adds
    // 0 or 1.
    int count(int nCommand) const
    {
        int n = 0;
        for (const auto& command : m_lstCommands)
            n += command.first == nCommand;
        return n;
    }

    // Runs the event loop until the deferred angle was applied and the host's answers arrived.
    void settleAngle()
    {
        // The time limit turns an angle that is never applied into a failed expectation instead of
        // an endless loop. Each pass handles events for about 20 ms at most before the clock is
        // looked at again.
        QElapsedTimer clock;
        clock.start();
        while (m_pFilter->isAnglePending() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(m_pFilter->isAnglePending());
        // Two further passes, so that work set off by the first one, such as an answer to an
        // answer, is also done before the test reads the state.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Paints until the frame needs no more fitting (a few rounds at most).
    void paintUntilFitted()
    {
        // The frame is refitted as a side effect of the paint event, so what lands on this tiny
        // canvas does not matter. The loop gives up after five rounds without failing; callers
        // that depend on a finished fit check needsRefit or the corners themselves.
        QImage canvas(8, 8, QImage::Format_ARGB32);
        for (int i = 0; i < 5 && m_pFilter->needsRefit(); ++i)
        {
            QPainter painter(&canvas);
            m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
        }
    }

    // Maps the frame's corners into the picture and tests each one. A turned rectangle is convex,
    // so when its four corners lie inside the picture the whole frame does. QRect corners are
    // inclusive: for 4000 x 3000 the last accepted point is (3999, 2999).
    void expectInsidePicture(const QSize& size)
    {
        const QRect r = m_pFilter->frame();
        const QPolygon corners = m_pFilter->toImage().map(QPolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
        for (const QPoint& corner : corners)
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(corner)) << corner.x() << "," << corner.y();
    }

    QPushButton* okButton() { return m_pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK")); }
    QComboBox* ratioList() { return m_pPanel->findChild<QComboBox*>(QStringLiteral("comboBox")); }

    TIfaceContainer<CCropImage> m_pFilter;
    std::unique_ptr<QWidget> m_pPanel;
    // Command ids with their values in the order they were emitted. Tests clear it before a step
    // when they need to see that step's commands alone.
    QList<QPair<int, QVariant>> m_lstCommands;
    // Starts as true so that the false expected by the opening test can only have come from
    // setupGUI.
    bool m_bSetup = true;
};
} // namespace

TEST_F(CropTest, OpensOnTheWholePictureWithTheFormsControls)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    EXPECT_FALSE(m_bSetup);
    EXPECT_EQ(m_pFilter->name(), QStringLiteral("Кадрирование"));
    EXPECT_FALSE(m_pFilter->isTileable());
    EXPECT_TRUE(m_pFilter->changesGeometry());
    EXPECT_EQ(m_pFilter->frame(), QRect(0, 0, 4000, 3000));
    EXPECT_FALSE(m_pFilter->isPortrait());
    EXPECT_EQ(m_pFilter->aspect(), CCropImage::c_nFree);
    EXPECT_DOUBLE_EQ(m_pFilter->angle(), 0);
    // Half the size exactly. The integer QRect::center() of the same rectangle would be (1999,
    // 1499), and turning about that point would shift the picture by half a pixel on each axis.
    EXPECT_EQ(m_pFilter->centre(), QPointF(2000, 1500));
    EXPECT_FALSE(okButton()->isEnabled());
    EXPECT_FALSE(m_pFilter->hasChanges());
    // Opening sends exactly these two commands in this order, so an additional command during
    // setup also fails here.
    ASSERT_EQ(m_lstCommands.size(), 2);
    EXPECT_EQ(m_lstCommands[0].first, int(QLM::RC_UPDATE_RECT));
    EXPECT_EQ(m_lstCommands[1].first, int(QLM::RC_ZOOM));
    EXPECT_DOUBLE_EQ(m_lstCommands[1].second.toDouble(), 0.0);
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("pb_Rotate"), QVariant()));
    m_pFilter->changeParam(QStringLiteral("pb_Rotate"), QVariant());

    QComboBox* pList = ratioList();
    ASSERT_NE(pList, nullptr);
    const QStringList wanted = {"2x3", "3x4", "4x5", "5x7", "7x10", "1x1", "Свободное"};
    ASSERT_EQ(pList->count(), wanted.size());
    for (int i = 0; i < pList->count(); ++i)
        EXPECT_EQ(pList->itemText(i), wanted[i]);
    EXPECT_EQ(pList->currentIndex(), 6);
    EXPECT_EQ(pList->toolTip(), QStringLiteral("Выбор соотношения сторон изображения"));
    QSlider* pSlider = m_pPanel->findChild<QSlider*>(QStringLiteral("sl_Perspective"));
    ASSERT_NE(pSlider, nullptr);
    // Slider units are tenths of a degree: 100 means 10 degrees, and the ends are 45 degrees
    // either way.
    EXPECT_EQ(pSlider->minimum(), -450);
    EXPECT_EQ(pSlider->maximum(), 450);
    EXPECT_EQ(pSlider->value(), 0);
    EXPECT_EQ(m_pPanel->findChild<QPushButton*>(QStringLiteral("pb_Rotate"))->text(), QStringLiteral("Повернуть"));
    EXPECT_EQ(okButton()->text(), QStringLiteral("Применить"));
    EXPECT_EQ(m_pPanel->findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->text(), QStringLiteral("Отказаться"));
    EXPECT_EQ(m_pPanel->findChild<QPushButton*>(QStringLiteral("pushButton_7"))->property("settingName").toString(),
              QStringLiteral("hint_crop1"));
    EXPECT_TRUE(m_pPanel->findChild<QLabel*>(QStringLiteral("label_2"))->text().startsWith("Выберите фрагмент"));
    EXPECT_EQ(m_pPanel->findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("Кадрирование"));
    EXPECT_TRUE(m_pPanel->property("isFilterFrame").toBool());
}

TEST_F(CropTest, AspectRatiosFitIntoThePicture)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    // The ratio is 0.75, and 4000 * 0.75 = 3000 is the picture's own height. The frame stays the
    // whole picture, so there is nothing to cut and the OK button stays disabled.
    ratioList()->setCurrentIndex(1); // "3x4"
    EXPECT_EQ(m_pFilter->aspect(), 3);
    EXPECT_EQ(m_pFilter->frame(), QRect(0, 0, 4000, 3000));
    EXPECT_FALSE(okButton()->isEnabled());
    EXPECT_GE(count(QLM::RC_ENSURE_VISIBLE), 1);
    ratioList()->setCurrentIndex(5); // "1x1": 4000 x 4000 shrunk by 4/3
    EXPECT_EQ(m_pFilter->aspect(), 1);
    EXPECT_EQ(m_pFilter->frame(), QRect(0, 0, 3000, 3000));
    EXPECT_EQ(m_pFilter->startFrame(), QRect(0, 0, 3000, 3000));
    EXPECT_TRUE(okButton()->isEnabled());
    EXPECT_FALSE(m_pFilter->needsRefit());

    // Every list index to its id and ratio.
    const struct
    {
        // The aspect id is not the list index: "1x1" stands at index 5 but has id 1, while the
        // five entries before it have ids 2 to 6.
        int nIndex, nAspect;
        double fRatio;
    } rows[] = {{0, 2, 2.0 / 3}, {1, 3, 0.75}, {2, 4, 0.8}, {3, 5, 5.0 / 7}, {4, 6, 0.7}, {5, 1, 1.0}};
    for (const auto& row : rows)
    {
        // QComboBox reports only a changed index. The list stands at 5 before the first row, and
        // each row selects a different index from the one before, so the filter is told every
        // time.
        ratioList()->setCurrentIndex(row.nIndex);
        EXPECT_EQ(m_pFilter->aspect(), row.nAspect) << row.nIndex;
        EXPECT_DOUBLE_EQ(m_pFilter->ratio(), row.fRatio) << row.nIndex;
        const QRect frame = m_pFilter->frame();
        // In landscape the height is the width times the ratio. Both sides are whole pixels, so
        // the product may be off by up to one: at 5/7 a width of 4000 would ask for 2857.14.
        EXPECT_NEAR(double(frame.height()), frame.width() * row.fRatio, 1.0) << row.nIndex;
        EXPECT_TRUE(QRect(0, 0, 4000, 3000).contains(frame)) << row.nIndex;
    }
    // Free keeps the frame and the last ratio.
    const QRect before = m_pFilter->frame();
    ratioList()->setCurrentIndex(6);
    EXPECT_EQ(m_pFilter->aspect(), CCropImage::c_nFree);
    EXPECT_EQ(m_pFilter->frame(), before);
}

TEST_F(CropTest, TheOrientationToggleTurnsTheFrameAboutItsCentre)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    // Inclusive corners: this is 3000 x 2000 about (2000, 1500). Exchanging the sides gives 2000 x
    // 3000 about the same centre, so x runs from 1000 to 2999 and y from 0 to 2999, which just
    // fills the picture's height.
    m_pFilter->setFrameForTest(QRect(QPoint(500, 500), QPoint(3499, 2499)));
    m_pFilter->changeParam(QStringLiteral("pb_Rotate"), true);
    EXPECT_EQ(m_pFilter->frame(), QRect(QPoint(1000, 0), QPoint(2999, 2999)));
    EXPECT_TRUE(m_pFilter->isPortrait());
    EXPECT_TRUE(okButton()->isEnabled());
    EXPECT_EQ(m_lstCommands.last().first, int(QLM::RC_UPDATE_RECT));
    // A portrait "3x4" on the same picture: the height stays, the width follows.
    ratioList()->setCurrentIndex(1);
    // In portrait the ratio gives the width from the height: 3000 * 0.75 = 2250. The top left
    // corner stays at (1000, 0), and the right edge at 3249 is still inside the picture.
    EXPECT_EQ(m_pFilter->frame(), QRect(1000, 0, 2250, 3000));
}

TEST_F(CropTest, TheSliderAppliesOnlyTheLastValueOfABurst)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    // No event loop runs between the two calls, so the 100 is replaced before it can be applied.
    // The 0 left over equals the current angle, which is why no turn is sent to the view.
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 100);
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 0);
    EXPECT_TRUE(m_pFilter->isAnglePending());
    settleAngle();
    EXPECT_EQ(count(QLM::RC_ROTATE_VIEW), 0);
    EXPECT_DOUBLE_EQ(m_pFilter->angle(), 0);
    EXPECT_FALSE(okButton()->isEnabled());

    // Beyond the range: 45 degrees.
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 500);
    // The value 500 would be 50 degrees and is limited to 45. The limit applies in changeParam's
    // path as well, since this value never passes through the slider and its own range.
    settleAngle();
    EXPECT_EQ(count(QLM::RC_ROTATE_VIEW), 1);
    EXPECT_DOUBLE_EQ(m_pFilter->angle(), 45);
    EXPECT_TRUE(okButton()->isEnabled());
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), -500);
    settleAngle();
    EXPECT_DOUBLE_EQ(m_pFilter->angle(), -45);
    EXPECT_EQ(count(QLM::RC_ROTATE_VIEW), 2);

    // A step of 0.01 degree only refits.
    m_lstCommands.clear();
    // -450 is -45 degrees, the angle already in force after the limit, so the view is not asked to
    // turn again. The frame is still brought into view.
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), -450);
    settleAngle();
    EXPECT_EQ(count(QLM::RC_ROTATE_VIEW), 0);
    EXPECT_GE(count(QLM::RC_ENSURE_VISIBLE), 1);
    EXPECT_DOUBLE_EQ(m_pFilter->angle(), -45);
}

TEST_F(CropTest, AStraighteningRoundTripFitsTheFrameInsideTheTurnedPicture)
{
    tz::test::CViewHostFrame host;
    const QSize size(4000, 3000);
    // The host is connected during opening, so from here on the filter's commands turn a real view
    // and the view's new transform comes back as an event.
    ASSERT_TRUE(openInHost(host, size, false));
    ratioList()->setCurrentIndex(1); // "3x4"
    const QRect start = m_pFilter->frame();
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 100);
    settleAngle();
    EXPECT_DOUBLE_EQ(host.angle(), 10);
    EXPECT_DOUBLE_EQ(m_pFilter->angle(), 10);
    // The command carries the angle and the picture's rectangle, whose centre is the turn's.
    int nTurns = 0;
    for (const auto& command : host.commands())
        if (command.first == QLM::RC_ROTATE_VIEW)
        {
            ++nTurns;
            const QLM::ROTATION_ANGLE turn = command.second.value<QLM::ROTATION_ANGLE>();
            EXPECT_DOUBLE_EQ(turn.angle, 10);
            EXPECT_EQ(turn.rect, QRect(0, 0, 4000, 3000));
            EXPECT_EQ(QRectF(turn.rect).center(), m_pFilter->centre());
        }
    EXPECT_EQ(nTurns, 1);
    // Event 7 brought the view's transform: the frame transform is the view's with the turn taken out.
    EXPECT_NEAR(m_pFilter->viewFrame().m12(), 0, 1e-9);
    // A turn by 10 degrees multiplies the view's m11 by cos 10, about 0.985. Dividing by it leaves
    // the plain zoom, and m12 is zero because no rotation remains in the frame's own coordinates.
    EXPECT_NEAR(m_pFilter->viewFrame().m11(), host.view()->transform().m11() / std::cos(qDegreesToRadians(10.0)), 1e-6);
    paintUntilFitted();
    EXPECT_FALSE(m_pFilter->needsRefit());
    expectInsidePicture(size);
    const QRect turned = m_pFilter->frame();
    EXPECT_LT(turned.width(), start.width());
    EXPECT_NEAR(turned.height(), turned.width() * 0.75, 1.0);
    // Fitting shrinks the working frame but leaves the start frame alone. Each later angle is
    // fitted from it, so the loss at one angle is not carried into the next.
    EXPECT_EQ(m_pFilter->startFrame(), start);
    EXPECT_TRUE(okButton()->isEnabled());

    // Back and forth: each angle starts again from the start frame.
    for (int i = 0; i < 3; ++i)
    {
        // Turns of 10 degrees either way alternate three times. If each fit began from the
        // previous result, the frame would shrink a little on every round; the equal size after
        // each return shows that it does not.
        m_pFilter->changeParam(QStringLiteral("sl_Perspective"), -100);
        settleAngle();
        paintUntilFitted();
        expectInsidePicture(size);
        m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 100);
        settleAngle();
        paintUntilFitted();
        expectInsidePicture(size);
        EXPECT_EQ(m_pFilter->frame().size(), turned.size()) << i;
    }
    // The host is a local object and is destroyed before TearDown releases the filter, so the
    // connection has to be cut while both still exist.
    host.disconnectFilter(m_pFilter.getIface());
}

TEST_F(CropTest, TheStraightCutCopiesTheFramesPixels)
{
    const QSize size(600, 400);
    ASSERT_NE(openPanel(size), nullptr);
    const QImage picture = placeImage(size);
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(picture);
    // The frame lies off the origin and has unequal sides, so exchanged axes, a missing offset or
    // a vertically flipped copy would all change the compared pixels.
    const QRect frame(37, 21, 311, 203);
    m_pFilter->setFrameForTest(frame);
    TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), result.getIface(), QRect()), QLM::REZ_OK);
    TIfaceContainer<CFIBitmap> wanted = tz::test::bitmapOf(picture.copy(frame));
    EXPECT_TRUE(tz::test::samePixels(result.getIface(), wanted.getIface()));
    // From then on nothing is painted.
    QImage canvas(60, 40, QImage::Format_ARGB32);
    // The paint event comes after a finished cut. The canvas must equal its earlier copy pixel for
    // pixel, so neither the dimming nor the border may be drawn any more.
    canvas.fill(Qt::black);
    const QImage before = canvas.copy();
    {
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_EQ(canvas, before);
}

TEST_F(CropTest, TheTurnedCutHoldsOnlyPicturePixelsUnderTheFrame)
{
    const QSize size(600, 400);
    ASSERT_NE(openPanel(size), nullptr);
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 100);
    settleAngle();
    // No host answers here: the transform arrives as the view's event would bring it.
    m_pFilter->slot_RemoteEvent(QLM::RE_TRANSFORM_CHANGED, QVariant(QTransform()));
    paintUntilFitted();
    expectInsidePicture(size);
    const QRect frame = m_pFilter->frame();
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(placeImage(size));
    TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), result.getIface(), QRect()), QLM::REZ_OK);
    // The result has the frame's size, not that of the turned picture's bounding box, so result
    // pixel (x, y) belongs to the frame point (left + x, top + y).
    ASSERT_EQ(result->size(), frame.size());
    const QImage cut = result->toQImage(false);
    const QTransform toImage = m_pFilter->toImage();
    int nUnreached = 0;
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
        {
            const QRgb pixel = cut.pixel(x, y);
            // All picture pixels are opaque, so 0 can only mean that no source pixel was taken for
            // this place. Such pixels are counted and must not be decoded.
            if (pixel == 0)
            {
                ++nUnreached;
                continue;
            }
            ASSERT_EQ(qAlpha(pixel), 255);
            // The nearest picture pixel under this one's centre (a pixel either way on the rounding).
            const QPointF wanted = toImage.map(QPointF(frame.left() + x + 0.5, frame.top() + y + 0.5));
            const QPoint got = placeOf(pixel);
            ASSERT_LE(std::abs(got.x() + 0.5 - wanted.x()), 1.0) << x << "," << y;
            ASSERT_LE(std::abs(got.y() + 0.5 - wanted.y()), 1.0) << x << "," << y;
        }
    // Only the rim may stay unreached.
    EXPECT_LT(nUnreached, 2 * (cut.width() + cut.height()));
}

TEST_F(CropTest, OtherSizesAndEmptyFramesAtTheCut)
{
    ASSERT_NE(openPanel(QSize(60, 40)), nullptr);
    tz::test::CLoggingSwitch logging;
    TIfaceContainer<CFIBitmap> other = tz::test::bitmapOf(placeImage(QSize(50, 40)));
    TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
    {
        tz::test::CMessageCapture messages;
        // The source is 50 wide while the filter was set up for 60. The cut returns 1 instead of
        // REZ_OK and logs the reason, rather than applying the frame to a picture it was not made
        // for.
        EXPECT_EQ(m_pFilter->filter(other.getIface(), result.getIface(), QRect()), QLM::RESULTS(1));
        EXPECT_TRUE(messages.contains(QStringLiteral("skipped")));
    }
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(placeImage(QSize(60, 40)));
    // An empty side is raised to one pixel and the other side is kept: 0 x 7 becomes 1 x 7 here,
    // and 9 x 0 becomes 9 x 1 below.
    m_pFilter->setFrameForTest(QRect(10, 5, 0, 7));
    ASSERT_EQ(m_pFilter->filter(source.getIface(), result.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_EQ(result->size(), QSize(1, 7));
    m_pFilter->setFrameForTest(QRect(10, 5, 9, 0));
    ASSERT_EQ(m_pFilter->filter(source.getIface(), result.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_EQ(result->size(), QSize(9, 1));
}

TEST_F(CropTest, BadInputIsLoggedAndIgnored)
{
    tz::test::CLoggingSwitch logging;
    {
        tz::test::CMessageCapture messages;
        // Opening without a picture logs an assertion, yet the panel is loaded and bound, so its
        // controls can still be operated in the steps below.
        ASSERT_NE(openPanel(QSize(), false, false), nullptr);
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    const QRect frame = m_pFilter->frame();
    m_pFilter->changeParam(QStringLiteral("pb_Rotate"), true);
    ratioList()->setCurrentIndex(5);
    // The toggle still exchanges the sides, but choosing "1x1" afterwards does not fit the frame,
    // because there is no picture to fit it into. The size is therefore the old one transposed,
    // not a square.
    EXPECT_EQ(m_pFilter->frame().size(), frame.size().transposed());
    QImage canvas(50, 50, QImage::Format_ARGB32);
    canvas.fill(Qt::darkGray);
    const QImage before = canvas.copy();
    {
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_EQ(canvas, before);
    EXPECT_EQ(count(QLM::RC_ENSURE_VISIBLE), 0);
}

TEST_F(CropTest, BadRatiosIndicesAndKeysChangeNothing)
{
    tz::test::CLoggingSwitch logging;
    // A ratio below 0.001 leaves the frame.
    ASSERT_NE(openPanel(QSize(400, 300)), nullptr);
    // The ratio is set directly, since the list offers none this small. Applying it logs an
    // assertion and returns with the frame untouched, instead of producing one with almost no
    // height.
    m_pFilter->setRatioForTest(3, 0.0001);
    {
        tz::test::CMessageCapture messages;
        m_pFilter->applyRatio(true);
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    EXPECT_EQ(m_pFilter->frame(), QRect(0, 0, 400, 300));
    // An index outside the list chooses nothing.
    m_pFilter->setRatioForTest(CCropImage::c_nFree, 0);
    // The list has indices 0 to 6, so 7 cannot be selected in it and the slot is called by name.
    // Within one thread such a call is direct, so the result can be checked at once.
    QMetaObject::invokeMethod(m_pFilter.getIface(), "slot_AspectChanged", Q_ARG(int, 7));
    QMetaObject::invokeMethod(m_pFilter.getIface(), "slot_AspectChanged", Q_ARG(int, -1));
    EXPECT_EQ(m_pFilter->aspect(), CCropImage::c_nFree);
    EXPECT_EQ(m_pFilter->frame(), QRect(0, 0, 400, 300));
    // Key events are ignored.
    m_pFilter->slot_RemoteEvent(QLM::RE_KEY_PRESS, QVariant());
    m_pFilter->slot_RemoteEvent(QLM::RE_UNUSED_6, QVariant());
    EXPECT_EQ(m_pFilter->frame(), QRect(0, 0, 400, 300));
}

TEST_F(CropTest, APanelWithoutListOrSliderIsServedAsFarAsItGoes)
{
    // The form has only the OK button. The filter has to open without the ratio list and the
    // slider, and an angle given through changeParam still works: 30 gives 3 degrees.
    const QByteArray form = tz::test::g_panelForm({{QStringLiteral("QPushButton"), QStringLiteral("ButtonOK")}});
    ASSERT_NE(openPanel(QSize(400, 300), false, true, {}, form), nullptr);
    EXPECT_EQ(m_pFilter->frame(), QRect(0, 0, 400, 300));
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 30);
    settleAngle();
    EXPECT_DOUBLE_EQ(m_pFilter->angle(), 3);
    EXPECT_TRUE(okButton()->isEnabled());
}

TEST_F(CropTest, Screenshot)
{
    tz::test::CViewHostFrame host;
    const QSize size(1200, 800);
    ASSERT_TRUE(openInHost(host, size, true));
    ratioList()->setCurrentIndex(1);
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 100);
    settleAngle();
    // Grabbing paints the view, and painting is what fits the frame, so no helper rounds are
    // needed before needsRefit is checked.
    const QImage shot = host.view()->grab().toImage();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_pFilter->needsRefit());
    expectInsidePicture(size);
    tz::test::grabWidget(host.view(), QStringLiteral("crop_view"));
    tz::test::grabWidget(m_pPanel.get(), QStringLiteral("crop_panel"));
    // Against the undimmed picture: darker just outside the frame, unchanged well inside it.
    const QRect frame = m_pFilter->frame();
    // Goes from frame coordinates through toImage to the picture, which is also the scene, and
    // from there to view pixels.
    const auto viewPoint = [&](const QPointF& inFrame)
    { return host.view()->mapFromScene(m_pFilter->toImage().map(inFrame)); };
    const QPoint outside = viewPoint(QPointF(frame.left() - 20, frame.center().y() + 7));
    // A sixth of the way in is the middle of the first grid cell, far from the border and from the
    // lines at one third, so this pixel shows the bare picture.
    const QPoint inside = viewPoint(QPointF(frame.left() + frame.width() / 6.0, frame.top() + frame.height() / 6.0));
    host.disconnectFilter(m_pFilter.getIface());
    // With the filter disconnected the view paints without the frame, which gives the reference
    // colours for the same two points.
    host.view()->viewport()->repaint();
    const QImage plain = host.view()->grab().toImage();
    const QColor dimmed = shot.pixelColor(outside), undimmed = plain.pixelColor(outside);
    // The outside is an even mix with the colour (62, 75, 77): a red of 200 would become (200 +
    // 62) / 2 = 131. The tolerance of 2 covers rounding in the blend.
    EXPECT_NEAR(dimmed.red(), (undimmed.red() + 62) / 2.0, 2.0);
    EXPECT_NEAR(dimmed.green(), (undimmed.green() + 75) / 2.0, 2.0);
    EXPECT_NEAR(dimmed.blue(), (undimmed.blue() + 77) / 2.0, 2.0);
    EXPECT_EQ(shot.pixelColor(inside), plain.pixelColor(inside));
}


namespace
{
// A frame of 2000 x 1000 in the middle of a 4000 x 3000 picture at zoom 1, no turn.
class CropFrameTest : public CropTest
{
protected:
    void SetUp() override
    {
        CropTest::SetUp();
        ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
        zoom(1);
        m_pFilter->setFrameForTest(m_rcMiddle);
    }

    // Stands in for the view's event with an even scale and no turn; no real view is involved.
    void zoom(double fZoom) { m_pFilter->slot_RemoteEvent(QLM::RE_TRANSFORM_CHANGED, QVariant(QTransform::fromScale(fZoom, fZoom))); }

    // A scene mouse event; the screen position is the scene point (plus a shift to tell equal points apart).
    void mouse(QLM::REMOTE_EVENTS id, const QPointF& scene, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               QWidget* pWidget = nullptr)
    {
        // The screen position is rounded to whole pixels, so scene points less than a pixel apart
        // can share one. The filter then takes the pointer as not moved.
        const QPoint screen = scene.toPoint() + QPoint(m_nShift, 0);
        tz::test::sendSceneMouse(id, scene, pWidget, &screen,
                                 [this](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { m_pFilter->slot_RemoteEvent(e, payload); }, modifiers);
    }

    void drag(const QPointF& from, const QPointF& to, int nZone, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QLM::RE_MOUSE_PRESS, from);
        // Inside a helper, ASSERT leaves only the helper and the calling test goes on. A wrong
        // zone is therefore reported here, and the frame check after the call usually fails as
        // well.
        ASSERT_EQ(m_pFilter->dragMode(), nZone);
        // The modifiers go with the move only; press and release are sent without them.
        mouse(QLM::RE_MOUSE_MOVE, to, modifiers);
        mouse(QLM::RE_MOUSE_RELEASE, to);
    }

    // Calls the timer slot directly, so the animation advances by exactly n steps and the test
    // neither waits nor depends on the clock.
    void tick(int n)
    {
        for (int i = 0; i < n; ++i)
            QMetaObject::invokeMethod(m_pFilter.getIface(), "slot_Timer");
    }

    const QRect m_rcMiddle = QRect(QPoint(1000, 1000), QPoint(2999, 1999));
    int m_nShift = 0;
};
} // namespace

TEST_F(CropFrameTest, HitSquaresAreTwentyViewPixelsAtEveryZoom)
{
    const struct
    {
        // The radius is 10 view pixels in picture units, 10 / zoom: 5 at zoom 2 and 250 at zoom
        // 0.04. The square's side, 2 * r * zoom, is then 20 on the screen in every row.
        double fZoom;
        int nRadius;
    } rows[] = {{1, 10}, {2, 5}, {0.04, 250}, {0.01, 1000}};
    for (const auto& row : rows)
    {
        zoom(row.fZoom);
        m_pFilter->setFrameForTest(m_rcMiddle);
        const int r = m_pFilter->hitRadius();
        EXPECT_EQ(r, row.nRadius) << row.fZoom;
        EXPECT_NEAR(2 * r * row.fZoom, 20, 0.5) << row.fZoom;
        // The top-left corner's square: from (left - r, top - r) to (left + r - 1, top + r - 1).
        const auto zoneAt = [&](const QPoint& point)
        {
            // Press and release without a move between them read the zone and leave the frame as
            // it was, so many points can be tried on one frame.
            mouse(QLM::RE_MOUSE_PRESS, point);
            const int nZone = m_pFilter->dragMode();
            mouse(QLM::RE_MOUSE_RELEASE, point);
            return nZone;
        };
        EXPECT_EQ(zoneAt(QPoint(1000 - r, 1000 - r)), 5) << row.fZoom;
        // At r = 1000 the squares overlap: (1999, 1999) also lies in the square of the bottom left
        // corner, and the top left one takes precedence.
        EXPECT_EQ(zoneAt(QPoint(1000 + r - 1, 1000 + r - 1)), 5) << row.fZoom;
        // Left out for r = 1000, where the squares cover the frame's interior and zone 9 cannot be
        // reached near the corner. At r = 250 the point (1250, 1250) is just outside the corner
        // square and those of the neighbouring sides, so the press moves the frame.
        if (r < 500)
        {
            EXPECT_NE(zoneAt(QPoint(1000 - r - 1, 1000)), 5) << row.fZoom;
            EXPECT_EQ(zoneAt(QPoint(1000 + r, 1000 + r)), 9) << row.fZoom;
        }
    }
    zoom(1);
    m_pFilter->setFrameForTest(m_rcMiddle);
    EXPECT_EQ(m_pFilter->hitRadius(), 10);
    // Outside the frame and every square: no drag.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(100, 100));
    EXPECT_EQ(m_pFilter->dragMode(), 0);
}

TEST_F(CropFrameTest, EachZoneMovesItsPartOfTheFrame)
{
    const QRect m = m_rcMiddle;
    const struct
    {
        // Zones 1 to 4 are the left, right, top and bottom sides, 5 to 8 the top left, top right,
        // bottom left and bottom right corners, and 9 is the inside. A side takes only its own
        // coordinate: in the first row y goes from 1500 to 1400 without effect.
        int nZone;
        QPoint from, to;
        QRect wanted;
    } rows[] = {
        {1, QPoint(1000, 1500), QPoint(500, 1400), QRect(QPoint(500, 1000), m.bottomRight())},
        {2, QPoint(2999, 1500), QPoint(3500, 1400), QRect(m.topLeft(), QPoint(3500, 1999))},
        {3, QPoint(2000, 1000), QPoint(1900, 500), QRect(QPoint(1000, 500), m.bottomRight())},
        {4, QPoint(2000, 1999), QPoint(1900, 2500), QRect(m.topLeft(), QPoint(2999, 2500))},
        {5, QPoint(1000, 1000), QPoint(500, 600), QRect(QPoint(500, 600), m.bottomRight())},
        {6, QPoint(2999, 1000), QPoint(3500, 600), QRect(QPoint(1000, 600), QPoint(3500, 1999))},
        {7, QPoint(1000, 1999), QPoint(500, 2600), QRect(QPoint(500, 1000), QPoint(2999, 2600))},
        {8, QPoint(2999, 1999), QPoint(3500, 2600), QRect(m.topLeft(), QPoint(3500, 2600))},
        {9, QPoint(1500, 1300), QPoint(1600, 1450), m.translated(100, 150)},
    };
    for (const auto& row : rows)
    {
        m_pFilter->setFrameForTest(m);
        drag(row.from, row.to, row.nZone);
        EXPECT_EQ(m_pFilter->frame(), row.wanted) << row.nZone;
        EXPECT_EQ(m_pFilter->dragMode(), 0);
        EXPECT_TRUE(okButton()->isEnabled());
    }
    // The move's grab offset is the pointer's place in the frame.
    m_pFilter->setFrameForTest(m);
    mouse(QLM::RE_MOUSE_PRESS, QPointF(1500, 1300));
    // (1500, 1300) minus the frame's corner (1000, 1000). Subtracting this offset from the pointer
    // on later moves keeps the same point of the frame under it.
    EXPECT_EQ(m_pFilter->grab(), QPoint(500, 300));
}

TEST_F(CropFrameTest, AMovedTurnedFrameFollowsThePointerWithoutAJump)
{
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 100);
    settleAngle();
    m_pFilter->slot_RemoteEvent(QLM::RE_TRANSFORM_CHANGED, QVariant(QTransform()));
    // Small enough to be moved by 50 and 30 pixels while its turned corners stay inside the
    // picture, so the border does not interfere.
    const QRect small(1500, 1200, 800, 500);
    m_pFilter->setFrameForTest(small);
    const QTransform toImage = m_pFilter->toImage();
    // Pointer positions are chosen in frame coordinates and mapped to the scene, so the expected
    // shift can be read off directly. The turn is about the picture's centre, not the frame's, so
    // this one transform remains valid while the frame moves.
    mouse(QLM::RE_MOUSE_PRESS, toImage.map(QPointF(1900, 1450)));
    ASSERT_EQ(m_pFilter->dragMode(), 9);
    mouse(QLM::RE_MOUSE_MOVE, toImage.map(QPointF(1901, 1450)));
    // A step of one pixel must move the frame by about one pixel. A grab offset taken in picture
    // coordinates instead of frame coordinates would show as a large jump on this first move; the
    // allowance of 1 covers rounding.
    EXPECT_LE((m_pFilter->frame().topLeft() - QPoint(1501, 1200)).manhattanLength(), 1);
    mouse(QLM::RE_MOUSE_MOVE, toImage.map(QPointF(1950, 1480)));
    EXPECT_LE((m_pFilter->frame().topLeft() - QPoint(1550, 1230)).manhattanLength(), 1);
    EXPECT_EQ(m_pFilter->frame().size(), small.size());
    mouse(QLM::RE_MOUSE_RELEASE, toImage.map(QPointF(1950, 1480)));
    expectInsidePicture(QSize(4000, 3000));
}

TEST_F(CropFrameTest, DraggedInsideOutTheDragGoesOnMirrored)
{
    const struct
    {
        int nZone;
        QPoint from, to;
        // The zone expected once the dragged part has passed the opposite one. From corner 5,
        // crossing only the right edge gives 6, crossing only the bottom gives 7 and crossing both
        // gives 8.
        int nMirror;
    } rows[] = {
        {1, QPoint(1000, 1500), QPoint(3500, 1500), 2}, {2, QPoint(2999, 1500), QPoint(500, 1500), 1},
        {3, QPoint(2000, 1000), QPoint(2000, 2500), 4}, {4, QPoint(2000, 1999), QPoint(2000, 500), 3},
        {5, QPoint(1000, 1000), QPoint(3500, 1200), 6}, {5, QPoint(1000, 1000), QPoint(1200, 2500), 7},
        {5, QPoint(1000, 1000), QPoint(3500, 2500), 8}, {8, QPoint(2999, 1999), QPoint(500, 1500), 7},
        {8, QPoint(2999, 1999), QPoint(2000, 500), 6},
    };
    for (const auto& row : rows)
    {
        m_pFilter->setFrameForTest(m_rcMiddle);
        mouse(QLM::RE_MOUSE_PRESS, row.from);
        ASSERT_EQ(m_pFilter->dragMode(), row.nZone);
        mouse(QLM::RE_MOUSE_MOVE, row.to);
        EXPECT_EQ(m_pFilter->dragMode(), row.nMirror) << row.nZone << "->" << row.nMirror;
        const QRect frame = m_pFilter->frame();
        // After a crossing the edges have been exchanged, so left is not beyond right and top is
        // not beyond bottom. The frame keeps at least one pixel each way, even close to the
        // crossing.
        EXPECT_EQ(frame, frame.normalized());
        EXPECT_GE(frame.width(), 1);
        EXPECT_GE(frame.height(), 1);
        // Going on past the crossing drags the mirrored side.
        mouse(QLM::RE_MOUSE_MOVE, row.to + QPoint(row.to.x() > 2000 ? 100 : -100, row.to.y() > 1500 ? 100 : -100));
        EXPECT_EQ(m_pFilter->dragMode(), row.nMirror);
        mouse(QLM::RE_MOUSE_RELEASE, row.to);
    }
    // The left edge past the right one: the old right edge is the new left one.
    m_pFilter->setFrameForTest(m_rcMiddle);
    drag(QPoint(1000, 1500), QPoint(3500, 1500), 1);
    // The right edge stood at 2999 and now bounds the frame on the left, while the right edge
    // follows the pointer to 3500. One pixel is allowed for the inclusive edges.
    EXPECT_NEAR(m_pFilter->frame().left(), 3000, 1);
    EXPECT_NEAR(m_pFilter->frame().right(), 3500, 1);
}

TEST_F(CropFrameTest, ACornerStopsOnThePicturesBorder)
{
    drag(QPoint(2999, 1999), QPoint(9000, 7000), 8);
    // A pointer far outside is limited on each axis separately, here to the last pixel (3999,
    // 2999). The opposite corner is not pushed along.
    EXPECT_EQ(m_pFilter->frame().bottomRight(), QPoint(3999, 2999));
    m_pFilter->setFrameForTest(m_rcMiddle);
    drag(QPoint(1000, 1000), QPoint(-800, -300), 5);
    EXPECT_EQ(m_pFilter->frame().topLeft(), QPoint(0, 0));
}

TEST_F(CropFrameTest, AFixedAspectMovesTheSideOppositeTheFixedOne)
{
    ratioList()->setCurrentIndex(1); // "3x4"
    const QRect start(500, 500, 2000, 1500);
    m_pFilter->setFrameForTest(start);
    // The right edge moves from 2499 to 2899, so the width is 2899 - 500 + 1 = 2400 and the height
    // 2400 * 0.75 = 1800. The bottom edge gives way, and the top left corner stays.
    drag(QPoint(2499, 1250), QPoint(2899, 1250), 2);
    QRect frame = m_pFilter->frame();
    EXPECT_EQ(frame.topLeft(), start.topLeft());
    EXPECT_EQ(frame.width(), 2400);
    EXPECT_EQ(frame.height(), 1800);
    m_pFilter->setFrameForTest(start);
    // The other way round: the height is 2299 - 500 + 1 = 1800 and the width follows as 1800 /
    // 0.75 = 2400, with the right edge giving way.
    drag(QPoint(1500, 1999), QPoint(1500, 2299), 4);
    frame = m_pFilter->frame();
    EXPECT_EQ(frame.topLeft(), start.topLeft());
    EXPECT_EQ(frame.height(), 1800);
    EXPECT_EQ(frame.width(), 2400);
}

TEST_F(CropFrameTest, CtrlKeepsTheProportionForThatMoveOnly)
{
    // 2000 x 1000: height half the width.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(2999, 1999));
    ASSERT_EQ(m_pFilter->dragMode(), 8);
    // The proportion comes from the frame itself, 1000 / 2000 = 0.5, as no ratio is chosen in the
    // list. The pointer asks for about 2401 x 1101, which does not have it, so the corner cannot
    // simply follow the pointer.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(3400, 2100), Qt::ControlModifier);
    QRect frame = m_pFilter->frame();
    EXPECT_NEAR(frame.height(), frame.width() / 2.0, 1.0);
    EXPECT_EQ(m_pFilter->aspect(), CCropImage::c_nFree);
    // The same drag without Ctrl: the corner goes exactly to the pointer again, so the held
    // proportion was not stored.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(3500, 2700));
    frame = m_pFilter->frame();
    EXPECT_EQ(frame.bottomRight(), QPoint(3500, 2700));
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(3500, 2700));
}

TEST_F(CropFrameTest, TheHighlightGrowsAndFadesOverFiveTicks)
{
    QWidget widget;
    // (1003, 1002) is within 10 pixels of the corner (1000, 1000). Hovering only starts the
    // animation; the phase grows with the timer's ticks.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(1003, 1002), Qt::NoModifier, &widget);
    EXPECT_EQ(m_pFilter->hoverZone(), 5);
    EXPECT_EQ(m_pFilter->highlightZone(), 5);
    EXPECT_TRUE(m_pFilter->isAnimating());
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    m_lstCommands.clear();
    tick(5);
    ASSERT_EQ(m_lstCommands.size(), 5);
    // The first four ticks ask for a repaint of just the handle's 13 x 13 square, centred on the
    // corner. The fifth reaches the last phase, stops the animation and asks for a full update
    // instead.
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(m_lstCommands[i].first, int(QLM::RC_UPDATE_VIEW_RECT));
        const QRectF area = m_lstCommands[i].second.toRectF();
        EXPECT_EQ(area.size(), QSizeF(13, 13));
        EXPECT_EQ(area.center(), QPointF(1000, 1000));
    }
    EXPECT_EQ(m_lstCommands[4].first, int(QLM::RC_UPDATE_RECT));
    EXPECT_EQ(m_pFilter->phase(), CCropImage::c_nPhases);
    EXPECT_FALSE(m_pFilter->isAnimating());
    // Onto another handle: the zone changes, the phase stays.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(2000, 1001), Qt::NoModifier, &widget);
    EXPECT_EQ(m_pFilter->highlightZone(), 3);
    EXPECT_EQ(m_pFilter->phase(), CCropImage::c_nPhases);
    // Off the handles: it fades and is dropped at phase 0.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(1500, 1500), Qt::NoModifier, &widget);
    EXPECT_EQ(m_pFilter->hoverZone(), 0);
    // The highlighted zone outlives the hover: it is needed to draw the fading handle and is
    // cleared only when the phase is back at 0.
    EXPECT_EQ(m_pFilter->highlightZone(), 3);
    m_lstCommands.clear();
    tick(5);
    ASSERT_EQ(m_lstCommands.size(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_lstCommands[i].first, int(QLM::RC_UPDATE_VIEW_RECT));
    EXPECT_EQ(m_lstCommands[4].first, int(QLM::RC_UPDATE_RECT));
    EXPECT_EQ(m_pFilter->highlightZone(), 0);
    EXPECT_EQ(m_pFilter->phase(), 0);
    EXPECT_FALSE(m_pFilter->isAnimating());
}

TEST_F(CropFrameTest, TheCursorNamesWhatAPressWouldDo)
{
    QWidget widget;
    mouse(QLM::RE_MOUSE_MOVE, QPointF(2999, 1500), Qt::NoModifier, &widget);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    const QCursor inside = CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_119);
    const QCursor outside = CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114);
    // The shape alone cannot tell two bitmap cursors apart, so their pictures are compared in that
    // case.
    const auto same = [](const QCursor& a, const QCursor& b)
    { return a.shape() == b.shape() && (a.shape() != Qt::BitmapCursor || a.pixmap().toImage() == b.pixmap().toImage()); };
    // If both settings gave the same cursor, the checks below could not tell inside from outside.
    ASSERT_FALSE(same(inside, outside));
    mouse(QLM::RE_MOUSE_MOVE, QPointF(1500, 1500), Qt::NoModifier, &widget);
    EXPECT_TRUE(same(widget.cursor(), inside));
    mouse(QLM::RE_MOUSE_MOVE, QPointF(200, 200), Qt::NoModifier, &widget);
    EXPECT_TRUE(same(widget.cursor(), outside));
    // Without a widget nothing is set and nothing breaks.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(1500, 1500));
    // The pointer is inside the frame now, but the widget still shows the outside cursor from the
    // previous move.
    EXPECT_TRUE(same(widget.cursor(), outside));
}

TEST_F(CropFrameTest, PressesDuringADragAndUnmovedPointersChangeNothing)
{
    mouse(QLM::RE_MOUSE_PRESS, QPointF(1000, 1500));
    ASSERT_EQ(m_pFilter->dragMode(), 1);
    // A second press on the bottom right corner while the left side is being dragged must not
    // switch the drag to zone 8.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(2999, 1999));
    EXPECT_EQ(m_pFilter->dragMode(), 1);
    m_lstCommands.clear();
    // The same screen position as the press: no change.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(1000, 1500) + QPointF(0.3, 0.2));
    EXPECT_EQ(m_pFilter->frame(), m_rcMiddle);
    EXPECT_TRUE(m_lstCommands.isEmpty());
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(1000, 1500));
    EXPECT_EQ(m_pFilter->dragMode(), 0);
}

TEST_F(CropFrameTest, ThePaintDimsTheOutsideAndDrawsTheThirds)
{
    // As large as the picture and painted at zoom 1, so canvas coordinates are picture
    // coordinates.
    QImage canvas(4000, 3000, QImage::Format_ARGB32);
    canvas.fill(QColor(250, 250, 250));
    {
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    const QColor dimmed(canvas.pixel(500, 500));
    // An even blend of 250 with 62 gives 156; green comes to 162.5 and blue to 163.5, hence the
    // tolerance of 1.
    EXPECT_NEAR(dimmed.red(), (250 + 62) / 2.0, 1.0);
    EXPECT_NEAR(dimmed.green(), (250 + 75) / 2.0, 1.0);
    EXPECT_NEAR(dimmed.blue(), (250 + 77) / 2.0, 1.0);
    EXPECT_EQ(QColor(canvas.pixel(1300, 1200)), QColor(250, 250, 250));
    // The grid at a third and two thirds of the 2000 x 1000 frame; the white border.
    EXPECT_EQ(QColor(canvas.pixel(1666, 1200)), QColor(220, 220, 220));
    // The lines lie at 1000 + 2000 / 3 = 1666.7 and 1000 + 4000 / 3 = 2333.3 across, and at 1333.3
    // and 1666.7 down; the pixel is the whole part of each.
    EXPECT_EQ(QColor(canvas.pixel(2333, 1200)), QColor(220, 220, 220));
    EXPECT_EQ(QColor(canvas.pixel(1200, 1333)), QColor(220, 220, 220));
    EXPECT_EQ(QColor(canvas.pixel(1200, 1666)), QColor(220, 220, 220));
    EXPECT_EQ(QColor(canvas.pixel(1200, 1000)), QColor(Qt::white));
}

TEST_F(CropTest, FrameScreenshotAtHalfSize)
{
    tz::test::CViewHostFrame host;
    const QSize size(1200, 800);
    ASSERT_TRUE(openInHost(host, size, true));
    host.view()->scale(0.5, false);
    QCoreApplication::processEvents();
    EXPECT_NEAR(m_pFilter->viewFrame().m11(), 0.5, 1e-9);
    // Ten view pixels at zoom 0.5 are 20 picture pixels. Here the zoom reached the filter through
    // the real view's event.
    EXPECT_EQ(m_pFilter->hitRadius(), 20);
    m_pFilter->setFrameForTest(QRect(200, 150, 700, 500));
    // Onto the right edge's handle through the real viewport; the highlight grown to its end.
    QWidget* pViewport = host.view()->viewport();
    const QPoint screen = pViewport->mapToGlobal(host.view()->mapFromScene(QPointF(899, 400)));
    // The frame spans x 200 to 899 and y 150 to 649, so (899, 400) is the middle of its right
    // side, zone 2.
    tz::test::sendSceneMouse(QLM::RE_MOUSE_MOVE, QPointF(899, 400), pViewport, &screen,
                             [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                             { m_pFilter->slot_RemoteEvent(e, payload); });
    EXPECT_EQ(m_pFilter->highlightZone(), 2);
    EXPECT_EQ(pViewport->cursor().shape(), Qt::PointingHandCursor);
    for (int i = 0; i < CCropImage::c_nPhases; ++i)
        QMetaObject::invokeMethod(m_pFilter.getIface(), "slot_Timer");
    QCoreApplication::processEvents();
    const QImage shot = host.view()->grab().toImage();
    tz::test::grabWidget(host.view(), QStringLiteral("crop_frame_view"));
    // The grid's first vertical line, a third into the frame, in the view.
    const QPoint third = host.view()->mapFromScene(QPointF(200 + 700 / 3.0, 300));
    bool bGrid = false;
    for (int dx = -1; dx <= 1; ++dx)
        bGrid = bGrid || QColor(shot.pixel(third + QPoint(dx, 0))) == QColor(220, 220, 220);
    EXPECT_TRUE(bGrid);
    host.disconnectFilter(m_pFilter.getIface());
}
