// The label widgets: the elided label's fading snapshot, the multi-row label, the faded frame and the
// event filter that swallows chosen types.

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPixmapCache>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "CStyle.h"
#include "Gui/CGUIControls.h"
#include "Gui/CLabel.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

namespace
{
// A label that claims a size hint and counts the paints that reach it.
class CTestLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A default QSize is invalid, so a label that is given no hint reports its real one. With a
    // hint set, a test decides whether the label counts as too long without depending on font
    // metrics.
    QSize szHint;
    int nPaints = 0;
    QSize sizeHint() const override { return szHint.isValid() ? szHint : QLabel::sizeHint(); }

protected:
    void paintEvent(QPaintEvent* pEvent) override
    {
        ++nPaints;
        QLabel::paintEvent(pEvent);
    }
};

// Draws the children only, onto a transparent image, so the window background adds nothing and the
// alpha read back is just what they painted.
QImage renderAlpha(QWidget* pw)
{
    QImage image(pw->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    pw->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A filled label text: every pixel of its middle rows is opaque ink.
struct SElide
{
    CElideWidget widget;
    CTestLabel* pLabel;

    // nWidth is the real width and nHint the claimed one. SElide(200, 250) is therefore too long
    // and SElide(200, 180) fits, although the same 40 blocks are wider than both.
    SElide(int nWidth, int nHint, int nHeight = 40)
    {
        pLabel = new CTestLabel(&widget);
        QFont font = pLabel->font();
        font.setPixelSize(nHeight);
        pLabel->setFont(font);
        pLabel->setText(QString(40, QChar(0x2588)));
        pLabel->szHint = QSize(nHint, nHeight);
        pLabel->setGeometry(0, 0, nWidth, nHeight);
        pLabel->setStyleSheet("color: black");
        widget.resize(nWidth, nHeight);
    }
};
} // namespace

class CLabelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tz::test::prepareSettingsServices());
        // The cache is shared by the whole process; a snapshot left by an earlier test would spare
        // a paint and upset the counts.
        QPixmapCache::clear();
    }
};

// With a width of 200 the fade starts at 180. So 179 is still opaque, 190 is halfway at about 128,
// and at 199 roughly a twentieth is left, 255 / 20 = 13, which is below the limit of 20.
TEST_F(CLabelsTest, ATooLongLabelFadesOverItsLast20Pixels)
{
    SElide e(200, 250);
    const QImage image = renderAlpha(&e.widget);
    const int y = 20;
    EXPECT_EQ(qAlpha(image.pixel(150, y)), 255);
    EXPECT_EQ(qAlpha(image.pixel(179, y)), 255);
    EXPECT_NEAR(qAlpha(image.pixel(190, y)), 128, 16);
    EXPECT_LT(qAlpha(image.pixel(199, y)), 20);
    // from now on the label's own paints are swallowed
    const int nPaints = e.pLabel->nPaints;
    // The widget paints the snapshot in the label's place. A paint by the label as well would put
    // the unfaded text on top of it.
    e.pLabel->repaint();
    EXPECT_EQ(e.pLabel->nPaints, nPaints);

    // wide enough: no fade
    SElide wide(200, 180);
    EXPECT_EQ(qAlpha(renderAlpha(&wide.widget).pixel(199, y)), 255);
}

TEST_F(CLabelsTest, AnElideHeightFadesOnlyTheBottomStrip)
{
    SElide e(200, 250);
    // The label is 40 high, so the strip is its lower 20 rows, 20 to 39, and row 30 lies in it.
    e.widget.setProperty("elideHeight", 20);
    QImage plain(e.pLabel->size(), QImage::Format_ARGB32);
    plain.fill(Qt::transparent);
    // Taken before the widget is first rendered, because after that the label's own paints are
    // swallowed and there would be nothing to compare with.
    e.pLabel->render(&plain, QPoint(), QRegion(), QWidget::RenderFlags());
    const QImage image = renderAlpha(&e.widget);
    // the strip: from 150 to 170, transparent beyond
    const int yStrip = 30;
    EXPECT_EQ(qAlpha(image.pixel(140, yStrip)), qAlpha(plain.pixel(140, yStrip)));
    // 160 is the middle of the fade from 150 to 170, hence half of the plain alpha.
    EXPECT_NEAR(qAlpha(image.pixel(160, yStrip)), qAlpha(plain.pixel(160, yStrip)) / 2, 20);
    EXPECT_EQ(qAlpha(image.pixel(175, yStrip)), 0);
    EXPECT_EQ(qAlpha(image.pixel(195, yStrip)), 0);
    // above it every alpha a becomes a * a / 255
    for (int y = 0; y < 20; ++y)
        for (int x : {50, 175, 195})
        {
            // Opaque ink stays opaque, 255 * 255 / 255 = 255, while a soft edge gets thinner: 128
            // becomes 64. The columns 175 and 195 show that the fade does not reach these rows.
            const int a = qAlpha(plain.pixel(x, y));
            EXPECT_NEAR(qAlpha(image.pixel(x, y)), a * a / 255, 1) << x << "," << y;
        }
}

