// The noise reduction filter: the frame set up on the picture and clamped, dragging and re-centring with
// the view's commands and cursors, the panel sample, the cached view preview after a frame move, the two
// strengths through the form, strengths 0 and 100 against the denoiser, one profile for every picture, the
// stop, the XOR frame, its panel form and bad input.

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "CImageFilterProvider.h"
#include "Cache/CCache.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CNoiseReducer.h"
#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/ViewHost.h"
#include "support/WidgetGrab.h"

namespace
{
constexpr quint64 c_nFolder = 340;
// The command id by which the provider is asked for the noise filter.
const QLM::CMD_IDS c_eNoise = QLM::CMD_IDS(1008);

// A noisy scene (ARGB32): mid-grey with two coloured shapes and Gaussian noise of the deviation.
QImage noisyPicture(const QSize& size, double fSigma = 10, unsigned nSeed = 3)
{
    QImage image(size, QImage::Format_ARGB32);
    // The matrix is laid over the image's own memory, with the image's line length as its step, so
    // drawing into it draws into the QImage. Channels are blue, green, red, alpha.
    cv::Mat mat(size.height(), size.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
    mat.setTo(cv::Scalar(120, 124, 128, 255));
    cv::rectangle(mat, cv::Rect(size.width() / 5, size.height() / 6, size.width() / 3, size.height() / 3),
                  cv::Scalar(40, 90, 200, 255), cv::FILLED);
    cv::circle(mat, cv::Point(size.width() * 2 / 3, size.height() / 2), size.height() / 5,
               cv::Scalar(210, 190, 60, 255), cv::FILLED);
    // A fixed seed makes the noise the same in each run, so comparisons between two results stay
    // repeatable.
    cv::theRNG().state = nSeed;
    cv::Mat noise(mat.size(), CV_16SC4);
    // The deviation for the fourth channel is 0, which leaves alpha at 255.
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar(fSigma, fSigma, fSigma, 0));
    // The sum is made in signed 16-bit numbers, because the noise can be negative and can push a
    // channel past 255.
    cv::Mat wide;
    mat.convertTo(wide, CV_16SC4);
    wide += noise;
    // Converting back clamps to 0..255. The matrix already has the right size and type, so OpenCV
    // keeps its buffer and the result lands in the image.
    wide.convertTo(mat, CV_8UC4);
    return image;
}

// Holds one filter made by the provider and, when a test opens it, its panel. It plays the host's
// part: it answers the filter's setup requests, records its commands and feeds it mouse events.
class NoiseReducerTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        // The catalogue and undo services have to stand before the filter is made, hence the
        // ASSERT that ends the setup early.
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Шум"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        m_pFilter = makeFilter();
        ASSERT_FALSE(m_pFilter.isEmpty());
    }
    void TearDown() override
    {
        // The filter lets go of the panel while the panel still exists; only then are the panel,
        // the filter and the shared state released.
        if (!m_pFilter.isEmpty())
            m_pFilter->setQWidget(nullptr);
        m_pPanel.reset();
        m_pFilter = nullptr;
        tz::test::releaseFilterTestState();
    }

    static TIfaceContainer<CNoiseReducer> makeFilter()
    {
        // The cast gives null when the provider returns nothing or another kind of filter; SetUp
        // then stops at the isEmpty check.
        return TIfaceContainer<CNoiseReducer>(
            dynamic_cast<CNoiseReducer*>(CImageFilterProvider::getInstance().createFilter(c_eNoise)), false);
    }

    // A catalogue item of that size (only its size is read by the panel).
    ImageItemContainer item(quint64 nId, const QSize& size)
    {
        const QString strName = QStringLiteral("n%1.png").arg(nId);
        catalog().addImage(nId, strName, m_oDir.filePath(strName), c_nFolder);
        // Width and height are given as catalogue values, so no file has to exist at the path.
        catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        return provider().imageItem(nId);
    }

    // The panel as the processor opens it, its sample label 210 wide; the setup signals recorded.
    QWidget* openPanel(const QSize& size, bool bWithImage = true)
    {
        // The images go in before the panel and setupGUI, since the frame is placed from the
        // picture's size. Without them the filter has to cope with an empty list.
        if (bWithImage)
            m_pFilter->setImages({item(1, size)});
        m_pPanel = tz::test::loadPanelForm(m_pFilter.getIface());
        if (!m_pPanel)
            return nullptr;
        m_pFilter->setQWidget(m_pPanel.get());
        // Fixed here, before setupGUI, so the layout cannot change it; the tests expect a frame of
        // the same 210 x 210.
        m_pPanel->findChild<QLabel*>(QStringLiteral("l_Display"))->resize(210, 210);
        // Emptied before connecting, so the lists hold only what setupGUI and later calls send.
        m_lstSetups.clear();
        m_lstCommands.clear();
        // Answers as the host would: the named control is looked up in the panel and handed back
        // to the filter to be filled. The panel is the context object, so the connection ends with
        // it.
        QObject::connect(m_pFilter.getIface(), &CNoiseReducer::signal_WantSetupControll, m_pPanel.get(),
                         [this](const QString& strName)
                         {
                             m_lstSetups << strName;
                             if (QObject* pControl = m_pPanel->findChild<QObject*>(strName))
                                 m_pFilter->setGUISettings(pControl);
                         });
        QObject::connect(m_pFilter.getIface(), &CNoiseReducer::signal_RemoteCommand, m_pPanel.get(),
                         [this](QLM::CMD_REMOTE_IDS id, const QVariant& value)
                         { m_lstCommands << qMakePair(int(id), value); });
        // Called last, once both signals are connected, because the setup requests and the first
        // commands are sent during this call.
        m_bSetup = m_pFilter->setupGUI();
        return m_pPanel.get();
    }

    void mouse(QLM::REMOTE_EVENTS id, const QPointF& pos, QWidget* pWidget = nullptr)
    {
        // Positions are in picture coordinates. The widget is the one whose cursor the filter
        // changes; it may be null when a test does not look at the cursor.
        tz::test::sendSceneMouse(id, pos, pWidget, nullptr,
                                 [this](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { m_pFilter->slot_RemoteEvent(e, payload); });
    }

    QList<int> commandIds() const
    {
        // Drops the values and keeps the order, for tests that only care which commands were sent.
        QList<int> lst;
        for (const auto& command : m_lstCommands)
            lst << command.first;
        return lst;
    }

    TIfaceContainer<CNoiseReducer> m_pFilter;
    std::unique_ptr<QWidget> m_pPanel;
    QStringList m_lstSetups;
    QList<QPair<int, QVariant>> m_lstCommands;
    // What setupGUI returned in the last openPanel.
    bool m_bSetup = false;
};
} // namespace

