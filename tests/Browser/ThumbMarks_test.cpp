// The favourite button and the date label of thumbnails.

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>

#include <gtest/gtest.h>

#include <cmath>

#include "Browser/CImagePushButton.h"
#include "Browser/CStaticLabel.h"
#include "Gui/CAnimatedButtons.h"
#include "Settings/CSettings.h"
#include "TextItemsFixture.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"

using tz::test::tick;

namespace
{
QPixmap picture(CSettings::IMAGE_ID id)
{
    return CSettings::getInstance().pixmap(id);
}

// The item painted into a transparent image of its bounding size plus a margin on each side.
QImage renderItem(QGraphicsItem& item, int nMargin = 0, QSize size = QSize())
{
    // The default QSize() is invalid (-1 x -1), which selects the item's own size. A size passed
    // in wins, so an item can be painted into an image its bounding rectangle doesn't determine.
    if (!size.isValid())
        size = item.boundingRect().size().toSize();
    QImage img(size + QSize(2 * nMargin, 2 * nMargin), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    // Puts the item's origin at (nMargin, nMargin), so whatever it paints outside its bounding
    // rectangle lands in the margin instead of being clipped away.
    painter.translate(nMargin, nMargin);
    QStyleOptionGraphicsItem option;
    option.exposedRect = item.boundingRect();
    // Calling paint() directly bypasses the scene: the item's position and QGraphicsItem opacity
    // play no part, and only what paint() itself does reaches the image.
    item.paint(&painter, &option, nullptr);
    return img;
}

// Compares each channel of each pixel separately, and different sizes never match. With a
// tolerance of 2, alpha 200 against 202 passes and 200 against 203 fails. Tests use 0 for plain
// copies and 1 or 2 where blending or scaling can round differently.
bool sameImages(const QImage& a, const QImage& b, int nTolerance)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
        {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (std::abs(qAlpha(pa) - qAlpha(pb)) > nTolerance || std::abs(qRed(pa) - qRed(pb)) > nTolerance ||
                std::abs(qGreen(pa) - qGreen(pb)) > nTolerance || std::abs(qBlue(pa) - qBlue(pb)) > nTolerance)
                return false;
        }
    return true;
}

// Builds the expected counterpart of renderItem(): same format, same margin and same origin, so
// the two can go straight into sameImages().
QImage pictureImage(CSettings::IMAGE_ID id, int nMargin, double dOpacity = 1.0)
{
    const QPixmap pix = picture(id);
    QImage img(pix.size() + QSize(2 * nMargin, 2 * nMargin), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    painter.setOpacity(dOpacity);
    painter.drawPixmap(nMargin, nMargin, pix);
    return img;
}

// Lets a test take the pictures away.
class CTestButton : public CImagePushButton
{
public:
    using CImagePushButton::CImagePushButton;
    void setPictureIds(const QList<int>& lst) { m_listStates = lst; }
};

struct SButton
{
    // The button is given the address of dOpacity and reads through it later, so a test changes
    // the opacity just by assigning the member. addItem() hands the button to the scene, which
    // deletes it.
    SButton() : pButton(new CTestButton(&dOpacity, nullptr, QLM::THUMB_BROWSER)) { scene.addItem(pButton); }
    void hover(bool bIn)
    {
        QGraphicsSceneHoverEvent e(bIn ? QEvent::GraphicsSceneHoverEnter : QEvent::GraphicsSceneHoverLeave);
        // sendEvent() delivers straight to the item, with no view or real pointer needed, but only
        // to an item that is already in this scene.
        scene.sendEvent(pButton, &e);
    }
    void click()
    {
        // A press alone counts as the click here; no release is sent.
        QGraphicsSceneMouseEvent e(QEvent::GraphicsSceneMousePress);
        e.setButton(Qt::LeftButton);
        scene.sendEvent(pButton, &e);
        // QGraphicsItem's default handler ignores a press on an item that is neither movable nor
        // selectable, so an accepted event shows that the button handled it itself.
        EXPECT_TRUE(e.isAccepted());
    }
    // Keep this member first. Members are initialised in declaration order and destroyed in
    // reverse, so the value is set before the button is constructed and is still there when the
    // scene deletes the button.
    double dOpacity = 1.0;
    QGraphicsScene scene;
    CTestButton* pButton;
};
} // namespace

class ThumbMarksTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without the
    // settings that supply pictures and fonts.
    void SetUp() override { ASSERT_TRUE(tz::test::prepareSettingsServices()); }
};

