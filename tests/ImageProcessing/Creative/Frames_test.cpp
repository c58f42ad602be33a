// The frames filter: the panel as attached, the rows and their variant buttons, the composition's geometry
// and the turned frame, the result against a plain copy, the variants, the preview's reuse and its key,
// the settings left alone, bad input (no thumbnail yet, a frame picture that does not load), the lock
// under concurrent use, and a look at the icons, a preview and an applied portrait.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "Creative/CFrameMaker.h"
#include "Undo/CUndoRedo.h"
#include "support/TestEnvironment.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

const QLM::CMD_IDS c_eFrames = QLM::CMD_IDS(1023);
const QSize c_oFrameSize(800, 600);

QVariant stored(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_TEXTURE_FILTER, QString::fromLatin1(szKey));
}

bool isDark(QRgb rgb)
{
    return qRed(rgb) < 70 && qGreen(rgb) < 70 && qBlue(rgb) < 70;
}

QImage white(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Opens the private icon maker for the bad-input case.
class CIconFrameMaker : public CFrameMaker
{
public:
    CIconFrameMaker() : CFrameMaker(c_eFrames, nullptr) {}
    QPixmap icon(int iFrame, int iVariant) { return makeFrameIcon(iFrame, iVariant); }
};

class FramesTest : public tz::test::CPanelTest<CFrameMaker>
{
protected:
    QLM::CMD_IDS command() const override { return c_eFrames; }

    void SetUp() override
    {
        CSettings::getInstance().dropAllSettings();
        tz::test::CPanelTest<CFrameMaker>::SetUp();
    }
    void TearDown() override
    {
        tz::test::CPanelTest<CFrameMaker>::TearDown();
        CSettings::getInstance().dropAllSettings();
    }

    QWidget* open(const QImage& image, quint64 nId = 1)
    {
        return openPanel({picture(nId, image)},
                         [&]
                         {
                             QObject::connect(m_pFilter.getIface(), &CFrameMaker::signal_WantSetupControll,
                                              m_pPanel.get(), [&](const QString& strName)
                                              { m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName)); });
                         });
    }

    QList<QPushButton*> shownButtons() const
    {
        QList<QPushButton*> lst;
        for (int i = 1; i <= 10; ++i)
            if (auto* pButton = control<QPushButton>(QStringLiteral("pb_%1").arg(i).toLatin1().constData()))
                if (!pButton->isHidden())
                    lst << pButton;
        return lst;
    }

    QImage applied(const QImage& picture)
    {
        TIfaceContainer<CFIBitmap> source = bitmapOf(picture);
        TIfaceContainer<CFIBitmap> target(source->clone(), false);
        EXPECT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect(QPoint(0, 0), picture.size())),
                  QLM::REZ_OK);
        return target->toQImage(false).copy();
    }
};
} // namespace

TEST_F(FramesTest, AttachedThePanelShowsFourteenFramedThumbnailsAndNoVariants)
{
    const QImage image = tz::test::cameraLikeImage(QSize(600, 400));
    ASSERT_NE(open(image), nullptr);
    QListWidget* pList = control<QListWidget>("listWidget");
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->count(), 14);
    const QStringList names{"Без рамки", "Пленка", "Менеджер", "Пчела",  "Йорик",    "Амур",     "Ромашки",
                            "КВН",       "Звездопад", "16 лет", "Герой", "Альбом", "Альбом-2", "Полосы"};
    EXPECT_EQ(m_pFilter->names(), names);
    const QImage thumb = m_pFilter->thumb();
    EXPECT_EQ(thumb.size(), QSize(600, 400).scaled(100, 100, Qt::KeepAspectRatio)) << "fitted into 100 x 100";
    const int dy = (100 - thumb.height()) / 2;
    const QList<QPixmap> icons = m_pFilter->icons();
    ASSERT_EQ(icons.size(), 14);
    const QImage bare = icons.at(0).toImage();
    ASSERT_EQ(bare.size(), QSize(100, 100));
    // Row 0: the bare thumbnail, centred; clear above and below it.
    EXPECT_EQ(qAlpha(bare.pixel(50, 10)), 0);
    EXPECT_EQ(QColor(bare.pixel(50, 50)), QColor(thumb.pixel(50, 50 - dy)));
    EXPECT_EQ(qAlpha(bare.pixel(50, dy)), 255);
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pList->item(i)->text(), names.at(i));
        EXPECT_FALSE(pList->item(i)->icon().isNull());
        if (i > 0)
            EXPECT_NE(icons.at(i).toImage(), bare) << "the frame is on it";
    }
    EXPECT_EQ(pList->currentRow(), 0);
    EXPECT_EQ(m_pFilter->index(), 0);
    EXPECT_TRUE(control<QLabel>("label_4")->isHidden());
    EXPECT_TRUE(shownButtons().isEmpty());
    EXPECT_FALSE(control<QPushButton>("ButtonOK")->isEnabled());
    EXPECT_FALSE(m_pFilter->hasChanges());
    EXPECT_TRUE(control<QPushButton>("pb_1")->isChecked());
    for (int i = 2; i <= 10; ++i)
        EXPECT_FALSE(control<QPushButton>(QStringLiteral("pb_%1").arg(i).toLatin1().constData())->isChecked());
    EXPECT_TRUE(control<QSlider>("sl_Transparent")->isHidden());
    EXPECT_TRUE(control<QSpinBox>("sp_Transparent")->isHidden());
    EXPECT_TRUE(control<QLabel>("label_6")->isHidden());
    EXPECT_EQ(m_pFilter->transparency(), 50);
    EXPECT_EQ(m_pFilter->name(), QStringLiteral("Рамки"));
}