TEST_F(NoiseReducerTest, SetupCentresTheFrameAndAsksForTheSliders)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    EXPECT_TRUE(m_bSetup);
    EXPECT_EQ(m_pFilter->name(), QStringLiteral("Подавление шума"));
    EXPECT_TRUE(m_pFilter->hasGUI());
    EXPECT_TRUE(m_pFilter->isTileable());
    EXPECT_FALSE(m_pFilter->changesGeometry());
    // Centred: 4000 / 2 - 105 = 1895 and 3000 / 2 - 105 = 1395.
    EXPECT_EQ(m_pFilter->previewFrame(), QRectF(1895, 1395, 210, 210));
    EXPECT_EQ(m_pFilter->previewFrame().center(), QPointF(2000, 1500));
    EXPECT_EQ(m_lstSetups, QStringList({QStringLiteral("sl_Brightness"), QStringLiteral("sl_Color")}));
    // The zoom command comes first, then the repaint of the frame. The repaint carries an invalid
    // value, not a rectangle.
    ASSERT_EQ(m_lstCommands.size(), 2);
    EXPECT_EQ(m_lstCommands[0].first, int(QLM::RC_ZOOM));
    EXPECT_DOUBLE_EQ(m_lstCommands[0].second.toDouble(), 0.0);
    EXPECT_EQ(m_lstCommands[1].first, int(QLM::RC_UPDATE_RECT));
    EXPECT_FALSE(m_lstCommands[1].second.isValid());
    // The sliders work in percent: 70 stands for a strength of 0.7.
    EXPECT_EQ(m_pPanel->findChild<QSlider*>(QStringLiteral("sl_Brightness"))->value(), 70);
    EXPECT_EQ(m_pPanel->findChild<QSlider*>(QStringLiteral("sl_Color"))->value(), 70);
    EXPECT_EQ(m_pPanel->findChild<QSpinBox*>(QStringLiteral("sp_Color"))->value(), 70);
}

TEST_F(NoiseReducerTest, ALowPictureGivesALowFrame)
{
    ASSERT_NE(openPanel(QSize(1000, 180)), nullptr);
    // The height is cut to the picture's 180 and the top sits at 0, while the width keeps 210:
    // 1000 / 2 - 105 = 395.
    EXPECT_EQ(m_pFilter->previewFrame(), QRectF(395, 0, 210, 180));
}