TEST_F(ThumbMarksTest, TheFavouriteButtonTogglesOnClickOnly)
{
    SButton b;
    // A null pixmap has size 0 x 0, and the size check below would then pass for a button with no
    // picture at all.
    ASSERT_FALSE(picture(CSettings::IMG_THUMB_FAVOR_CHECKED_1).isNull());
    EXPECT_EQ(b.pButton->boundingRect(), QRectF(QPointF(0, 0), picture(CSettings::IMG_THUMB_FAVOR_CHECKED_1).size()));
    EXPECT_FALSE(b.pButton->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_FALSE(b.pButton->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_TRUE(b.pButton->acceptHoverEvents());
    EXPECT_EQ(b.pButton->cursor().shape(), Qt::PointingHandCursor);

    QSignalSpy spy(b.pButton, &CImagePushButton::signal_SateChanged);
    // Setting the state from code is silent: no signal and no animation. Only a click gives those.
    b.pButton->setState(1);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_NONE);
    b.click();
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the new state: the button stood at 1, so the first click reports 0 and
    // the second reports 1.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_PRESS);
    tick(10);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_NONE);
    b.click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
    EXPECT_EQ(b.pButton->state(), 1);
}

TEST_F(ThumbMarksTest, AnimationsRunTenTicksAndReverseWhereTheyStand)
{
    SButton b;
    // A hover: ten ticks of 0.1.
    b.hover(true);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_HOVER);
    tick(9);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_HOVER);
    // Compared with a tolerance because tenths have no exact binary form.
    EXPECT_NEAR(b.pButton->progress(), 0.9, 1e-9);
    tick(1);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_NONE);

    // Leaving mid-fade turns it round: progress becomes 1 - progress.
    b.hover(false);
    tick(3);
    b.hover(true);
    // Three ticks out had reached 0.3, so turning round gives 1 - 0.3 = 0.7, and three more ticks
    // finish the fade.
    EXPECT_NEAR(b.pButton->progress(), 0.7, 1e-9);
    tick(3);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_NONE);

    // A click during a hover fade becomes the press, progress kept; a hover during the press changes
    // nothing.
    b.hover(false);
    tick(4);
    b.click();
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_PRESS);
    EXPECT_NEAR(b.pButton->progress(), 0.4, 1e-9);
    b.hover(true);
    b.hover(false);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_PRESS);
    EXPECT_NEAR(b.pButton->progress(), 0.4, 1e-9);
    // The press took over at 0.4, so six ticks complete it, not ten.
    tick(6);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_NONE);

    // A quick second click reverses the press.
    b.click();
    tick(3);
    b.click();
    EXPECT_NEAR(b.pButton->progress(), 0.7, 1e-9);
    // The third click on this button: the state went 0, 1, 0 and is 1 again. Reversing the
    // animation doesn't cancel the toggle.
    EXPECT_EQ(b.pButton->state(), 1);
    tick(3);
    EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_NONE);

    // Asking for no animation is a mistake that changes nothing.
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        b.pButton->runAnimation(CImagePushButton::ANIM_NONE);
        EXPECT_EQ(b.pButton->animation(), CImagePushButton::ANIM_NONE);
        // The failed assertion is only logged and execution carries on, so the message is the sole
        // trace of the wrong call.
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(0) == 0")));
    }
}