TEST_F(FramesTest, EachRowShowsItsVariantButtonsAndAsksForAPreview)
{
    ASSERT_NE(open(tz::test::cameraLikeImage(QSize(300, 200))), nullptr);
    const int aVariants[14] = {0, 1, 1, 4, 4, 4, 4, 4, 4, 4, 5, 1, 1, 10};
    for (int nRow = 0; nRow < 14; ++nRow)
    {
        SCOPED_TRACE(nRow);
        m_lstCommands.clear();
        m_pFilter->slot_frameChanged(nRow);
        EXPECT_EQ(m_pFilter->index(), nRow);
        EXPECT_EQ(CFrameMaker::variantCount(nRow), aVariants[nRow]);
        const int nShown = aVariants[nRow] > 1 ? aVariants[nRow] : 0;
        const QList<QPushButton*> shown = shownButtons();
        ASSERT_EQ(shown.size(), nShown);
        for (int i = 0; i < nShown; ++i)
        {
            EXPECT_EQ(shown.at(i)->objectName(), QStringLiteral("pb_%1").arg(i + 1));
            EXPECT_EQ(shown.at(i)->styleSheet(),
                      QStringLiteral(".QPushButton { background-color: ") + CFrameMaker::variantColor(nRow, i) +
                          QStringLiteral("; background-image:url(':/general/colorButtonShader.png'); border: none; "
                                         "border-image:none; }"));
        }
        EXPECT_EQ(control<QLabel>("label_4")->isHidden(), nShown == 0);
        EXPECT_EQ(m_pFilter->variant(), nShown > 0 ? 1 : 0);
        EXPECT_EQ(control<QPushButton>("ButtonOK")->isEnabled(), nRow != 0);
        EXPECT_EQ(m_pFilter->hasChanges(), nRow != 0);
        ASSERT_EQ(m_lstCommands.size(), 1);
        EXPECT_EQ(m_lstCommands.first().first, nRow == 0 ? 1 : 8);
    }
    EXPECT_EQ(CFrameMaker::variantColor(3, 0), QStringLiteral("rgb(255, 210, 1)"));
    // "Пленка" after "Полосы": every button hidden again, the label too.
    m_pFilter->slot_frameChanged(1);
    EXPECT_TRUE(shownButtons().isEmpty());
    EXPECT_TRUE(control<QLabel>("label_4")->isHidden());
    // Rows outside the list.
    m_lstCommands.clear();
    for (const int nRow : {-1, 14, 99})
        m_pFilter->slot_frameChanged(nRow);
    EXPECT_EQ(m_pFilter->index(), 1);
    EXPECT_TRUE(m_lstCommands.isEmpty());
    // The list's own rows reach the filter.
    control<QListWidget>("listWidget")->setCurrentRow(10);
    EXPECT_EQ(m_pFilter->index(), 10);
    EXPECT_EQ(shownButtons().size(), 5);
}