TEST_F(NoiseReducerTest, TheFormHoldsThePartsWidgets)
{
    ASSERT_NE(openPanel(QSize(800, 600)), nullptr);
    QSlider* pColor = m_pPanel->findChild<QSlider*>(QStringLiteral("sl_Color"));
    QSlider* pLight = m_pPanel->findChild<QSlider*>(QStringLiteral("sl_Brightness"));
    ASSERT_TRUE(pColor && pLight);
    EXPECT_EQ(pColor->maximum(), 100);
    EXPECT_EQ(pColor->toolTip(), QStringLiteral("Изменение силы цветового шума"));
    EXPECT_EQ(pLight->toolTip(), QStringLiteral("Изменение силы светового шума"));
    EXPECT_TRUE(pColor->styleSheet().contains(QStringLiteral(":/general/sliderBodyRed.png")));
    EXPECT_TRUE(pLight->styleSheet().contains(QStringLiteral(":/general/sliderBodyMedium.png")));
    // A style sheet naming a missing picture would still pass the text check, so the resources are
    // loaded as well.
    EXPECT_FALSE(QImage(QStringLiteral(":/general/sliderBodyRed.png")).isNull());
    EXPECT_FALSE(QImage(QStringLiteral(":/general/sliderBodyMedium.png")).isNull());
    QLabel* pDisplay = m_pPanel->findChild<QLabel*>(QStringLiteral("l_Display"));
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_GE(pDisplay->minimumWidth(), 210);
    EXPECT_EQ(pDisplay->maximumHeight(), 210);
    QPushButton* pClose = m_pPanel->findChild<QPushButton*>(QStringLiteral("pushButton_7"));
    ASSERT_NE(pClose, nullptr);
    EXPECT_EQ(pClose->property("settingName").toString(), QStringLiteral("hint_nr1"));
    EXPECT_TRUE(pClose->isCheckable());
    EXPECT_EQ(m_pPanel->findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->text(), QStringLiteral("Отказаться"));
    EXPECT_TRUE(m_pPanel->findChild<QLabel*>(QStringLiteral("label_6"))->wordWrap());
}

TEST_F(NoiseReducerTest, DraggingStopsAtTheEdgeAndAClickRecentres)
{
    ASSERT_NE(openPanel(QSize(1000, 800)), nullptr);
    const QRectF start = m_pFilter->previewFrame();
    EXPECT_EQ(start, QRectF(395, 295, 210, 210));
    QWidget view;
    m_lstCommands.clear();
    // The point lies inside the frame, which spans 395 to 605 and 295 to 505; 10, 10 lies outside.
    // Hovering without a press changes the cursor and sends no command.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(500, 400), &view);
    EXPECT_EQ(view.cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_119).shape());
    mouse(QLM::RE_MOUSE_MOVE, QPointF(10, 10), &view);
    EXPECT_EQ(view.cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114).shape());
    EXPECT_TRUE(m_lstCommands.isEmpty());

    mouse(QLM::RE_MOUSE_PRESS, QPointF(500, 400), &view);
    // The frame follows the pointer by the distance moved: 100 to the right takes its left edge
    // from 395 to 495.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(600, 400), &view);
    EXPECT_EQ(m_pFilter->previewFrame(), QRectF(495, 295, 210, 210));
    // Far past the corner the frame stops at 1000 - 210 = 790 and 800 - 210 = 590, so it stays
    // whole inside the picture.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(2000, 3000), &view);
    EXPECT_EQ(m_pFilter->previewFrame(), QRectF(790, 590, 210, 210));
    EXPECT_EQ(commandIds(), QList<int>({int(QLM::RC_UPDATE_RECT), int(QLM::RC_UPDATE_RECT)}));
    // The release that ends a drag must not re-centre the frame. It sends the parameter change,
    // which the moves before it did not; they asked only for a repaint.
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(2000, 3000), &view);
    EXPECT_EQ(m_pFilter->previewFrame(), QRectF(790, 590, 210, 210));
    EXPECT_EQ(commandIds().last(), int(QLM::RC_PARAMS_CHANGED));
    EXPECT_TRUE(m_pFilter->isFrameMoved());

    m_lstCommands.clear();
    // A release with no drag before it counts as a click and centres the frame there: 50 - 105 is
    // negative and becomes 0, 300 - 105 = 195. The pointer is now inside the frame, so the cursor
    // is the inside one.
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(50, 300), &view);
    EXPECT_EQ(m_pFilter->previewFrame(), QRectF(0, 195, 210, 210));
    EXPECT_EQ(commandIds(), QList<int>({int(QLM::RC_PARAMS_CHANGED)}));
    EXPECT_EQ(view.cursor().shape(), CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_119).shape());
}

