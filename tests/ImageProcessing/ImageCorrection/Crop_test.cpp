// The crop and straightening: the opening state and the panel, the aspect ratios and their fit, the
// orientation toggle, the deferred straightening and its exchange with the view host, the fit inside the
// turned picture, the cut (straight and turned), a screenshot and bad input.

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
constexpr quint64 c_nFolder = 351;
const QLM::CMD_IDS c_eCrop = QLM::CMD_IDS(1009);

// A picture whose every pixel names its own place: red and green the low bytes of x and y, blue their
// high nibbles.
QImage placeImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(x & 255, y & 255, (x >> 8) | ((y >> 8) << 4), 255));
    return image;
}

QPoint placeOf(QRgb pixel)
{
    return QPoint(qRed(pixel) | ((qBlue(pixel) & 15) << 8), qGreen(pixel) | ((qBlue(pixel) >> 4) << 8));
}

class CropTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Кадрирование"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        m_pFilter = TIfaceContainer<CCropImage>(
            dynamic_cast<CCropImage*>(CImageFilterProvider::getInstance().createFilter(c_eCrop)), false);
        ASSERT_FALSE(m_pFilter.isEmpty());
    }
    void TearDown() override
    {
        if (!m_pFilter.isEmpty())
            m_pFilter->setQWidget(nullptr);
        m_pPanel.reset();
        m_pFilter = nullptr;
        tz::test::releaseFilterTestState();
    }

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
        m_lstCommands.clear();
        QObject::connect(m_pFilter.getIface(), &CCropImage::signal_RemoteCommand, m_pPanel.get(),
                         [this](QLM::CMD_REMOTE_IDS id, const QVariant& value)
                         { m_lstCommands << qMakePair(int(id), value); });
        if (fnBeforeSetup)
            fnBeforeSetup(img);
        m_bSetup = m_pFilter->setupGUI();
        return m_pPanel.get();
    }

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
        QElapsedTimer clock;
        clock.start();
        while (m_pFilter->isAnglePending() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(m_pFilter->isAnglePending());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Paints until the frame needs no more fitting (a few rounds at most).
    void paintUntilFitted()
    {
        QImage canvas(8, 8, QImage::Format_ARGB32);
        for (int i = 0; i < 5 && m_pFilter->needsRefit(); ++i)
        {
            QPainter painter(&canvas);
            m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
        }
    }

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
    QList<QPair<int, QVariant>> m_lstCommands;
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
    EXPECT_EQ(m_pFilter->centre(), QPointF(2000, 1500));
    EXPECT_FALSE(okButton()->isEnabled());
    EXPECT_FALSE(m_pFilter->hasChanges());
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
        int nIndex, nAspect;
        double fRatio;
    } rows[] = {{0, 2, 2.0 / 3}, {1, 3, 0.75}, {2, 4, 0.8}, {3, 5, 5.0 / 7}, {4, 6, 0.7}, {5, 1, 1.0}};
    for (const auto& row : rows)
    {
        ratioList()->setCurrentIndex(row.nIndex);
        EXPECT_EQ(m_pFilter->aspect(), row.nAspect) << row.nIndex;
        EXPECT_DOUBLE_EQ(m_pFilter->ratio(), row.fRatio) << row.nIndex;
        const QRect frame = m_pFilter->frame();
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
    m_pFilter->setFrameForTest(QRect(QPoint(500, 500), QPoint(3499, 2499)));
    m_pFilter->changeParam(QStringLiteral("pb_Rotate"), true);
    EXPECT_EQ(m_pFilter->frame(), QRect(QPoint(1000, 0), QPoint(2999, 2999)));
    EXPECT_TRUE(m_pFilter->isPortrait());
    EXPECT_TRUE(okButton()->isEnabled());
    EXPECT_EQ(m_lstCommands.last().first, int(QLM::RC_UPDATE_RECT));
    // A portrait "3x4" on the same picture: the height stays, the width follows.
    ratioList()->setCurrentIndex(1);
    EXPECT_EQ(m_pFilter->frame(), QRect(1000, 0, 2250, 3000));
}