// The claimed hint of 250 still exceeds the width of 200, so by width alone this label would be
// faded. Word wrap with a short text has to prevent that, down to the last pixel.
TEST_F(CLabelsTest, AWrappedLabelOfFewPagesIsNotFaded)
{
    SElide e(200, 250);
    e.pLabel->setWordWrap(true);
    e.pLabel->setText("Короткое описание");
    QImage plain(e.pLabel->size(), QImage::Format_ARGB32);
    plain.fill(Qt::transparent);
    e.pLabel->render(&plain, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(renderAlpha(&e.widget), plain);
}

TEST_F(CLabelsTest, SnapshotsAreKeptPerText)
{
    SElide e(200, 250);
    renderAlpha(&e.widget);
    // Only a lower bound is checked for the first rendering; what matters is the difference
    // afterwards. A new text costs exactly one more paint, and going back to the first costs none.
    const int nFirst = e.pLabel->nPaints;
    EXPECT_GE(nFirst, 1);
    const QString strFirst = e.pLabel->text();
    e.pLabel->setText("другой текст");
    renderAlpha(&e.widget);
    EXPECT_EQ(e.pLabel->nPaints, nFirst + 1);
    e.pLabel->setText(strFirst);
    renderAlpha(&e.widget);
    EXPECT_EQ(e.pLabel->nPaints, nFirst + 1); // found in the cache
}

// The widget works with a single label. With two it cannot choose, so label() gives null.
TEST_F(CLabelsTest, TwoLabelsPaintNothingAndAssertEveryTime)
{
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    CElideWidget widget;
    widget.resize(100, 30);
    new QLabel("one", &widget);
    new QLabel("two", &widget);
    QImage image(100, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Rendered without DrawChildren, so the labels do not paint themselves and only the widget's
    // own painting runs.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // Two renderings must give at least four messages, which rules out an assertion that is
    // reported only the first time.
    EXPECT_GE(capture.lines().filter("ASSERT(0)").size(), 4);
    EXPECT_EQ(widget.label(), nullptr);
}

TEST_F(CLabelsTest, AMultiRowLabelWithoutExtraTextIsAPlainLabel)
{
    CMultiRowElidedLabel multi("Описание: ");
    QLabel plain("Описание: ");
    for (QLabel* p : {static_cast<QLabel*>(&multi), &plain})
        p->resize(200, 60);
    EXPECT_EQ(multi.grab().toImage(), plain.grab().toImage());
    // Only the property changes, not the label's text, so the different picture comes from the
    // extra text alone.
    multi.setProperty("__alter_txt", "снимок у моря на закате, с лодками и чайками над водой и над берегом");
    EXPECT_NE(multi.grab().toImage(), plain.grab().toImage());
}

TEST_F(CLabelsTest, AFadedLabelSnapshotsAtItsFirstShowAndPaintsIt60PercentOpaque)
{
    QWidget window;
    window.resize(100, 100);
    auto* pFaded = new CFadedLabel(&window);
    pFaded->setGeometry(10, 10, 40, 40);
    auto* pIcon = new QWidget(pFaded);
    pIcon->setGeometry(0, 0, 40, 40);
    pIcon->setAutoFillBackground(true);
    QPalette palette = pIcon->palette();
    palette.setColor(QPalette::Window, Qt::black);
    pIcon->setPalette(palette);
    // An explicitly hidden child is not shown along with its parent. Without this, window.show()
    // would already be the first show, and the snapshot would not be null in the next check.
    pFaded->hide();
    window.show();
    EXPECT_TRUE(pFaded->snapshot().isNull());
    pFaded->show();
    ASSERT_FALSE(pFaded->snapshot().isNull());
    EXPECT_EQ(pFaded->opacity(), 0.6);
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The snapshot was taken while the icon was visible, so hiding it now does not change the
    // picture.
    pIcon->hide(); // only the frame's own painting: its snapshot
    pFaded->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // The icon is opaque black, so its alpha is 255 * 0.6 = 153.
    EXPECT_NEAR(qAlpha(image.pixel(20, 20)), 153, 2);
}

// Calls the filter directly with bare events, so the return value is seen without a window system:
// true means swallowed, false means passed on to the target.
TEST_F(CLabelsTest, TheEventFilterSwallowsExactlyItsTypesWhileEnabled)
{
    QWidget target;
    auto* pFilter = new GUITOOLS::CEventFilter(&target);
    pFilter->addType(QEvent::Paint);
    pFilter->addType(QEvent::MouseButtonPress);
    QEvent paint(QEvent::Paint), press(QEvent::MouseButtonPress), show(QEvent::Show);
    EXPECT_TRUE(pFilter->eventFilter(&target, &paint));
    EXPECT_TRUE(pFilter->eventFilter(&target, &press));
    EXPECT_FALSE(pFilter->eventFilter(&target, &show));
    pFilter->setEnabled(false);
    EXPECT_FALSE(pFilter->eventFilter(&target, &paint));
}

TEST_F(CLabelsTest, AShadowWidgetGlowsBehindItsLabels)
{
    CShadowWidget widget;
    widget.resize(200, 60);
    widget.setProperty("glowSize", 3);
    widget.setProperty("glowColor", QColor(0, 0, 0, 128));
    auto* pLabel = new QLabel("Теги", &widget);
    pLabel->setGeometry(20, 20, 80, 20);
    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // The list is read after the rendering and holds one entry, for the single label.
    ASSERT_EQ(widget.childs().size(), 1);
    EXPECT_EQ(widget.childs()[0].nType, 1);
    // Counts every pixel that has any alpha. The limit is low because the exact number depends on
    // the font.
    int nGlow = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            nGlow += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(nGlow, 20);
    // Left at its defaults, so it describes no real child; the request gives a null pixmap and an
    // assertion.
    CShadowWidget::CHILD bad;
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    EXPECT_TRUE(widget._getCachedShadow(bad).isNull());
    EXPECT_TRUE(capture.contains("ASSERT(0)"));
}

// Builds a window with the styled menu bar and the pixmap helpers, for a picture to be judged by
// eye. Only the few sizes that do not depend on the font are checked.
TEST_F(CLabelsTest, LookedAt)
{
    CSettings::getInstance().setValue(CSettings::SETTING_CLEARTYPE, QString(), true);
    // Declared before the window so that it outlives it: setStyle() does not take ownership.
    CVistaStyle style;
    QWidget window;
    window.setStyle(&style);
    auto* pLayout = new QVBoxLayout(&window);
    pLayout->setContentsMargins(0, 0, 0, 6);
    auto* pBar = new QMenuBar;
    // A style set on a widget is not passed on to its children, so the bar needs its own call.
    pBar->setStyle(&style);
    pBar->addAction("!Добавить фотографии");
    pBar->addMenu("Файл");
    pBar->addMenu("Вид");
    pLayout->setMenuBar(pBar);

    QFont font(tz::test::loadTestFont());
    font.setPixelSize(14);
    auto* pDark = new QLabel;
    pDark->setAutoFillBackground(true);
    QPalette dark = pDark->palette();
    dark.setColor(QPalette::Window, QColor(60, 60, 70));
    pDark->setPalette(dark);
    pDark->setPixmap(
        g_getTextPixmap(0, "Подпись со свечением", font, Qt::ElideRight, Qt::black, Qt::white, 3, Qt::AlignCenter));
    pLayout->addWidget(pDark);
    auto* pCut = new QLabel;
    const QString strLong = "Очень длинная подпись, которая не помещается в отведённую ширину";
    // The text is longer than the 180 pixels allowed, so it is elided and the pixmap is exactly
    // that wide.
    pCut->setPixmap(g_getTextPixmap(180, strLong, font, Qt::ElideRight, Qt::black, Qt::transparent, 0, Qt::AlignLeft));
    pLayout->addWidget(pCut);
    auto corner = [](const QColor& c)
    {
        QPixmap p(4, 4);
        p.fill(c);
        return p;
    };
    auto* pFrame = new QLabel;
    // Corners and edges are 4 x 4 pieces put around the 100 x 50 inside, so the result is 100 + 2
    // * 4 = 108 wide and 50 + 2 * 4 = 58 high.
    pFrame->setPixmap(makeFrame(QSize(100, 50), QPixmap(), corner(Qt::darkBlue), corner(Qt::red), corner(Qt::red),
                                corner(Qt::darkBlue), corner(Qt::darkBlue), corner(Qt::darkBlue), corner(Qt::red),
                                corner(Qt::red)));
    pLayout->addWidget(pFrame);
    auto* pElide = new CElideWidget;
    pElide->setFixedSize(200, 20);
    // Gets no claimed hint, so the real width of the long text, far beyond 200, is what calls for
    // the fade.
    auto* pInner = new CTestLabel(strLong, pElide);
    pInner->setGeometry(0, 0, 200, 20);
    pLayout->addWidget(pElide);

    window.resize(320, 220);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(pBar->height(), 22);
    EXPECT_EQ(pFrame->pixmap().size(), QSize(108, 58));
    EXPECT_EQ(pCut->pixmap().width(), 180);
    tz::test::grabWidget(&window, "labels_and_style");
}
