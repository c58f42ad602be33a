// The watermark filter on a 3 x 3 grid: choosing the file, the size question, the centred start, the grid,
// the watermark and the lit cell on the view, the mouse, the apply, files that fail, and a look at it.

#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QSlider>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "Creative/CWatermarkFilter.h"
#include "Creative/CreativeFilter.h"
#include "Creative/WatermarkShared.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

const QLM::CMD_IDS c_eWatermark = QLM::CMD_IDS(1019);

// What the file chooser was last asked, with a running count, so that tests can check both the
// dialog's arguments and whether it was called at all.
struct SAsked
{
    QWidget* pParent = nullptr;
    QString strCaption;
    QString strFolder;
    QString strFilter;
    int nCount = 0;
};

// A logo with transparency: an opaque red disc on a clear ground with a half-clear blue bar.
QImage logo(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    // The image's memory starts undefined, so the clear ground has to be written before anything
    // is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(220, 30, 30));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2));
    // The bar is 8 rows high about the middle and lies over the disc. At 60 x 40 it takes rows 16
    // to 23, at 100 x 70 rows 31 to 38; tests that want plain red take a pixel above it.
    painter.fillRect(QRect(0, size.height() / 2 - 4, size.width(), 8), QColor(20, 40, 230, 128));
    return image;
}

// Fixture that answers the message box and the file dialog by itself and notes how each was set
// up. The tests can thus check the question's wording and buttons without a window to click in.
class WatermarkTest : public tz::test::CPanelTest<CWatermarkFilter>
{
protected:
    QLM::CMD_IDS command() const override { return c_eWatermark; }

    void SetUp() override
    {
        tz::test::CPanelTest<CWatermarkFilter>::SetUp();
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                // The address serves to count the boxes. The box need not outlive this call, so
                // what the tests compare is copied into members here and the stored pointer is not
                // to be followed.
                m_lstBoxes << &box;
                m_strBoxTitle = box.windowTitle();
                m_strBoxText = box.text();
                m_eBoxButtons = box.standardButtons();
                // A box without a default button returns null here, which is recorded as NoButton.
                m_eBoxDefault = box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton;
                m_eBoxIcon = box.icon();
                m_pBoxParent = box.parentWidget();
                return int(m_eAnswer);
            });
        g_setFileChooser(
            [this](QWidget* pParent, const QString& strCaption, const QString& strFolder, const QString& strFilter)
            {
                // The new record is built before it is assigned, so the old count can still be
                // read and goes on by one while the other fields are replaced.
                m_oAsked = SAsked{pParent, strCaption, strFolder, strFilter, m_oAsked.nCount + 1};
                return m_strChosen;
            });
    }
    void TearDown() override
    {
        // The hooks hold this fixture's this pointer, so they are emptied before it is destroyed.
        CCmdManager::setMessageBoxRunner({});
        g_setFileChooser({});
        tz::test::CPanelTest<CWatermarkFilter>::TearDown();
    }

    // The panel over a picture of that size, its size taken by a first prepare; the processor's answers to
    // the filter's control requests made by a lambda.
    void open(const QSize& size)
    {
        ASSERT_NE(openPanel({sized(1, size)},
                            [&]
                            {
                                // The filter names the control it wants set up; the lambda looks
                                // it up in the panel and passes it to setGUISettings.
                                QObject::connect(m_pFilter.getIface(), &CWatermarkFilter::signal_WantSetupControll,
                                                 m_pPanel.get(), [&](const QString& strName)
                                                 { m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName)); });
                            }),
                  nullptr);
        QImage picture(size, QImage::Format_ARGB32);
        // One mid grey, so that the ground adds no structure of its own and unchanged pixels are
        // easy to tell.
        picture.fill(qRgb(128, 128, 128));
        m_pPicture = bitmapOf(picture);
        // Gives the filter the picture's size before any file is chosen; the half-size question
        // and the centred start both depend on it.
        m_pFilter->prepare(m_pPicture.getIface());
    }

    QString writeLogo(const QString& strName, const QSize& size)
    {
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(logo(size).save(strPath));
        return strPath;
    }

    void choose(const QString& strPath)
    {
        // The answer has to be in place before the button is reported, since changeParam calls the
        // chooser at once. An empty path stands for a cancelled dialog.
        m_strChosen = strPath;
        m_pFilter->changeParam(QStringLiteral("pb_Browse"), true);
    }

    QLineEdit* fileEdit() const { return control<QLineEdit>("le_File"); }

    QList<QMessageBox*> m_lstBoxes;
    QString m_strBoxTitle, m_strBoxText;
    QMessageBox::StandardButtons m_eBoxButtons;
    QMessageBox::StandardButton m_eBoxDefault = QMessageBox::NoButton;
    QMessageBox::Icon m_eBoxIcon = QMessageBox::NoIcon;
    QWidget* m_pBoxParent = nullptr;
    QMessageBox::StandardButton m_eAnswer = QMessageBox::Yes;
    SAsked m_oAsked;
    QString m_strChosen;
    TIfaceContainer<CFIBitmap> m_pPicture;
};
} // namespace

