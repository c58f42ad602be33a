/*
 * Checks the pictures, cursors, transition masks and tray icons that the settings store hands out,
 * and how it keeps the display on during a slide show. The tests share the process-wide store
 * behind settings() and none of them calls init(), so whatever one test made it load is still
 * loaded in the next. Expected images are read straight from the Qt resources and compared pixel
 * by pixel, while pointers and cache keys show that nothing is loaded twice. The last test uses
 * real window activation and a fake screen saver on a private bus, whose call list is the
 * evidence.
 */
#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "Settings/CSettings.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

namespace SLIDESHOW
{
// Plays the slide-show window: it keeps the display on while it is the active window.
class CFrame : public QWidget
{
    Q_OBJECT

public:
    // The window filters its own events, so it sees its activation before its normal event
    // handling does.
    CFrame() { installEventFilter(this); }

protected:
    // Passes the event on through the base class, so the window still handles its activation
    // itself. Only events of this window count, as a filter can be installed on other objects too.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pWatched == this && pEvent->type() == QEvent::WindowActivate)
            TSingleton<CSettings>::getInstance().setKeepDisplayOn(true);
        else if (pWatched == this && pEvent->type() == QEvent::WindowDeactivate)
            TSingleton<CSettings>::getInstance().setKeepDisplayOn(false);
        return QWidget::eventFilter(pWatched, pEvent);
    }
};
} // namespace SLIDESHOW

namespace
{
// The one store of the process, used without init(): pictures, cursors and masks have to work
// before the saved settings are read.
CSettings& settings()
{
    return TSingleton<CSettings>::getInstance();
}

// QImage calls images of different formats unequal even when they look the same, so both are
// brought to one format first. A null first image is never a match; otherwise two missing pictures
// would pass as the same one.
bool sameImage(const QImage& a, const QImage& b)
{
    return !a.isNull() && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// Average brightness, from 0 for black to 255 for white. Rows are read through constScanLine
// because QImage may pad them. The division needs at least one pixel, so a caller checks for a
// null image first.
double meanGrey(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double dSum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            dSum += grey.constScanLine(y)[x];
    return dSum / (grey.width() * grey.height());
}
} // namespace

TEST(SettingsPictures, EveryStockPictureLoadsOnceAndSharedNumbersShareIt)
{
    for (int i = 0; i < CSettings::IMG_COUNT; ++i)
    {
        // cacheKey() stays the same for copies of one pixmap but differs for a second load of the
        // same file, so comparing keys below detects a reload that comparing pixels would miss.
        const QPixmap pix = settings().pixmap(CSettings::IMAGE_ID(i));
        EXPECT_FALSE(pix.isNull()) << i;
        // a later request hands out the same shared picture, no second load
        EXPECT_EQ(settings().pixmap(CSettings::IMAGE_ID(i)).cacheKey(), pix.cacheKey()) << i;
    }
    // Each pair is two numbers for one picture; 4 to 7 repeat as 8 to 11. Pixels are compared, so
    // the test does not depend on the pair sharing one pixmap object.
    for (const auto& pair : {std::pair(0, 1), std::pair(4, 8), std::pair(5, 9), std::pair(6, 10), std::pair(7, 11)})
        EXPECT_TRUE(sameImage(settings().pixmap(CSettings::IMAGE_ID(pair.first)).toImage(),
                              settings().pixmap(CSettings::IMAGE_ID(pair.second)).toImage()))
            << pair.first;
    EXPECT_FALSE(sameImage(settings().pixmap(CSettings::IMG_THUMB_FAVOR_CHECKED).toImage(),
                           settings().pixmap(CSettings::IMG_THUMB_FAVOR_UN_CHECKED).toImage()));
    EXPECT_TRUE(sameImage(settings().pixmap(CSettings::IMG_CTX_MENU_ALBUM_ADD).toImage(),
                          QImage(":/contextmenu/context_album_add.png")));
    // Every number below IMG_COUNT had to give a picture in the loop above, so 100 lies past the
    // end. Numbers outside the range on either side give a null picture.
    EXPECT_TRUE(settings().pixmap(CSettings::IMAGE_ID(100)).isNull());
    EXPECT_TRUE(settings().pixmap(CSettings::IMAGE_ID(-1)).isNull());
}

TEST(SettingsPictures, PicturesHaveTheSizesTheirPaintersLayOutFrom)
{
    struct SCase
    {
        int nId;
        int nWidth;
        int nHeight;
    };
    // edges and corners of the frames set the margins of the views that draw them
    const SCase cases[] = {
        {12, 15, 15}, {13, 17, 17},                                           // tag edit and add
        {25, 16, 8},  {26, 16, 10}, {27, 8, 16},  {28, 9, 16},  {29, 16, 16}, // viewer shadow
        {33, 12, 10}, {35, 10, 12}, {37, 12, 12},                             // navigator shadow
        {41, 9, 6},   {42, 9, 7},   {43, 6, 9},   {44, 6, 9},   {45, 9, 9},   // film strip glow
        {49, 9, 5},   {51, 5, 9},   {53, 9, 9},                               // film strip shadow
        {65, 7, 41},  {66, 7, 41},  {91, 9, 9},   {92, 13, 13}, {94, 4, 7},   {97, 4, 7},
    };
    // Each row is number, width, height in pixels: {25, 16, 8} is picture 25, 16 wide and 8 high.
    // The number is printed because a failure inside the loop would not tell which row it came
    // from.
    for (const SCase& c : cases)
        EXPECT_EQ(settings().pixmap(CSettings::IMAGE_ID(c.nId)).size(), QSize(c.nWidth, c.nHeight)) << c.nId;
}

TEST(SettingsPictures, APresentPictureLogsNothing)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // The same picture logs a failed assertion when it is null, so this guards against a report
    // for a picture that is there.
    EXPECT_FALSE(settings().pixmap(CSettings::IMG_VIEWER_FILM_STRIP_SHADOW_TOP).isNull());
    EXPECT_FALSE(capture.contains("!pix.isNull()"));
}