TEST_F(FramesTest, TheCompositionsGeometry)
{
    // "Пленка" over 1000 x 1000: the window in picture pixels and the shrink.
    const CFrameMaker::SPlacement film =
        CFrameMaker::placement(QSize(1000, 1000), c_oFrameSize, CFrameMaker::frameWindow(1), true, false);
    ASSERT_TRUE(film.bValid);
    EXPECT_FALSE(film.bTurn);
    EXPECT_EQ(film.rcClip, QRect(112, 133, 785, 716));
    EXPECT_NEAR(film.dScale, 1000.0 / 785, 1e-12);
    EXPECT_NEAR(film.dScale, 1.274, 5e-4);
    EXPECT_NEAR(film.rcPicture.width(), 785, 1e-9);
    EXPECT_NEAR(film.rcPicture.height(), 785, 1e-9);
    EXPECT_NEAR(film.rcPicture.center().x(), 112 + 785 / 2.0, 1e-9);
    EXPECT_NEAR(film.rcPicture.center().y(), 133 + 716 / 2.0, 1e-9);
    // "Пчела" over a portrait 1200 x 1600: turned, the window taking the frame's height before turning.
    const CFrameMaker::SPlacement bee =
        CFrameMaker::placement(QSize(1200, 1600), c_oFrameSize, CFrameMaker::frameWindow(3), true, false);
    EXPECT_TRUE(bee.bTurn);
    EXPECT_EQ(bee.rcWindow, QRect(36, 42, 530, 717));
    EXPECT_EQ(bee.rcClip, QRect(1200 * 36 / 600, 1600 * 42 / 800, 1200 * 530 / 600, 1600 * 717 / 800));
    // A landscape or square picture never turns a frame.
    for (int nFrame = 1; nFrame < 14; ++nFrame)
        for (const QSize& size : {QSize(1600, 1200), QSize(1000, 1000), QSize(4000, 1000)})
            EXPECT_FALSE(CFrameMaker::placement(size, c_oFrameSize, CFrameMaker::frameWindow(nFrame), true, false).bTurn)
                << nFrame;
    // Not rotatable, or an icon whose window starts at the left edge: not turned.
    EXPECT_FALSE(CFrameMaker::placement(QSize(600, 800), c_oFrameSize, CFrameMaker::frameWindow(3), false, false).bTurn);
    EXPECT_FALSE(CFrameMaker::placement(QSize(60, 80), c_oFrameSize, QRect(0, 10, 100, 100), true, true).bTurn);
    EXPECT_TRUE(CFrameMaker::placement(QSize(60, 80), c_oFrameSize, QRect(1, 10, 100, 100), true, true).bTurn);
    // A frame that is not there, and a window that shrinks to nothing: no placement, no division.
    EXPECT_FALSE(CFrameMaker::placement(QSize(600, 400), QSize(), CFrameMaker::frameWindow(1), true, false).bValid);
    EXPECT_FALSE(CFrameMaker::placement(QSize(1, 1), c_oFrameSize, CFrameMaker::frameWindow(1), true, false).bValid);
    EXPECT_EQ(CFrameMaker::framePath(3, 2), QStringLiteral(":/frames/3_2.png"));
    EXPECT_EQ(CFrameMaker::framePath(11, 0), QStringLiteral(":/frames/11.png"));
}

TEST_F(FramesTest, TheResultIsThePictureInItsFrameAndRowZeroOrAHundredAPlainCopy)
{
    const QImage picture = tz::test::quadrantImage(QSize(800, 600), Qt::red, Qt::blue, Qt::green, Qt::yellow);
    ASSERT_NE(open(picture), nullptr);
    // Row 0: an exact copy.
    EXPECT_EQ(applied(picture), picture);
    // "Пленка" at the frame's own size: frame pixels where the film is, the unframed picture through the
    // sprocket holes, the shrunk picture centred in the window.
    m_pFilter->slot_frameChanged(1);
    const QImage film = applied(picture);
    const QImage frame = QImage(QStringLiteral(":/frames/1.png")).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(film.pixel(4, 4), frame.pixel(4, 4) | 0xff000000u);
    ASSERT_EQ(qAlpha(frame.pixel(20, 35)), 0) << "a sprocket hole";
    EXPECT_EQ(film.pixel(20, 35), picture.pixel(20, 35));
    // The window's centre is the picture's centre; left of it the top-left quadrant.
    const QPoint centre(90 + 628 / 2, 80 + 430 / 2);
    EXPECT_EQ(film.pixel(centre - QPoint(40, 40)), qRgb(255, 0, 0));
    EXPECT_EQ(film.pixel(centre + QPoint(40, -40)), qRgb(0, 0, 255));
    EXPECT_EQ(film.pixel(centre + QPoint(40, 40)), qRgb(255, 255, 0));
    // Shrunk: the quadrants' border lies at the window's centre, not at the picture's.
    EXPECT_EQ(film.pixel(centre.x() - 3, 200), qRgb(255, 0, 0));
    EXPECT_EQ(film.pixel(centre.x() + 3, 200), qRgb(0, 0, 255));
    // The hidden transparency at 100: a plain copy; anything else: the frame at full strength.
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 100));
    EXPECT_EQ(applied(picture), picture);
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 70));
    EXPECT_EQ(applied(picture), film);
    EXPECT_EQ(m_pFilter->filter(nullptr, bitmapOf(picture).getIface(), QRect(0, 0, 800, 600)), 1);
}