TEST_F(WatermarkTest, BrowsingChoosesTheFileAndShowsIt)
{
    open(QSize(900, 600));
    EXPECT_TRUE(m_bSetup);
    EXPECT_EQ(control<QSlider>("sl_Transparent")->value(), 50);
    ASSERT_FALSE(m_lstCommands.isEmpty());
    EXPECT_EQ(m_lstCommands.first().first, 3);
    // Cancelled: nothing changes.
    choose(QString());
    // The count shows that the dialog did come up, so the unchanged file below results from the
    // empty answer and not from a button that did nothing.
    EXPECT_EQ(m_oAsked.nCount, 1);
    EXPECT_EQ(m_oAsked.pParent, m_pPanel.get());
    EXPECT_EQ(m_oAsked.strCaption, QStringLiteral("Open File"));
    EXPECT_TRUE(m_oAsked.strFolder.isEmpty());
    EXPECT_EQ(m_oAsked.strFilter, QStringLiteral("Images (*.png *.bmp *.jpg)"));
    EXPECT_TRUE(m_pFilter->file().isEmpty());
    EXPECT_TRUE(fileEdit()->text().isEmpty());
    const QString strLogo = writeLogo(QStringLiteral("logo.png"), QSize(120, 80));
    // 120 x 80 is far below half of 900 x 600, so no question appears, and the corner lands at
    // (390, 260).
    choose(strLogo);
    EXPECT_EQ(m_pFilter->file(), strLogo);
    EXPECT_EQ(fileEdit()->text(), strLogo);
    EXPECT_TRUE(fileEdit()->isReadOnly());
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    // Centred on the picture.
    EXPECT_EQ(m_pFilter->pos(), QPoint(450 - 60, 300 - 40));
    // Without a panel the button does nothing.
    m_pFilter->setQWidget(nullptr);
    m_pFilter->changeParam(QStringLiteral("pb_Browse"), true);
    // Still two, from the cancelled and the accepted choice: without a panel the chooser is not
    // even called.
    EXPECT_EQ(m_oAsked.nCount, 2);
}