TEST_F(NoiseReducerTest, TheSpinBoxMovesTheSliderAndOnlyTheSliderCounts)
{
    ASSERT_NE(openPanel(QSize(800, 600)), nullptr);
    QSpinBox* pSpin = m_pPanel->findChild<QSpinBox*>(QStringLiteral("sp_Color"));
    QSlider* pSlider = m_pPanel->findChild<QSlider*>(QStringLiteral("sl_Color"));
    int nTrue = 0;
    // Both handlers pass their control's name on, as a host connected to every control would. One
    // spin box change moves the slider too, so two calls arrive and just one may report a change.
    QObject::connect(pSlider, &QSlider::valueChanged, pSlider,
                     [&](int v) { nTrue += m_pFilter->changeParam(QStringLiteral("sl_Color"), v) ? 1 : 0; });
    QObject::connect(pSpin, &QSpinBox::valueChanged, pSpin,
                     [&](int v) { EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sp_Color"), v)); });
    pSpin->setValue(50);
    EXPECT_EQ(pSlider->value(), 50);
    EXPECT_EQ(nTrue, 1);
    EXPECT_DOUBLE_EQ(m_pFilter->color(), 0.5);
    EXPECT_DOUBLE_EQ(m_pFilter->luminance(), 0.7);
    // Setting the value already held is no change, which spares a needless new preview.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sl_Color"), 50));
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("sl_Brightness"), 20));
    EXPECT_DOUBLE_EQ(m_pFilter->luminance(), 0.2);
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sp_Brightness"), 30));
}

TEST_F(NoiseReducerTest, ThePanelSampleIsTheDenoisedPartUnderTheFrame)
{
    const QImage image = noisyPicture(QSize(800, 600));
    ASSERT_NE(openPanel(image.size()), nullptr);
    TIfaceContainer<CFIBitmap> bitmap = tz::test::bitmapOf(image);
    m_pFilter->setPreviewMode(true);
    // Clears the requests from opening the panel, so the list below shows what prepare alone asked
    // for.
    m_lstSetups.clear();
    // In preview mode prepare estimates the noise, computes the sample and asks for the label's
    // setup; the fixture's handler answers within that call and the label gets its pixmap.
    EXPECT_EQ(m_pFilter->prepare(bitmap.getIface()), 0);
    ASSERT_TRUE(m_pFilter->hasProfile());
    EXPECT_EQ(m_lstSetups, QStringList({QStringLiteral("l_Display")}));
    const QImage sample = m_pFilter->panelSample();
    const QRect frame = m_pFilter->previewFrame().toRect();
    ASSERT_EQ(sample.size(), frame.size());
    // The same as the denoiser gives on the same rectangle of the picture.
    QImage expected = image.copy(frame);
    // Shares the memory of expected, so the denoiser's output appears in that image.
    cv::Mat target = CFIBitmap::qImageToMat(&expected);
    CNoiseEstimator estimator;
    SNoiseProfile* pProfile = nullptr;
    {
        std::vector<int> xs, ys, sides;
        int nCount = 0;
        const cv::Mat source = bitmap->toMat();
        // Repeats the filter's own steps by hand: find a square to analyse, estimate the noise on
        // it, set the strengths, denoise.
        ASSERT_EQ(findAnalysisRegion(source, &xs, &ys, &sides, &nCount), 0);
        const cv::Rect square(xs[0], ys[0], sides[0], sides[0]);
        cv::Mat ycrcb;
        cv::cvtColor(source(square), ycrcb, cv::COLOR_BGRA2BGR);
        cv::cvtColor(ycrcb, ycrcb, cv::COLOR_BGR2YCrCb);
        // The square has already been cut out, so within the matrix it starts at 0, 0 and its side
        // is the full width.
        ASSERT_EQ(estimator.estimate(ycrcb, {0}, {0}, {square.width}, 1, &pProfile), 0);
        // The profile is an array of three, one for each YCrCb channel. 0.7 matches both sliders
        // at 70.
        for (int c = 0; c < 3; ++c)
            for (SNoiseLevel& level : pProfile[c].levels)
                level.blend = 0.7;
        // Read from the frame's place in the whole picture but written from 0, 0, because the
        // target is only as large as the frame. Passing the whole picture keeps the pixels around
        // the frame within reach for the margin.
        estimator.denoiseRect(source, frame, target, QRect(QPoint(0, 0), frame.size()), CNoiseReducer::c_nMargin,
                              pProfile, nullptr);
    }
    // estimate allocated the profile and the caller has to free it.
    freeProfile(&pProfile);
    EXPECT_EQ(sample.convertToFormat(QImage::Format_ARGB32), expected);
    // Guards the comparison above: with no denoising at all the sample would equal the plain
    // cut-out.
    EXPECT_NE(sample.convertToFormat(QImage::Format_ARGB32), image.copy(frame));
    QLabel* pDisplay = m_pPanel->findChild<QLabel*>(QStringLiteral("l_Display"));
    EXPECT_FALSE(pDisplay->pixmap().isNull());
}