TEST_F(FramesTest, APortraitTurnsTheFrameClockwiseButNotTheSecondAlbum)
{
    ASSERT_NE(open(white(QSize(1200, 1600))), nullptr);
    m_pFilter->slot_frameChanged(3);
    // The bee sits in the frame's top-left corner: turned clockwise it is at the top right.
    const QImage turned = applied(white(QSize(1200, 1600)));
    // Its body at (23, 16) of the 800 x 600 frame goes to (599 - 16, 23) of the turned one, doubled here.
    EXPECT_TRUE(isDark(turned.pixel(2 * (599 - 16), 2 * 23)));
    EXPECT_FALSE(isDark(turned.pixel(2 * 16, 2 * 23)));
    // A landscape picture keeps it at the top left.
    const QImage upright = applied(white(QSize(1600, 1200)));
    EXPECT_TRUE(isDark(upright.pixel(2 * 23, 2 * 16)));
    // "Альбом-2" over the portrait: not turned, nothing shrunk, the frame only stretched over it.
    m_pFilter->slot_frameChanged(12);
    const QImage picture = tz::test::cameraLikeImage(QSize(600, 800));
    const QImage album = applied(picture);
    EXPECT_EQ(album.pixel(300, 400), picture.pixel(300, 400)) << "the middle is the unshrunk picture";
    EXPECT_EQ(album.pixel(200, 250), picture.pixel(200, 250));
    EXPECT_NE(album.pixel(3, 3), picture.pixel(3, 3)) << "a corner ornament";
}

TEST_F(FramesTest, VariantsPreviewsAndTheirReuse)
{
    ASSERT_NE(open(tz::test::cameraLikeImage(QSize(900, 600))), nullptr);
    m_pFilter->slot_frameChanged(13);
    EXPECT_EQ(m_pFilter->variant(), 1);
    for (const char* szName : {"pb_7", "ch_Scale", "sl_Transparent", "anything"})
        EXPECT_TRUE(m_pFilter->changeParam(QString::fromLatin1(szName), 40)) << szName;
    EXPECT_EQ(m_pFilter->variant(), 7);
    const QImage section = tz::test::cameraLikeImage(QSize(450, 300));
    const QRectF visible(100, 50, 450, 300);
    QImage source = section;
    QImage out = section;
    m_pFilter->makePreview(&source, &out, visible);
    // "13_7": its outermost stripe in the variant's colour (235, 171, 245).
    EXPECT_EQ(CFrameMaker::variantColor(13, 6), QStringLiteral("rgb(235, 171, 245)"));
    EXPECT_EQ(out.pixel(0, 0) & 0xffffffu, qRgb(235, 171, 245) & 0xffffffu);
    EXPECT_EQ(m_pFilter->compositions(), 1);
    // The same frame, variant, colour and part: reused.
    QImage again = section;
    m_pFilter->makePreview(&source, &again, visible);
    EXPECT_EQ(m_pFilter->compositions(), 1);
    EXPECT_EQ(again, out);
    // After a scroll (another part) or a zoom (another size) composed again; so is another variant.
    QImage scrolled = section;
    m_pFilter->makePreview(&source, &scrolled, visible.translated(30, 0));
    EXPECT_EQ(m_pFilter->compositions(), 2);
    QImage smaller = section.scaled(225, 150);
    QImage zoomed = smaller;
    m_pFilter->makePreview(&smaller, &zoomed, visible);
    EXPECT_EQ(m_pFilter->compositions(), 3);
    EXPECT_EQ(zoomed.size(), QSize(225, 150));
    m_pFilter->changeParam(QStringLiteral("pb_2"), true);
    QImage second = section;
    m_pFilter->makePreview(&source, &second, visible);
    EXPECT_EQ(m_pFilter->compositions(), 4);
    EXPECT_EQ(second.pixel(0, 0) & 0xffffffu, qRgb(76, 76, 76) & 0xffffffu);
    // Row 0: the preview stays the plain picture.
    m_pFilter->slot_frameChanged(0);
    QImage plain = section;
    m_pFilter->makePreview(&source, &plain, visible);
    EXPECT_EQ(plain, section);
}