TEST_F(WatermarkTest, ALargeWatermarkAsksFirst)
{
    // The odd size tells integer halves from exact ones: 801 / 2 is 400 and 601 / 2 is 300, so a
    // width of 401 already asks although it is just half a pixel above the true half.
    open(QSize(801, 601));
    // Integer halves 400 x 300: exactly that passes.
    choose(writeLogo(QStringLiteral("half.png"), QSize(400, 300)));
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_FALSE(m_pFilter->watermark().isNull());
    // Each size is one pixel too large on one side only, which shows that either side alone brings
    // up the question.
    for (const QSize& size : {QSize(401, 300), QSize(400, 301)})
    {
        SCOPED_TRACE(size.width());
        // Emptied in each round, so that the expected count of one belongs to this file alone.
        m_lstBoxes.clear();
        m_eAnswer = QMessageBox::No;
        choose(writeLogo(QStringLiteral("big%1.png").arg(size.width()), size));
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_strBoxTitle, QStringLiteral("Внимание"));
        EXPECT_EQ(m_strBoxText, QStringLiteral("Водяной знак по размеру больше 50% от изображения, Вы уверены, что "
                                               "хотите продолжить?"));
        EXPECT_EQ(m_eBoxButtons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(m_eBoxDefault, QMessageBox::No);
        EXPECT_EQ(m_eBoxIcon, QMessageBox::Warning);
        EXPECT_EQ(m_pBoxParent, m_pPanel.get());
        // In the first round half.png was still loaded, so No also drops the watermark accepted
        // before and does not go back to it.
        EXPECT_TRUE(m_pFilter->watermark().isNull());
    }
    // No watermark: the grid still shows and applying changes nothing.
    QImage white(801, 601, QImage::Format_ARGB32);
    white.fill(Qt::white);
    // 801 / 3 = 267 is the first vertical line, and y = 100 keeps the point off the horizontal
    // ones.
    EXPECT_NE(paintOver(white).pixel(267, 100), white.pixel(267, 100)) << "the grid line";
    TIfaceContainer<CFIBitmap> target(m_pPicture->clone(), false);
    EXPECT_EQ(m_pFilter->filter(m_pPicture.getIface(), target.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(target.getIface(), m_pPicture.getIface()));
    // Yes takes it, centred.
    m_eAnswer = QMessageBox::Yes;
    // Larger than half on both sides, at (400 - 250, 300 - 160) = (150, 140) once accepted.
    choose(writeLogo(QStringLiteral("big.png"), QSize(500, 320)));
    EXPECT_FALSE(m_pFilter->watermark().isNull());
    EXPECT_EQ(m_pFilter->pos(), QPoint(400 - 250, 300 - 160));
}

TEST_F(WatermarkTest, TheViewShowsGridWatermarkAndTheLitCell)
{
    open(QSize(900, 600));
    // Centred at (420, 280), which keeps it clear of the points sampled below for the lines and
    // for the lit cell.
    choose(writeLogo(QStringLiteral("logo.png"), QSize(60, 40)));
    QImage ground(900, 600, QImage::Format_ARGB32);
    ground.fill(qRgb(128, 128, 128));
    QWidget viewport;
    // Hover over cell 4 (300..600 x 200..400).
    mouse(QLM::RE_MOUSE_MOVE, QPointF(350, 250), &viewport);
    // x = 350 is in column 1 and y = 250 in row 1, which makes cell 1 * 3 + 1 = 4.
    EXPECT_EQ(m_pFilter->hoverCell(), QRect(300, 200, 300, 200));
    const QImage shown = paintOver(ground);
    // Grid lines at 300 and 600, 200 and 400: 2 px wide, black at alpha 80 over grey.
    const int nLine = qRound(128 * (1 - 80 / 255.0));
    // The points lie on the lines but outside the hovered cell, so its light does not change the
    // expected grey of 88.
    for (const QPoint& p : {QPoint(300, 50), QPoint(600, 50), QPoint(100, 200), QPoint(100, 400)})
        EXPECT_NEAR(qRed(shown.pixel(p)), nLine, 2) << p.x() << "," << p.y();
    EXPECT_EQ(shown.pixel(150, 100), ground.pixel(150, 100)) << "off the lines";
    // The lit cell: white at alpha 100 over grey.
    const int nLit = qRound(128 + (255 - 128) * 100 / 255.0);
    // (320, 220) is inside cell 4, off the lines and outside the watermark, so it shows the light
    // alone: 128 + 127 * 100 / 255, about 178.
    EXPECT_NEAR(qRed(shown.pixel(320, 220)), nLit, 2);
    // The watermark at opacity 0.5, centred: the disc's middle is red mixed half with what is under it.
    const QPoint middle = m_pFilter->pos() + QPoint(30, 10);
    // Row 10 is above the blue bar. With the light under the watermark the pixel is about red 199
    // and green 104, with the light over it about 206 and 148, so a lead of 40 holds either way.
    EXPECT_GT(qRed(shown.pixel(middle)), qGreen(shown.pixel(middle)) + 40);
    // A button down: no lit cell.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(320, 220), &viewport);
    const QImage pressed = paintOver(ground);
    EXPECT_EQ(pressed.pixel(320, 220), ground.pixel(320, 220));
    // Ends the press so that the filter is idle again. The release is in cell 4, where the
    // watermark was centred already.
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(320, 220), &viewport);
    // The painter's state is given back.
    QImage canvas = ground;
    QPainter painter(&canvas);
    // An opacity unlike the default and unlike the filter's 0.5, so that a painter merely reset to
    // 1 would be noticed as well.
    painter.setOpacity(0.3);
    m_pFilter->slot_RemoteEvent(QLM::RE_PAINT, QVariant::fromValue(&painter));
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.3);
    EXPECT_FALSE(painter.hasClipping());
}