TEST(SettingsPictures, CursorsByNumber)
{
    const std::pair<CSettings::SETTING_ID, Qt::CursorShape> cases[] = {
        {CSettings::SETTING_CURSOR_114, Qt::ArrowCursor},     {CSettings::SETTING_CURSOR_115, Qt::SizeBDiagCursor},
        {CSettings::SETTING_CURSOR_116, Qt::SizeFDiagCursor}, {CSettings::SETTING_CURSOR_117, Qt::SizeHorCursor},
        {CSettings::SETTING_CURSOR_118, Qt::SizeVerCursor},   {CSettings::SETTING_CURSOR_119, Qt::SizeAllCursor},
        {CSettings::SETTING_CURSOR_120, Qt::ForbiddenCursor}, {CSettings::SETTING_CURSOR_121, Qt::CrossCursor},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings().cursor(c.first).shape(), c.second) << c.first;

    // Number 122 is the one cursor here made from a picture, hence BitmapCursor instead of a
    // standard shape.
    const QCursor picker = settings().cursor(CSettings::SETTING_CURSOR_122);
    EXPECT_EQ(picker.shape(), Qt::BitmapCursor);
    EXPECT_EQ(picker.hotSpot(), QPoint(0, 25));
    EXPECT_TRUE(sameImage(picker.pixmap().toImage(), QImage(":/general/colorpicker_large.png")));
    // the hot spot is the pipette's tip, inside the picture
    EXPECT_GT(picker.pixmap().toImage().pixelColor(0, 25).alpha(), 0);

    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    // A number that belongs to no cursor gives the default cursor's shape and logs a failed
    // assertion.
    EXPECT_EQ(settings().cursor(CSettings::SETTING_STYLE_113).shape(), QCursor().shape());
    EXPECT_TRUE(capture.contains("ASSERT(0) == 0"));
}

TEST(SettingsPictures, TransitionMasksByKindAndIndex)
{
    // Kinds count from 0 but the files from 1, and the index is padded to five digits: kind 0,
    // index 5 is t01/transition1_00005.jpg, and kind 2, index 43 is t03/transition3_00043.jpg.
    QImage* pMask = settings().transitionMask(0, 5);
    ASSERT_NE(pMask, nullptr);
    EXPECT_TRUE(sameImage(*pMask, QImage(":/slideshow/transitions/t01/transition1_00005.jpg")));
    EXPECT_EQ(pMask->size(), QSize(320, 240));
    EXPECT_TRUE(pMask->isGrayscale());
    // The same pointer again: the mask is kept after its first load, not decoded for each request.
    EXPECT_EQ(settings().transitionMask(0, 5), pMask);
    EXPECT_TRUE(
        sameImage(*settings().transitionMask(2, 43), QImage(":/slideshow/transitions/t03/transition3_00043.jpg")));
    EXPECT_EQ(settings().transitionMask(1, 7), settings().transitionMask(1, 7));

    // Outside the range the result is a pointer to a null image, not a null pointer, so callers
    // must test isNull(). The pairs below cover a kind and an index too low and too high, and all
    // share that one image. Kind 2 ends at 43, loaded above, so 44 is the first one refused.
    QImage* pNull = settings().transitionMask(0, 40);
    ASSERT_NE(pNull, nullptr);
    EXPECT_TRUE(pNull->isNull());
    for (const auto& bad : {std::pair(3, 0), std::pair(-1, 0), std::pair(1, 40), std::pair(2, 44), std::pair(1, -1)})
        EXPECT_EQ(settings().transitionMask(bad.first, bad.second), pNull) << bad.first << "," << bad.second;
}