TEST_F(FramesTest, NoThumbnailYetGivesNullIconsAndAMissingFramePictureAPlainCopy)
{
    // An item whose picture is not cached: the icons are null, the assertion logged, all rows there.
    tz::test::CLoggingSwitch logging;
    {
        tz::test::CMessageCapture capture;
        m_pFilter->setImages({sized(5, QSize(640, 480))});
        m_pPanel = tz::test::loadPanelForm(m_pFilter.getIface());
        ASSERT_NE(m_pPanel, nullptr);
        m_pFilter->setQWidget(m_pPanel.get());
        EXPECT_GE(capture.lines().filter("ASSERT(0) == 0").size(), 1);
    }
    QListWidget* pList = control<QListWidget>("listWidget");
    ASSERT_EQ(pList->count(), 14);
    for (const QPixmap& icon : m_pFilter->icons())
        EXPECT_TRUE(icon.isNull());
    m_pFilter->setQWidget(nullptr);
    m_pPanel.reset();

    // A variant whose picture is not among the resources: a plain copy, logged, nothing composed.
    makeFilter();
    const QImage picture = tz::test::cameraLikeImage(QSize(400, 300));
    ASSERT_NE(open(picture, 6), nullptr);
    m_pFilter->slot_frameChanged(3);
    m_pFilter->changeParam(QStringLiteral("pb_9"), true);
    {
        tz::test::CMessageCapture capture;
        EXPECT_EQ(applied(picture), picture.convertToFormat(QImage::Format_ARGB32));
        EXPECT_GE(capture.lines().filter(":/frames/3_9.png").size(), 1);
    }
    QImage source = picture, out = picture;
    m_pFilter->makePreview(&source, &out, QRectF(0, 0, 400, 300));
    EXPECT_EQ(out, picture);
    EXPECT_EQ(m_pFilter->compositions(), 0);
    // Its icon is the bare thumbnail.
    TIfaceContainer<CIconFrameMaker> icons(new CIconFrameMaker, false);
    icons->setImages(m_pFilter->images());
    EXPECT_EQ(icons->icon(3, 9).toImage(), icons->icon(0, 1).toImage());
    EXPECT_NE(icons->icon(3, 1).toImage(), icons->icon(0, 1).toImage());
}

namespace
{
class FramesViewTest : public tz::test::TProcessorPanelTest<CFrameMaker>
{
protected:
    QLM::CMD_IDS command() const override { return c_eFrames; }
};
} // namespace

TEST_F(FramesViewTest, ApplyWritesNoSettingsAndRowZeroSavesNothing)
{
    CSettings::getInstance().setValue(CSettings::SETTING_TEXTURE_FILTER, QStringLiteral("texture_index"), 4);
    CFrameMaker* pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(600, 400)), QSize(500, 400));
    ASSERT_NE(pFilter, nullptr);
    EXPECT_FALSE(pFilter->hasChanges());
    control<QListWidget>("listWidget")->setCurrentRow(10);
    settle();
    EXPECT_EQ(pFilter->index(), 10);
    // A row asks for a preview, which the view shows.
    EXPECT_TRUE(m_pFrame->view()->isPreviewShown());
    EXPECT_GE(pFilter->compositions(), 1);
    const QByteArray before = tz::test::fileBytes(m_strPath);
    apply();
    EXPECT_NE(tz::test::fileBytes(m_strPath), before);
    EXPECT_TRUE(CUndoRedo::getInstance().hasHistory(m_oItem));
    EXPECT_EQ(stored("texture_index").toInt(), 4);
    EXPECT_TRUE(stored("texture_color").isNull());
    EXPECT_TRUE(stored("texture_scale").isNull());

    // Row 0 applied: nothing saved, no history.
    pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(300, 200)), QSize(400, 300));
    ASSERT_NE(pFilter, nullptr);
    const QByteArray plain = tz::test::fileBytes(m_strPath);
    control<QPushButton>("ButtonOK")->setEnabled(true);
    apply();
    EXPECT_EQ(tz::test::fileBytes(m_strPath), plain);
    EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(m_oItem));
    EXPECT_EQ(stored("texture_index").toInt(), 4);
}