TEST_F(WatermarkTest, MouseDragsOrCentresInTheCellUnderTheRelease)
{
    open(QSize(900, 600));
    // Odd sides, so that the halves are rounded down to 30 and 20 and a differing rounding would
    // show as one pixel.
    const QSize wm(61, 41);
    choose(writeLogo(QStringLiteral("logo.png"), wm));
    const QPoint start = m_pFilter->pos();
    ASSERT_EQ(start, QPoint(450 - 30, 300 - 20));
    struct SCase
    {
        const char* szName;
        QPoint press;
        QPoint release;
        // (-1, -1) is no real target here; it says that the watermark has to stay where it was
        // before the round.
        QPoint expected;
    };
    // The expected place for a release in cell i; for cell 8 it is (600 + 150 - 30, 400 + 100 -
    // 20) = (720, 480).
    const auto centre = [&](int i) { return WATERMARK::centred(WATERMARK::cell(i, QSize(300, 200)), wm); };
    // The cases build on each other, as the filter is not reset between them. After the second one
    // the watermark starts at x = 720, so the later presses at (700, 500) miss it.
    const SCase cases[] = {
        {"press on the watermark drags it", start + QPoint(5, 5), start + QPoint(5 + 333, 5 + 111),
         start + QPoint(333, 111)},
        {"press elsewhere, release in cell 8", QPoint(10, 10), QPoint(850, 550), centre(8)},
        {"release on the origin pixel: cell 0", QPoint(700, 500), QPoint(0, 0), centre(0)},
        {"release beyond the picture stays", QPoint(700, 500), QPoint(950, 300), QPoint(-1, -1)},
        {"release at 599 in cell 1", QPoint(700, 500), QPoint(599, 10), centre(1)},
    };
    QWidget viewport;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szName);
        // Read in each round, because the case that stays is compared with where the former case
        // left the watermark.
        const QPoint before = m_pFilter->pos();
        mouse(QLM::RE_MOUSE_MOVE, c.press, &viewport);
        mouse(QLM::RE_MOUSE_PRESS, c.press, &viewport);
        mouse(QLM::RE_MOUSE_MOVE, c.release, &viewport);
        mouse(QLM::RE_MOUSE_RELEASE, c.release, &viewport);
        EXPECT_EQ(m_pFilter->pos(), c.expected == QPoint(-1, -1) ? before : c.expected);
        // Whatever the release did, drag, centre or nothing, the filter has to be idle or the next
        // press would start from a wrong state.
        EXPECT_EQ(m_pFilter->mouseMode(), CWatermarkFilter::MM_IDLE);
    }
    // A drag never snaps: released inside a cell it stays where it was dropped.
    const QPoint at = m_pFilter->pos();
    mouse(QLM::RE_MOUSE_MOVE, at + QPoint(2, 2), &viewport);
    mouse(QLM::RE_MOUSE_PRESS, at + QPoint(2, 2), &viewport);
    EXPECT_EQ(m_pFilter->mouseMode(), CWatermarkFilter::MM_DRAGGING);
    // From (2, 2) to (9, 7) is a move by (7, 5), too small to leave the cell, so a snap to its
    // centre would show at once.
    mouse(QLM::RE_MOUSE_MOVE, at + QPoint(9, 7), &viewport);
    mouse(QLM::RE_MOUSE_RELEASE, at + QPoint(9, 7), &viewport);
    EXPECT_EQ(m_pFilter->pos(), at + QPoint(7, 5));
    // The strip beyond the third cell of a picture not divisible by 3 is no cell: the watermark stays.
    makeFilter();
    // 902 x 602 still gives cells of 300 x 200. They cover 900 x 600, which leaves a strip of two
    // pixels at the right and at the bottom.
    open(QSize(902, 602));
    choose(writeLogo(QStringLiteral("logo2.png"), wm));
    const QPoint placed = m_pFilter->pos();
    mouse(QLM::RE_MOUSE_PRESS, QPoint(5, 5), &viewport);
    // x = 901 is inside the picture but beyond the third cell. The press at (5, 5) was off the
    // watermark, so this is no drag either.
    mouse(QLM::RE_MOUSE_RELEASE, QPoint(901, 100), &viewport);
    EXPECT_EQ(m_pFilter->pos(), placed);
    EXPECT_EQ(WATERMARK::cellAt(QPoint(901, 100), QSize(300, 200)), -1);
    EXPECT_EQ(WATERMARK::cellAt(QPoint(900, 100), QSize(300, 200)), 2) << "edges included";
}