TEST_F(ThumbMarksTest, TheButtonsPicturesForEachStateAndPhase)
{
    SButton b;
    // At 1.1 times its size a picture grows by 5% of its width on each side, so 4 pixels are
    // enough for pictures up to 80 pixels wide.
    const int m = 4; // room for the overshoot
    const QSize size = b.pButton->boundingRect().size().toSize();
    // Resting: the plain pictures; hovered, the hovered ones.
    EXPECT_TRUE(sameImages(renderItem(*b.pButton, m), pictureImage(CSettings::IMG_THUMB_FAVOR_UN_CHECKED, m), 0));
    b.pButton->setState(1);
    EXPECT_TRUE(sameImages(renderItem(*b.pButton, m), pictureImage(CSettings::IMG_THUMB_FAVOR_CHECKED, m), 0));
    b.pButton->setState(0);
    b.hover(true);
    tick(10);
    EXPECT_TRUE(sameImages(renderItem(*b.pButton, m), pictureImage(CSettings::IMG_THUMB_FAVOR_HOVERED, m), 0));

    // At 0.6 of a press towards marked: the hovered picture under the marked one at 1.1 times its size
    // about its centre.
    b.click();
    tick(6);
    ASSERT_EQ(b.pButton->animation(), CImagePushButton::ANIM_PRESS);
    const double s = g_overshootCurve(b.pButton->progress());
    // The expected image below uses a literal 1.1, so the curve's value at 0.6 is pinned first.
    EXPECT_NEAR(s, 1.1, 1e-6);
    QImage expected = pictureImage(CSettings::IMG_THUMB_FAVOR_HOVERED, m);
    {
        QPainter painter(&expected);
        // Both images must be resampled the same way, or the edges would differ by more than the
        // tolerance of 2.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const double w = size.width();
        const double h = size.height();
        // Keeps the enlarged picture centred. For a width of 20 the offset is 4 + (20 - 22) / 2 =
        // 3, one pixel to the left of the unscaled picture.
        painter.translate(m + (w - w * 1.1) / 2, m + (h - h * 1.1) / 2);
        painter.scale(1.1, 1.1);
        painter.drawPixmap(0, 0, picture(CSettings::IMG_THUMB_FAVOR_CHECKED));
    }
    const QImage actual = renderItem(*b.pButton, m);
    EXPECT_TRUE(sameImages(actual, expected, 2));
    // Grown past its own square: something is drawn outside it.
    bool bOutside = false;
    // Searches the four margin columns on the left and their mirror images on the right. The
    // hovered picture stays inside the margins, so any colour here comes from the enlarged mark.
    for (int y = 0; y < actual.height() && !bOutside; ++y)
        for (int x = 0; x < m - 1 + 1 && !bOutside; ++x)
            bOutside = qAlpha(actual.pixel(x, y)) > 0 || qAlpha(actual.pixel(actual.width() - 1 - x, y)) > 0;
    EXPECT_TRUE(bOutside);
    // ... and unlike the mark at its own size.
    QImage unscaled = pictureImage(CSettings::IMG_THUMB_FAVOR_HOVERED, m);
    // The temporary painter ends with this statement, so the image is finished before it is
    // compared.
    QPainter(&unscaled).drawPixmap(m, m, picture(CSettings::IMG_THUMB_FAVOR_CHECKED));
    // The counter-check: a tolerance of 2 is still strict enough to tell the enlarged mark from
    // one at normal size.
    EXPECT_FALSE(sameImages(actual, unscaled, 2));

    // A press towards unmarked cross-fades the marked picture into the hovered one: at 0.3 the marked
    // one whole under the hovered one at 0.6.
    tick(4);
    // The previous press has run out (0.6 plus four ticks) and left the state at 1, so this click
    // unmarks and starts a new press from 0.
    b.click();
    tick(3);
    ASSERT_EQ(b.pButton->state(), 0);
    // The fade starts from IMG_THUMB_FAVOR_CHECKED_1, not from the IMG_THUMB_FAVOR_CHECKED picture
    // used at rest and in the press towards marked.
    QImage fade = pictureImage(CSettings::IMG_THUMB_FAVOR_CHECKED_1, m);
    {
        QPainter painter(&fade);
        painter.setOpacity(2 * b.pButton->progress());
        painter.drawPixmap(m, m, picture(CSettings::IMG_THUMB_FAVOR_HOVERED));
    }
    EXPECT_TRUE(sameImages(renderItem(*b.pButton, m), fade, 2));

    // The owner's opacity: nothing at 0, everything scaled by it.
    tick(10);
    b.dOpacity = 0.0;
    EXPECT_TRUE(sameImages(renderItem(*b.pButton, m), pictureImage(CSettings::IMG_THUMB_FAVOR_HOVERED, m, 0.0), 0));
    b.dOpacity = 0.5;
    EXPECT_TRUE(sameImages(renderItem(*b.pButton, m), pictureImage(CSettings::IMG_THUMB_FAVOR_HOVERED, m, 0.5), 1));
}