TEST_F(FramesViewTest, CancelWritesNothing)
{
    CFrameMaker* pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(300, 200)), QSize(400, 300));
    ASSERT_NE(pFilter, nullptr);
    control<QListWidget>("listWidget")->setCurrentRow(3);
    settle();
    control<QPushButton>("ButtonCancel")->click();
    settle();
    EXPECT_TRUE(stored("texture_index").isNull());
    EXPECT_TRUE(stored("texture_color").isNull());
}

// Under ./test --threads: rows and variants change while previews are composed and an apply runs.
TEST_F(FramesViewTest, PanelChangesWhilePreviewsAndAnApplyRun)
{
    CFrameMaker* pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(900, 700)), QSize(600, 450));
    ASSERT_NE(pFilter, nullptr);
    QListWidget* pList = control<QListWidget>("listWidget");
    for (int i = 0; i < 10; ++i)
    {
        pList->setCurrentRow(1 + i % 13);
        if (i % 3 == 0)
            control<QPushButton>("pb_2")->click();
        QCoreApplication::processEvents();
    }
    pList->setCurrentRow(13);
    control<QPushButton>("ButtonOK")->click();
    m_pFrame->slot_showProgress(true, pFilter->name());
    ASSERT_EQ(m_pProcessor->applyFilter(), QLM::REZ_OK);
    for (int i = 0; i < 5; ++i)
    {
        pFilter->changeParam(QStringLiteral("pb_3"), true);
        pFilter->slot_frameChanged(3 + i);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_pFrame->doneCount() > 0; }, 30000));
    EXPECT_TRUE(tz::test::CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
}

// Under xvfb-run with TZ_GRAB_DIR: the fourteen icons of a camera-like photo and the test frame's preview
// with "Полосы" variant 4; an applied portrait photo in the turned "Пчела", saved as PNG.
TEST_F(FramesViewTest, GrabIconsPreviewAndATurnedFrame)
{
    CFrameMaker* pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(3000, 2000)), QSize(900, 600));
    ASSERT_NE(pFilter, nullptr);
    control<QListWidget>("listWidget")->setCurrentRow(13);
    settle();
    control<QPushButton>("pb_4")->click();
    settle();
    EXPECT_EQ(pFilter->variant(), 4);
    EXPECT_TRUE(m_pFrame->view()->isPreviewShown());
    m_pFrame->panelColumn()->adjustSize();
    settle();
    const QString strFolder = tz::test::grabFolder();
    if (!strFolder.isEmpty())
    {
        m_pFrame->grabWithPanel().save(strFolder + QStringLiteral("/frames_preview.png"));
        QImage sheet(7 * 104, 2 * 104, QImage::Format_ARGB32);
        sheet.fill(QColor(220, 220, 220));
        QPainter painter(&sheet);
        for (int i = 0; i < 14; ++i)
            painter.drawPixmap((i % 7) * 104 + 2, (i / 7) * 104 + 2, pFilter->icons().at(i));
        painter.end();
        sheet.save(strFolder + QStringLiteral("/frames_icons.png"));
    }
    control<QPushButton>("ButtonCancel")->click();
    settle();
    m_pProcessor = nullptr;

    pFilter = openProcessorPanel(tz::test::cameraLikeImage(QSize(1200, 1600)), QSize(600, 800));
    ASSERT_NE(pFilter, nullptr);
    control<QListWidget>("listWidget")->setCurrentRow(3);
    settle();
    apply();
    const QImage saved(m_strPath);
    ASSERT_EQ(saved.size(), QSize(1200, 1600));
    if (!strFolder.isEmpty())
        saved.save(strFolder + QStringLiteral("/frames_turned_bee.png"));
}