TEST(SettingsPictures, EveryMaskSequenceRevealsMoreWithEachFrame)
{
    for (int nKind = 0; nKind < CSettings::TRANSITION_KINDS; ++nKind)
    {
        // Starts below any possible mean, so that a fully black first frame with mean 0 still
        // passes. It is reset for each kind, because a new sequence starts dark again.
        double dPrevious = -1;
        for (int i = 0; i < CSettings::transitionFrames(nKind); ++i)
        {
            const QImage* pMask = settings().transitionMask(nKind, i);
            ASSERT_FALSE(pMask->isNull()) << nKind << "," << i;
            EXPECT_EQ(pMask->size(), QSize(320, 240));
            const double dMean = meanGrey(*pMask);
            // Strictly greater: two equal neighbours would be a frame in which the transition
            // stands still.
            EXPECT_GT(dMean, dPrevious) << nKind << "," << i;
            dPrevious = dMean;
        }
    }
}

TEST(SettingsPictures, TrayIconsByStateAndFrame)
{
    EXPECT_TRUE(sameImage(settings().trayIcon(1, 3).pixmap(16, 16).toImage(), QImage(":/monitor/tray_1_3.png")));
    EXPECT_FALSE(settings().trayIcon(0, 1).isNull());
    for (int nState = 1; nState <= 2; ++nState)
        for (int nFrame = 1; nFrame <= 6; ++nFrame)
            EXPECT_FALSE(QImage(QString(":/monitor/tray_%1_%2.png").arg(nState).arg(nFrame)).isNull());
    // There is no state 3. The pixmap is checked and not the icon, since a QIcon made from a file
    // that does not exist need not be null.
    EXPECT_TRUE(settings().trayIcon(3, 1).pixmap(16, 16).isNull());
}

// Qt keeps its session bus connection after the first use, so the private bus address must be in
// the environment before anything in this process asks for that bus.
TEST(SettingsPictures, TheSlideShowKeepsTheDisplayOnWhileItIsActive)
{
    tz::test::CPrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // the store talks to the session bus, which is looked up on first use
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    tz::test::CFakeScreenSaver service(bus.address());
    ASSERT_TRUE(service.isServing());

    EXPECT_FALSE(settings().isSlideShowActive());
    auto pShow = std::make_unique<SLIDESHOW::CFrame>();
    pShow->show();
    pShow->activateWindow();
    // Activation comes back from the window system later, so the test waits for it before asking
    // the store.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pShow.get()));
    EXPECT_TRUE(settings().isSlideShowActive());
    EXPECT_TRUE(settings().isKeepDisplayOn());

    // A second window takes the activation away, so the show gets its deactivation while it is
    // still open.
    auto pOther = std::make_unique<QWidget>();
    pOther->show();
    pOther->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pOther.get()));
    EXPECT_FALSE(settings().isSlideShowActive());
    EXPECT_FALSE(settings().isKeepDisplayOn());
    const QStringList lstCalls = service.calls();
    // One request and one release, no repeats. The fake service answers the request with the
    // number 1, and the release must hand back that same number.
    ASSERT_EQ(lstCalls.size(), 2) << lstCalls.join(" | ").toStdString();
    EXPECT_TRUE(lstCalls[0].startsWith("Inhibit tarimzel ")) << lstCalls[0].toStdString();
    EXPECT_TRUE(lstCalls[0].endsWith(" -> 1"));
    EXPECT_EQ(lstCalls[1], "UnInhibit 1");
    // The calls were copied before this, so an activation change caused by closing the windows
    // cannot alter what was checked.
    pOther.reset();
    pShow.reset();
}

#include "SettingsPictures_test.moc"