TEST_F(ThumbMarksTest, AButtonWithoutPicturesDrawsNothing)
{
    tz::test::CLoggingSwitch logging;
    {
        // Created before the button so that a message logged as early as its constructor is
        // caught.
        tz::test::CMessageCapture capture;
        CImagePushButton none(nullptr, nullptr, QLM::THUMB_IMPORT);
        EXPECT_TRUE(none.boundingRect().isEmpty());
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(m_listStates.size()) == 0")));
        QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        QStyleOptionGraphicsItem option;
        none.paint(&painter, &option, nullptr);
        painter.end();
        // Zero is a fully transparent pixel, the value the image was filled with.
        EXPECT_EQ(img.pixel(5, 5), 0u);
    }
    {
        tz::test::CMessageCapture capture;
        CTestButton missing(nullptr, nullptr, QLM::THUMB_BROWSER);
        missing.setPictureIds({500, 501, 502, 503}); // no such pictures
        // The size is given explicitly because there is no picture to take one from.
        const QImage img = renderItem(missing, 0, QSize(20, 20));
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(!img.isNull()) == 0")));
        QImage empty(20, 20, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        EXPECT_TRUE(sameImages(img, empty, 0));
    }
}

TEST_F(ThumbMarksTest, TheDateTakesTheLongestFormatThatFits)
{
    // The label is built with this same font setting, so widths measured here match its own.
    const QFont font = CSettings::getInstance().value(CSettings::SETTING_FONT_96, QString()).value<QFont>();
    const QFontMetrics metrics(font);
    const QDate date(2026, 12, 14);
    const QString strLong = QStringLiteral("14 декабря 2026");
    const QString strShort =
        QStringLiteral("14 ") + QLocale(QLocale::Russian).monthName(12, QLocale::ShortFormat) + QStringLiteral(" 2026");
    const QString strDigits = QStringLiteral("14.12.2026");
    // The case nLong + 3 expects the short form, which itself needs nShort + 4. That works only if
    // nShort is less than nLong.
    ASSERT_LT(metrics.horizontalAdvance(strShort), metrics.horizontalAdvance(strLong));
    // Guards against a QLocale that falls back to English month names.
    ASSERT_NE(QLocale(QLocale::Russian).monthName(12, QLocale::ShortFormat), QStringLiteral("Dec"));

    double dOpacity = 1.0;
    CStaticLabel label(nullptr, CSettings::SETTING_FONT_96, 200, &dOpacity);
    EXPECT_EQ(label.boundingRect(), QRectF(0, 0, 200, metrics.lineSpacing() + 4));
    label.setDate(date);
    struct SCase
    {
        int nWidth;
        QString strText;
    };
    const int nLong = metrics.horizontalAdvance(strLong);
    const int nShort = metrics.horizontalAdvance(strShort);
    // A text needs its own advance plus 4 pixels: at nLong + 4 the long form just fits, and one
    // pixel less drops to the next form. The digits are the last resort and stay even at a width
    // of 10, where they don't fit.
    const SCase aCases[] = {
        {200, strLong},         {nLong + 4, strLong},    {nLong + 3, strShort},
        {nShort + 4, strShort}, {nShort + 3, strDigits}, {10, strDigits},
    };
    for (const SCase& c : aCases)
    {
        // The format is chosen again for each new width, without setting the date again.
        label.setWidth(c.nWidth);
        EXPECT_EQ(label.text(), c.strText) << c.nWidth;
        EXPECT_EQ(label.boundingRect().width(), c.nWidth);
    }

    struct SDate
    {
        QDate date;
        int nFormat;
        QString strText;
    };
    // Format 0 is the long form and 2 the digits. Years are padded to four digits (33 gives 0033)
    // but days and months are not (9.1.2009). A year before Christ loses its sign, and an invalid
    // date gives an empty text.
    const SDate aDates[] = {
        {QDate(33, 12, 14), 0, QStringLiteral("14 декабря 0033")},
        {QDate(33, 12, 14), 2, QStringLiteral("14.12.0033")},
        {QDate(2009, 5, 5), 0, QStringLiteral("5 мая 2009")},
        {QDate(2009, 3, 1), 0, QStringLiteral("1 марта 2009")},
        {QDate(2009, 1, 9), 2, QStringLiteral("9.1.2009")},
        {QDate(-44, 3, 15), 2, QStringLiteral("15.3.0044")},
        {QDate(), 0, QString()},
    };
    for (const SDate& d : aDates)
        EXPECT_EQ(CStaticLabel::dateText(d.date, d.nFormat), d.strText) << d.strText.toStdString();
}

TEST_F(ThumbMarksTest, TheDateIsDrawnRightAlignedAtTheOwnersOpacity)
{
    double dOpacity = 1.0;
    CStaticLabel label(nullptr, CSettings::SETTING_FONT_96, 200, &dOpacity);
    label.setDate(QDate(2026, 12, 14));
    // Finds the leftmost and rightmost columns with dark, not fully transparent pixels. If there
    // are none, nLeft is the image width and nRight is -1, so only the check on nRight would
    // notice a blank image.
    auto inkColumns = [](const QImage& img, int& nLeft, int& nRight)
    {
        nLeft = img.width();
        nRight = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0 && qGray(img.pixel(x, y)) < 100)
                {
                    nLeft = qMin(nLeft, x);
                    nRight = qMax(nRight, x);
                }
    };
    int nLeft = 0;
    int nRight = 0;
    inkColumns(renderItem(label), nLeft, nRight);
    EXPECT_GT(nRight, 190);
    // Text aligned to the left or centred in the 200 pixels would begin further left than this.
    EXPECT_GT(nLeft, 80);
    for (const double d : {0.01, 0.0, -1.0})
    {
        dOpacity = d;
        const QImage img = renderItem(label);
        bool bAny = false;
        // Any alpha above 0 counts here, unlike in inkColumns(), so even the faintest trace of
        // text would fail the check.
        for (int y = 0; y < img.height() && !bAny; ++y)
            for (int x = 0; x < img.width() && !bAny; ++x)
                bAny = qAlpha(img.pixel(x, y)) > 0;
        EXPECT_FALSE(bAny) << d;
    }
    // Together with 0.01 above, this brackets the limit below which the label draws nothing.
    dOpacity = 0.02;
    {
        const QImage img = renderItem(label);
        bool bAny = false;
        for (int y = 0; y < img.height() && !bAny; ++y)
            for (int x = 0; x < img.width() && !bAny; ++x)
                bAny = qAlpha(img.pixel(x, y)) > 0;
        EXPECT_TRUE(bAny);
    }
    // Without an opacity value: full.
    CStaticLabel lone(nullptr, CSettings::SETTING_FONT_96, 200, nullptr);
    lone.setDate(QDate(2026, 12, 14));
    EXPECT_TRUE(sameImages(
        renderItem(lone),
        [&]
        {
            // The shared opacity still stands at 0.02 and must be full again before the label is
            // rendered for comparison.
            dOpacity = 1.0;
            return renderItem(label);
        }(),
        0));
}