TEST_F(NoiseReducerTest, AfterAFrameMoveTheViewPreviewComesFromTheCacheOnce)
{
    const QImage image = noisyPicture(QSize(600, 450));
    ASSERT_NE(openPanel(image.size()), nullptr);
    TIfaceContainer<CFIBitmap> bitmap = tz::test::bitmapOf(image);
    m_pFilter->setPreviewMode(true);
    m_pFilter->prepare(bitmap.getIface());
    QImage view = image.copy(0, 0, 300, 200);
    const QRectF rect(0, 0, 300, 200);
    QImage out = view.copy();
    m_pFilter->makePreview(&view, &out, rect);
    EXPECT_EQ(m_pFilter->previewsComputed(), 1);
    EXPECT_NE(out, view);
    const QImage first = out;
    // Stands for a click that moves the frame. The strengths stay the same, so the view's preview
    // is still valid and need not be computed again.
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(100, 100));
    ASSERT_TRUE(m_pFilter->isFrameMoved());
    QImage again = view.copy();
    m_pFilter->makePreview(&view, &again, rect);
    EXPECT_EQ(m_pFilter->previewsComputed(), 1);
    EXPECT_EQ(again, first);
    // Using the cached preview clears the mark, so the cache serves one call for each move.
    EXPECT_FALSE(m_pFilter->isFrameMoved());
    QImage third = view.copy();
    m_pFilter->makePreview(&view, &third, rect);
    // With the mark cleared the preview is computed afresh, raising the count to 2. The equal
    // pixels show that the cached one was correct.
    EXPECT_EQ(m_pFilter->previewsComputed(), 2);
    EXPECT_EQ(third, first);
}

TEST_F(NoiseReducerTest, StrengthsHundredAndZeroMatchTheDenoiserWithBlendOneAndZero)
{
    const QImage image = noisyPicture(QSize(500, 400));
    ASSERT_NE(openPanel(image.size()), nullptr);
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(image);
    // Set before prepare, so the profile gets its blends from these strengths.
    m_pFilter->changeParam(QStringLiteral("sl_Brightness"), 100);
    m_pFilter->changeParam(QStringLiteral("sl_Color"), 0);
    m_pFilter->setPreviewMode(false);
    m_pFilter->prepare(source.getIface());
    ASSERT_TRUE(m_pFilter->hasProfile());
    for (int nLevel = 0; nLevel < 3; ++nLevel)
    {
        // Channel 0 is brightness and takes the first slider, 100 / 100 = 1. Channels 1 and 2
        // carry colour and share the second slider, so both are 0.
        EXPECT_DOUBLE_EQ(m_pFilter->profileLevel(0, nLevel)->blend, 1.0);
        EXPECT_DOUBLE_EQ(m_pFilter->profileLevel(1, nLevel)->blend, 0.0);
        EXPECT_DOUBLE_EQ(m_pFilter->profileLevel(2, nLevel)->blend, 0.0);
    }
    TIfaceContainer<CFIBitmap> destination = tz::test::bitmapOf(image);
    const QRect rect(0, 0, 500, 400);
    EXPECT_EQ(m_pFilter->filter(source.getIface(), destination.getIface(), rect), QLM::REZ_OK);
    // The same profile copied, blends as the strengths set them, through the denoiser directly.
    SNoiseProfile profile[3];
    for (int c = 0; c < 3; ++c)
    {
        for (int nLevel = 0; nLevel < 3; ++nLevel)
            profile[c].levels[nLevel] = *m_pFilter->profileLevel(c, nLevel);
    }
    TIfaceContainer<CFIBitmap> direct = tz::test::bitmapOf(image);
    CNoiseEstimator estimator;
    // Called with the same rectangle on both sides and the filter's own margin; any other margin
    // could change the pixels and spoil the comparison.
    estimator.denoiseRect(source->toMat(), rect, direct->toMat(), rect, CNoiseReducer::c_nMargin, profile, nullptr);
    EXPECT_TRUE(tz::test::samePixels(destination.getIface(), direct.getIface()));
    // Makes sure that the agreement above is not between two unchanged copies.
    EXPECT_FALSE(tz::test::samePixels(destination.getIface(), source.getIface()));
}