TEST_F(CropTest, TheSliderAppliesOnlyTheLastValueOfABurst)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 100);
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 0);
    EXPECT_TRUE(m_pFilter->isAnglePending());
    settleAngle();
    EXPECT_EQ(count(QLM::RC_ROTATE_VIEW), 0);
    EXPECT_DOUBLE_EQ(m_pFilter->angle(), 0);
    EXPECT_FALSE(okButton()->isEnabled());

    // Beyond the range: 45 degrees.
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 500);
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
    ASSERT_NE(openPanel(size, false, true,
                        [&](ImageItemContainer img)
                        {
                            ASSERT_TRUE(host.showPicture(img, QSize(800, 600)));
                            host.connectFilter(m_pFilter.getIface());
                        }),
              nullptr);
    QCoreApplication::processEvents();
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
    EXPECT_NEAR(m_pFilter->viewFrame().m11(), host.view()->transform().m11() / std::cos(qDegreesToRadians(10.0)), 1e-6);
    paintUntilFitted();
    EXPECT_FALSE(m_pFilter->needsRefit());
    expectInsidePicture(size);
    const QRect turned = m_pFilter->frame();
    EXPECT_LT(turned.width(), start.width());
    EXPECT_NEAR(turned.height(), turned.width() * 0.75, 1.0);
    EXPECT_EQ(m_pFilter->startFrame(), start);
    EXPECT_TRUE(okButton()->isEnabled());

    // Back and forth: each angle starts again from the start frame.
    for (int i = 0; i < 3; ++i)
    {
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
    host.disconnectFilter(m_pFilter.getIface());
}

TEST_F(CropTest, TheStraightCutCopiesTheFramesPixels)
{
    const QSize size(600, 400);
    ASSERT_NE(openPanel(size), nullptr);
    const QImage picture = placeImage(size);
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(picture);
    const QRect frame(37, 21, 311, 203);
    m_pFilter->setFrameForTest(frame);
    TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
    ASSERT_EQ(m_pFilter->filter(source.getIface(), result.getIface(), QRect()), QLM::REZ_OK);
    TIfaceContainer<CFIBitmap> wanted = tz::test::bitmapOf(picture.copy(frame));
    EXPECT_TRUE(tz::test::samePixels(result.getIface(), wanted.getIface()));
    // From then on nothing is painted.
    QImage canvas(60, 40, QImage::Format_ARGB32);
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
    ASSERT_EQ(result->size(), frame.size());
    const QImage cut = result->toQImage(false);
    const QTransform toImage = m_pFilter->toImage();
    int nUnreached = 0;
    for (int y = 0; y < cut.height(); ++y)
        for (int x = 0; x < cut.width(); ++x)
        {
            const QRgb pixel = cut.pixel(x, y);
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
        EXPECT_EQ(m_pFilter->filter(other.getIface(), result.getIface(), QRect()), QLM::RESULTS(1));
        EXPECT_TRUE(messages.contains(QStringLiteral("skipped")));
    }
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(placeImage(QSize(60, 40)));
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
        ASSERT_NE(openPanel(QSize(), false, false), nullptr);
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    const QRect frame = m_pFilter->frame();
    m_pFilter->changeParam(QStringLiteral("pb_Rotate"), true);
    ratioList()->setCurrentIndex(5);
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
    m_pFilter->setRatioForTest(3, 0.0001);
    {
        tz::test::CMessageCapture messages;
        m_pFilter->applyRatio(true);
        EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    }
    EXPECT_EQ(m_pFilter->frame(), QRect(0, 0, 400, 300));
    // An index outside the list chooses nothing.
    m_pFilter->setRatioForTest(CCropImage::c_nFree, 0);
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
    ASSERT_NE(openPanel(size, true, true,
                        [&](ImageItemContainer img)
                        {
                            ASSERT_TRUE(host.showPicture(img, QSize(800, 600)));
                            host.connectFilter(m_pFilter.getIface());
                        }),
              nullptr);
    QCoreApplication::processEvents();
    ratioList()->setCurrentIndex(1);
    m_pFilter->changeParam(QStringLiteral("sl_Perspective"), 100);
    settleAngle();
    const QImage shot = host.view()->grab().toImage();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_pFilter->needsRefit());
    expectInsidePicture(size);
    tz::test::grabWidget(host.view(), QStringLiteral("crop_view"));
    tz::test::grabWidget(m_pPanel.get(), QStringLiteral("crop_panel"));
    // Against the undimmed picture: darker just outside the frame, unchanged well inside it.
    const QRect frame = m_pFilter->frame();
    const auto viewPoint = [&](const QPointF& inFrame)
    { return host.view()->mapFromScene(m_pFilter->toImage().map(inFrame)); };
    const QPoint outside = viewPoint(QPointF(frame.left() - 20, frame.center().y() + 7));
    const QPoint inside = viewPoint(QPointF(frame.left() + frame.width() / 6.0, frame.top() + frame.height() / 6.0));
    host.disconnectFilter(m_pFilter.getIface());
    host.view()->viewport()->repaint();
    const QImage plain = host.view()->grab().toImage();
    const QColor dimmed = shot.pixelColor(outside), undimmed = plain.pixelColor(outside);
    EXPECT_NEAR(dimmed.red(), (undimmed.red() + 62) / 2.0, 2.0);
    EXPECT_NEAR(dimmed.green(), (undimmed.green() + 75) / 2.0, 2.0);
    EXPECT_NEAR(dimmed.blue(), (undimmed.blue() + 77) / 2.0, 2.0);
    EXPECT_EQ(shot.pixelColor(inside), plain.pixelColor(inside));
}