TEST_F(WatermarkTest, ApplyDrawsAtTheSlidersOpacityAsTheViewDoes)
{
    const QImage picture = tz::test::cameraLikeImage(QSize(600, 450));
    open(picture.size());
    // Takes the place of the grey picture that open() prepared. The size is the same, so the
    // filter's places still fit.
    m_pPicture = bitmapOf(picture);
    // No watermark: nothing drawn; then the watermark.
    TIfaceContainer<CFIBitmap> untouched(m_pPicture->clone(), false);
    EXPECT_EQ(m_pFilter->filter(m_pPicture.getIface(), untouched.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(untouched.getIface(), m_pPicture.getIface()));
    choose(writeLogo(QStringLiteral("logo.png"), QSize(100, 70)));
    EXPECT_EQ(m_pFilter->filter(nullptr, untouched.getIface(), QRect()), 1);
    EXPECT_EQ(m_pFilter->filter(m_pPicture.getIface(), nullptr, QRect()), 1);
    // Here the slider is the opacity itself: 0 leaves the picture as it is and 100 gives the
    // watermark's full colour, the reverse of the nine-position filter's slider.
    for (const int nSlider : {0, 50, 100})
    {
        SCOPED_TRACE(nSlider);
        m_pFilter->changeParam(QStringLiteral("sl_Transparent"), nSlider);
        // A new copy for each value, since the drawing would otherwise pile up from round to
        // round.
        TIfaceContainer<CFIBitmap> target(m_pPicture->clone(), false);
        ASSERT_EQ(m_pFilter->filter(m_pPicture.getIface(), target.getIface(), QRect()), QLM::REZ_OK);
        const QImage applied = target->toQImage(false);
        // The view at zoom 1 without the grid's cells in the way: compare inside the watermark away from lines.
        QImage view = picture.convertToFormat(QImage::Format_ARGB32);
        {
            // The expected picture is drawn with a plain QPainter at the same place and opacity.
            // The block ends the painter before the pixels are read.
            QPainter painter(&view);
            painter.setOpacity(nSlider / 100.0);
            painter.drawImage(m_pFilter->pos(), m_pFilter->watermark());
        }
        const QPoint middle = m_pFilter->pos() + QPoint(50, 20);
        // Row 20 is above the bar's rows 31 to 38, so the pixel is opaque red. The match is exact,
        // without a margin, so the filter has to blend and round as QPainter does.
        EXPECT_EQ(applied.pixel(middle), view.pixel(middle));
        if (nSlider == 0)
            EXPECT_TRUE(samePixels(target.getIface(), m_pPicture.getIface()));
        if (nSlider == 100)
            EXPECT_EQ(applied.pixel(middle), m_pFilter->watermark().pixel(50, 20));
    }
}

TEST_F(WatermarkTest, FilesThatFailAreIgnoredWithoutAMessage)
{
    open(QSize(900, 600));
    const QString strGood = writeLogo(QStringLiteral("logo.png"), QSize(60, 40));
    choose(strGood);
    // Kept by value together with the place, so that a failing file can be shown to change
    // neither.
    const QImage former = m_pFilter->watermark();
    const QPoint formerPos = m_pFilter->pos();
    const QString strJunk = m_oDir.filePath(QStringLiteral("junk.png"));
    {
        QFile file(strJunk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The name ends in .png while the content is plain text, so the failure comes from reading
        // the file and not from its suffix.
        file.write("no picture here");
    }
    // Written and then deleted, so the path is well formed and just the file is missing.
    const QString strGone = writeLogo(QStringLiteral("gone.png"), QSize(30, 30));
    QFile::remove(strGone);
    for (const QString& strBad : {strJunk, strGone})
    {
        choose(strBad);
        EXPECT_TRUE(m_lstBoxes.isEmpty());
        // The line goes on naming the good file, in step with the watermark that is still in use.
        EXPECT_EQ(fileEdit()->text(), strGood);
        EXPECT_EQ(m_pFilter->watermark(), former);
        EXPECT_EQ(m_pFilter->pos(), formerPos);
    }
}

TEST_F(WatermarkTest, Screenshot)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1500, 1000));
    ImageItemContainer item = picture(7, image);
    tz::test::CFilterViewFrame host;
    ASSERT_TRUE(host.showPicture(item, QSize(1000, 700)));
    ASSERT_NE(openPanel({item},
                        [&]
                        {
                            host.connectFilter(m_pFilter.getIface());
                            QObject::connect(m_pFilter.getIface(), &CWatermarkFilter::signal_WantSetupControll,
                                             m_pPanel.get(), [&](const QString& strName)
                                             { m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName)); });
                        }),
              nullptr);
    TIfaceContainer<CFIBitmap> bitmap = bitmapOf(image);
    // Called by hand because open() is not used here; without it the filter has no picture size to
    // centre the watermark in.
    m_pFilter->prepare(bitmap.getIface());
    choose(writeLogo(QStringLiteral("logo.png"), QSize(300, 200)));
    QWidget* pViewport = host.view()->viewport();
    // The watermark is centred at (600, 400), so this press misses it and the release moves it
    // into the cell under the cursor.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(20, 20), pViewport);
    mouse(QLM::RE_MOUSE_RELEASE, QPointF(1200, 800), pViewport);
    // Cells are 500 x 333 and cell 8 starts at (1000, 666). Half the cell less half the logo adds
    // (100, 66), which makes (1100, 732).
    EXPECT_EQ(m_pFilter->pos(), QPoint(1000 + 250 - 150, 666 + 166 - 100));
    // Hovers over cell 4, away from the watermark, so that the grabbed picture shows the lit cell
    // as well.
    mouse(QLM::RE_MOUSE_MOVE, QPointF(700, 500), pViewport);
    pViewport->repaint();
    tz::test::grabWidget(host.view(), QStringLiteral("watermark_view"));
    // The host is local and goes before the fixture's filter does, so the connection is taken down
    // first.
    host.disconnectFilter(m_pFilter.getIface());
}