TEST_F(NoiseReducerTest, EveryPictureIsDenoisedWithTheFirstPicturesProfile)
{
    const QImage first = noisyPicture(QSize(500, 400), 12);
    // Much weaker noise (3 against 12) and another seed, so an estimate of its own would give
    // other figures.
    const QImage second = noisyPicture(QSize(500, 400), 3, 9);
    ASSERT_NE(openPanel(first.size()), nullptr);
    TIfaceContainer<CFIBitmap> one = tz::test::bitmapOf(first);
    TIfaceContainer<CFIBitmap> two = tz::test::bitmapOf(second);
    m_pFilter->prepare(one.getIface());
    ASSERT_TRUE(m_pFilter->hasProfile());
    // Copied by value, not kept as a pointer, so the second prepare cannot change the figures
    // being compared.
    const SNoiseLevel before = *m_pFilter->profileLevel(0, 0);
    m_pFilter->prepare(two.getIface());
    const SNoiseLevel after = *m_pFilter->profileLevel(0, 0);
    EXPECT_EQ(after.passCount, before.passCount);
    EXPECT_EQ(after.rmsList, before.rmsList);
}

TEST_F(NoiseReducerTest, FinishStopsTheDenoiserAtItsNextProgressStep)
{
    const QImage image = noisyPicture(QSize(500, 400), 14);
    ASSERT_NE(openPanel(image.size()), nullptr);
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(image);
    m_pFilter->prepare(source.getIface());
    ASSERT_TRUE(m_pFilter->hasProfile());
    const QRect rect(0, 0, 500, 400);
    TIfaceContainer<CFIBitmap> whole = tz::test::bitmapOf(image);
    // The complete run comes before the progress handler is connected, otherwise it would be
    // stopped as well.
    m_pFilter->filter(source.getIface(), whole.getIface(), rect);

    QList<double> lstProgress;
    QObject::connect(
        m_pFilter.getIface(), &CNoiseReducer::signal_Progress, m_pFilter.getIface(),
        [&](qreal d)
        {
            lstProgress << d;
            // The reports of 0 and 1 mark the start and the end; finish is asked for only at a
            // step between them.
            if (d > 0 && d < 1)
                m_pFilter->finish(nullptr);
        },
        Qt::DirectConnection);
    m_pFilter->prepare(source.getIface());
    TIfaceContainer<CFIBitmap> stopped = tz::test::bitmapOf(image);
    // A stopped run still returns REZ_OK, so the result code does not tell a stopped run from a
    // complete one.
    EXPECT_EQ(m_pFilter->filter(source.getIface(), stopped.getIface(), rect), QLM::REZ_OK);
    ASSERT_GE(lstProgress.size(), 3);
    EXPECT_DOUBLE_EQ(lstProgress.first(), 0.0);
    EXPECT_DOUBLE_EQ(lstProgress.last(), 1.0);
    // One step reported between the start and the end: the run ended there.
    EXPECT_EQ(lstProgress.size(), 3);
    EXPECT_FALSE(tz::test::samePixels(stopped.getIface(), whole.getIface()));
    // After finish the filter answers true to a progress report, the answer that tells the
    // denoiser to stop.
    EXPECT_TRUE(m_pFilter->reportProgress(0.5));
}

TEST_F(NoiseReducerTest, ANarrowPictureGetsNoProfileAndIsLeftAlone)
{
    const QImage image = noisyPicture(QSize(100, 300));
    ASSERT_NE(openPanel(image.size()), nullptr);
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(image);
    m_pFilter->setPreviewMode(true);
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture messages;
        // No square for analysis is found in a picture 100 wide. prepare still returns 0; the
        // failure shows in the log and in the absent profile.
        EXPECT_EQ(m_pFilter->prepare(source.getIface()), 0);
        EXPECT_TRUE(messages.contains(QStringLiteral("nRet == 0")));
        EXPECT_TRUE(messages.contains(QStringLiteral("m_pProfile")));
    }
    EXPECT_FALSE(m_pFilter->hasProfile());
    const QRect frame = m_pFilter->previewFrame().toRect();
    // Without a profile the sample is the plain picture under the frame, not an empty image.
    EXPECT_EQ(m_pFilter->panelSample().convertToFormat(QImage::Format_ARGB32), image.copy(frame));
    m_pFilter->setPreviewMode(false);
    // A black destination differs from the source, so both a denoised result and a plain copy
    // would be noticed.
    QImage black(image.size(), QImage::Format_ARGB32);
    black.fill(Qt::black);
    TIfaceContainer<CFIBitmap> destination = tz::test::bitmapOf(black);
    TIfaceContainer<CFIBitmap> untouched = tz::test::bitmapOf(black);
    EXPECT_EQ(m_pFilter->filter(source.getIface(), destination.getIface(), QRect(0, 0, 100, 300)), QLM::REZ_OK);
    EXPECT_TRUE(tz::test::samePixels(destination.getIface(), untouched.getIface()));
    QImage view = image.copy();
    QImage out = black.copy();
    // The preview follows the same rule as filter: without a profile the output image is not
    // written, not even with a copy of the view.
    m_pFilter->makePreview(&view, &out, QRectF(0, 0, 100, 300));
    EXPECT_EQ(out, black);
}

TEST_F(NoiseReducerTest, AnEmptyListLogsAndThePaintDrawsNothing)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture messages;
    // The panel opens with no images set, so there is no picture size to place a frame by. This
    // must end in a log entry and not a crash.
    ASSERT_NE(openPanel(QSize(), false), nullptr);
    EXPECT_TRUE(messages.contains(QStringLiteral("ASSERT(0)")));
    QImage canvas(300, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::darkGray);
    const QImage before = canvas.copy();
    {
        // The inner block ends the painter, so its drawing is complete before the canvas is
        // compared.
        QPainter painter(&canvas);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    EXPECT_EQ(canvas, before);
}

TEST_F(NoiseReducerTest, DetachingThePanelDisconnectsItsChildren)
{
    ASSERT_NE(openPanel(QSize(800, 600)), nullptr);
    QLabel* pDisplay = m_pPanel->findChild<QLabel*>(QStringLiteral("l_Display"));
    QObject::connect(m_pFilter.getIface(), SIGNAL(signal_ChangeB(double)), pDisplay, SLOT(clear()));
    // disconnect returns true only if it removed something. This first round proves that the
    // connection can be found; it is then made again for the real check.
    EXPECT_TRUE(QObject::disconnect(m_pFilter.getIface(), SIGNAL(signal_ChangeB(double)), pDisplay, SLOT(clear())));
    QObject::connect(m_pFilter.getIface(), SIGNAL(signal_ChangeB(double)), pDisplay, SLOT(clear()));
    m_pFilter->setQWidget(nullptr);
    // False means there was nothing left to remove: setQWidget(nullptr) had already cut the
    // filter's connections to the panel's children.
    EXPECT_FALSE(QObject::disconnect(m_pFilter.getIface(), SIGNAL(signal_ChangeB(double)), pDisplay, SLOT(clear())));
}

TEST_F(NoiseReducerTest, ADenoiserFailureLeavesTheDestination)
{
    const QImage image = noisyPicture(QSize(400, 300));
    ASSERT_NE(openPanel(image.size()), nullptr);
    TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(image);
    m_pFilter->prepare(source.getIface());
    ASSERT_TRUE(m_pFilter->hasProfile());
    // A destination of another size than the source: the rectangle lies outside it and nothing is written.
    QImage small(50, 40, QImage::Format_ARGB32);
    small.fill(Qt::black);
    TIfaceContainer<CFIBitmap> destination = tz::test::bitmapOf(small);
    TIfaceContainer<CFIBitmap> untouched = tz::test::bitmapOf(small);
    // The rectangle starts at 100, 100 while the destination is 50 x 40. filter swallows the
    // failure and returns REZ_OK.
    EXPECT_EQ(m_pFilter->filter(source.getIface(), destination.getIface(), QRect(100, 100, 200, 100)), QLM::REZ_OK);
    EXPECT_TRUE(tz::test::samePixels(destination.getIface(), untouched.getIface()));
    CNoiseEstimator estimator;
    SNoiseProfile profile[3];
    // Called directly, the denoiser does report it: 20 x 20 and 10 x 10 differ in size, which
    // gives -2 before a pixel is written.
    EXPECT_EQ(estimator.denoiseRect(source->toMat(), QRect(0, 0, 20, 20), destination->toMat(), QRect(0, 0, 10, 10),
                                    CNoiseReducer::c_nMargin, profile, nullptr),
              -2);
    EXPECT_TRUE(tz::test::samePixels(destination.getIface(), untouched.getIface()));
}

TEST_F(NoiseReducerTest, TheFrameInvertsWhatLiesUnderIt)
{
    QImage canvas(100, 80, QImage::Format_ARGB32);
    canvas.fill(QColor(40, 80, 120));
    {
        QPainter painter(&canvas);
        // Antialiasing would spread a thin line over neighbouring pixels, so the edge must come
        // out fully inverted even when the painter has it switched on.
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawPreviewFrame(&painter, QRectF(20, 20, 50, 30));
    }
    // 20, 35 lies on the left edge and turns from 40, 80, 120 into 215, 175, 135. Alpha is masked
    // off, as only the colours matter. The two points below, one inside the frame and one outside,
    // keep their colour.
    EXPECT_EQ(QColor(canvas.pixel(20, 35)).rgb() & 0xffffff, QColor(255 - 40, 255 - 80, 255 - 120).rgb() & 0xffffff);
    EXPECT_EQ(QColor(canvas.pixel(45, 35)), QColor(40, 80, 120));
    EXPECT_EQ(QColor(canvas.pixel(5, 5)), QColor(40, 80, 120));
}

TEST_F(NoiseReducerTest, Screenshot)
{
    const QImage image = noisyPicture(QSize(800, 600), 16);
    ASSERT_NE(openPanel(image.size()), nullptr);
    TIfaceContainer<CFIBitmap> bitmap = tz::test::bitmapOf(image);
    m_pFilter->setPreviewMode(true);
    m_pFilter->prepare(bitmap.getIface());
    // A fixed size makes the pictures of the panel comparable from run to run.
    m_pPanel->resize(250, 560);
    tz::test::grabWidget(m_pPanel.get(), QStringLiteral("noise_reduction_panel"));
    // The view's picture with the frame painted over it as the view's paint event hands the painter over.
    QLabel view;
    QImage shown = image.copy();
    {
        // The painter has to end before the image is turned into a pixmap, hence the block.
        QPainter painter(&shown);
        m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    }
    view.setPixmap(QPixmap::fromImage(shown));
    view.resize(shown.size());
    tz::test::grabWidget(&view, QStringLiteral("noise_reduction_frame"));
}

TEST_F(NoiseReducerTest, TheFrameIsDrawnOnTheRealView)
{
    const QImage image = noisyPicture(QSize(800, 600), 16);
    const QString strPath = m_oDir.filePath(QStringLiteral("view.png"));
    // Unlike the panel tests this one needs a real file, because the view shows the picture
    // itself.
    ASSERT_TRUE(tz::test::writePicture(image, strPath, FIF_PNG));
    catalog().addImage(7, QStringLiteral("view.png"), strPath, c_nFolder);
    catalog().setSortValue(7, QLM::MF_WIDTH, 800);
    catalog().setSortValue(7, QLM::MF_HEIGHT, 600);
    ImageItemContainer img = provider().imageItem(7);
    img->image(QSize(0, 0), false);
    m_pFilter->setImages({img});
    tz::test::CViewHostFrame host;
    ASSERT_TRUE(host.showPicture(img, QSize(700, 550)));
    // Connected before setupGUI, so the zoom and repaint commands sent there reach the view.
    host.connectFilter(m_pFilter.getIface());
    EXPECT_TRUE(m_pFilter->setupGUI());
    // Lets the queued repaint run before the view is grabbed.
    QCoreApplication::processEvents();
    const QImage shown = host.view()->grab().toImage();
    // The frame inverts the picture under its edge: the left edge's pixel differs from a plain paint.
    host.disconnectFilter(m_pFilter.getIface());
    host.view()->viewport()->repaint();
    const QImage plain = host.view()->grab().toImage();
    // A point on the frame's left edge, 20 below the corner. It is mapped from the scene because
    // the view may scale and shift the picture.
    const QPoint edge = host.view()->mapFromScene(m_pFilter->previewFrame().topLeft() + QPointF(0, 20));
    EXPECT_NE(shown.pixel(edge), plain.pixel(edge));
    // Connected again so that the saved picture shows the frame, then cut off before the host is
    // destroyed.
    host.connectFilter(m_pFilter.getIface());
    host.view()->viewport()->repaint();
    tz::test::grabWidget(host.view(), QStringLiteral("noise_reduction_view"));
    host.disconnectFilter(m_pFilter.getIface());
}
