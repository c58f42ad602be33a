// The watermark with nine positions: the places read when the panel opens, the remembered file, the cell
// buttons with and without CTRL, the OK button, browsing and refusing, dragging with its cursors, the
// multiplied result against the view, the stored places, a run over two picture shapes, files that fail,
// a look at the panel and the view, and the view at zoom 1 showing the applied pixels.

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include <vector>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CImageProcessor.h"
#include "Creative/CWatermarkFilter2.h"
#include "Creative/CreativeFilter.h"
#include "Creative/WatermarkShared.h"
#include "Settings/CSettings.h"
#include "support/WidgetGrab.h"

#include "PanelFixture.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

const QLM::CMD_IDS c_eWatermark2 = QLM::CMD_IDS(1020);

// Reads the settings store directly and not through the filter, so an expectation on it shows what
// the filter wrote or left alone there.
QVariant stored(const char* szKey)
{
    return CSettings::getInstance().value(CSettings::SETTING_WATERMARK, QString::fromLatin1(szKey));
}

// To reach a new filter the value has to be stored before open(), which makes the filter and opens
// the panel on it.
void store(const char* szKey, const QVariant& value)
{
    CSettings::getInstance().setValue(CSettings::SETTING_WATERMARK, QString::fromLatin1(szKey), value);
}

// A grey-scale stamp: white ground (which a multiply leaves alone) with a black square in the middle.
QImage stamp(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A QImage made from a size and a format starts with undefined pixels, so the ground has to be
    // filled first.
    image.fill(Qt::white);
    QPainter painter(&image);
    // A quarter is cut off each side in integers. A 60 x 40 stamp keeps a 30 x 20 square starting
    // at (15, 10); 81 x 61 loses 20 and 15 per side and keeps 41 x 31, a size the view test below
    // counts on.
    painter.fillRect(
        QRect(QPoint(0, 0), size).adjusted(size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4),
        Qt::black);
    return image;
}

// Fixture that replaces the message box and the file dialog by members: a test sets m_eAnswer and
// m_strChosen beforehand and reads m_nBoxes afterwards. Settings are emptied at both ends, because
// the filter takes its file and places from them.
class Watermark2Test : public tz::test::CPanelTest<CWatermarkFilter2>
{
protected:
    QLM::CMD_IDS command() const override { return c_eWatermark2; }

    void SetUp() override
    {
        // The settings are one shared instance, so a file or place list left in it would change
        // how the first filter starts. They go before the base set-up runs.
        CSettings::getInstance().dropAllSettings();
        tz::test::CPanelTest<CWatermarkFilter2>::SetUp();
        // The lambda reads m_eAnswer when a box comes up, so a test can change the answer halfway
        // through.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox&)
            {
                ++m_nBoxes;
                return int(m_eAnswer);
            });
        g_setFileChooser([this](QWidget*, const QString&, const QString&, const QString&) { return m_strChosen; });
    }
    void TearDown() override
    {
        // Both hooks live outside the fixture and hold its this pointer, so they have to be
        // emptied before the fixture is destroyed.
        CCmdManager::setMessageBoxRunner({});
        g_setFileChooser({});
        tz::test::CPanelTest<CWatermarkFilter2>::TearDown();
        // Dropped last, after the base tear-down, so that values stored by the test do not reach
        // the next one.
        CSettings::getInstance().dropAllSettings();
    }

    QString writeStamp(const QString& strName, const QSize& size)
    {
        const QString strPath = m_oDir.filePath(strName);
        // EXPECT and not ASSERT, because a fatal gtest assertion can stand only in a function
        // returning void.
        EXPECT_TRUE(stamp(size).save(strPath));
        return strPath;
    }

    // A new filter (reading the stored file) with its panel over a picture of that size.
    void open(const QSize& size, quint64 nId = 1)
    {
        makeFilter();
        // A failed ASSERT leaves open() but not the test that called it, so the test goes on with
        // whatever has been made by then.
        ASSERT_NE(openPanel({sized(nId, size)},
                            [&]
                            {
                                // Plays the processor's part: the filter asks for a control by
                                // name, and the lambda finds it in the panel and hands it to
                                // setGUISettings. The panel is the connection's context object, so
                                // the connection ends with the panel.
                                QObject::connect(m_pFilter.getIface(), &CWatermarkFilter2::signal_WantSetupControll,
                                                 m_pPanel.get(),
                                                 [&](const QString& strName) {
                                                     m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName));
                                                 });
                            }),
                  nullptr);
    }

    QPushButton* button(int nCell) const
    {
        return m_pPanel->findChild<QPushButton*>(CWatermarkFilter2::buttonName(nCell));
    }
    QList<int> checkedCells() const
    {
        // Collected from 0 to 8, so the list is ascending and can be compared directly with
        // usedCells(), where order counts too.
        QList<int> lst;
        for (int i = 0; i < 9; ++i)
            if (button(i)->isChecked())
                lst << i;
        return lst;
    }
    // A click as the loader reports it: the button toggles, then its name and state reach changeParam.
    void click(int nCell, bool bCtrl = false)
    {
        QPushButton* pButton = button(nCell);
        // The state is flipped before the filter hears of it, as a checkable button does by
        // itself; changeParam then gets the new state. Unchecking the other buttons is left to the
        // filter, which is what the tests look at.
        pButton->setChecked(!pButton->isChecked());
        // Declared outside the if so that the held key lives until the function ends and is still
        // down while changeParam runs.
        std::unique_ptr<tz::test::CHeldKey> ctrl;
        if (bCtrl)
            ctrl = std::make_unique<tz::test::CHeldKey>(Qt::Key_Control);
        m_pFilter->changeParam(pButton->objectName(), pButton->isChecked());
    }
    QPushButton* ok() const { return control<QPushButton>("ButtonOK"); }

    int m_nBoxes = 0;
    // Yes by default, so an oversized watermark is taken unless a test sets No.
    QMessageBox::StandardButton m_eAnswer = QMessageBox::Yes;
    QString m_strChosen;
};
} // namespace

TEST_F(Watermark2Test, PlacesReadWhenThePanelOpens)
{
    struct SCase
    {
        // Null means that nothing is stored, which differs from a stored text without any usable
        // number.
        const char* szStored;
        QList<int> lstCells;
    };
    // Nothing stored gives the bottom right cell 8. A repeated 4 counts once, and "x" and 12 are
    // dropped because they are no cell from 0 to 8. The text ",," leaves an empty list and does
    // not fall back to 8.
    const SCase cases[] = {{nullptr, {8}}, {"0,4,8", {0, 4, 8}}, {"4,4", {4}}, {"x,12,3", {3}}, {",,", {}}};
    quint64 nId = 1;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.szStored ? c.szStored : "nothing");
        // The settings are not emptied between the rounds, so the case with nothing stored has to
        // come first.
        if (c.szStored)
            store("watermark_position", QString::fromLatin1(c.szStored));
        // 900 x 600 gives cells of 300 x 200; cell 4 starts at (300, 200), so its place without a
        // watermark is (450, 300).
        open(QSize(900, 600), nId++);
        EXPECT_FALSE(m_bSetup);
        EXPECT_EQ(m_pFilter->usedCells(), c.lstCells);
        EXPECT_EQ(checkedCells(), c.lstCells);
        EXPECT_EQ(control<QSlider>("sl_Transparent")->value(), 50);
        // Without a watermark each place is the cell's centre.
        for (const int nCell : c.lstCells)
            EXPECT_EQ(*m_pFilter->point(nCell), WATERMARK::cell(nCell, QSize(300, 200)).topLeft() + QPoint(150, 100));
    }
}

TEST_F(Watermark2Test, TheRememberedFileIsLoadedOrDropped)
{
    const QString strStamp = writeStamp(QStringLiteral("stamp.png"), QSize(60, 40));
    // Stored before open(), since the new filter takes the remembered file from the settings.
    store("file", strStamp);
    open(QSize(900, 600));
    EXPECT_FALSE(m_pFilter->watermark().isNull());
    EXPECT_EQ(control<QLineEdit>("le_File")->text(), strStamp);
    // Cell 8 starts at (600, 400). Half the cell less half the stamp adds (120, 80), so the corner
    // is at (720, 480).
    EXPECT_EQ(*m_pFilter->point(8), WATERMARK::centred(WATERMARK::cell(8, QSize(300, 200)), QSize(60, 40)));
    // Gone, a folder, or not a picture: no watermark, no message; the stored value stays.
    QFile::remove(strStamp);
    const QString strJunk = m_oDir.filePath(QStringLiteral("junk.png"));
    {
        QFile file(strJunk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    quint64 nId = 2;
    // The stamp deleted above is the missing file, the temporary directory is the folder, and the
    // junk file has a picture's suffix but no picture in it.
    for (const QString& strBad : {strStamp, m_oDir.path(), strJunk})
    {
        SCOPED_TRACE(strBad.toStdString());
        store("file", strBad);
        // Each round makes a new filter and panel, so the empty watermark and line come from this
        // path and are not left over from the round before.
        open(QSize(900, 600), nId++);
        EXPECT_TRUE(m_pFilter->watermark().isNull());
        EXPECT_EQ(m_nBoxes, 0);
        // Failing to load does not clear the setting, unlike the refusal of an oversized file in
        // the browsing test, which empties it.
        EXPECT_EQ(stored("file").toString(), strBad);
        EXPECT_TRUE(control<QLineEdit>("le_File")->text().isEmpty());
    }
}

TEST_F(Watermark2Test, ClicksWithAndWithoutCtrlAndTheOKButton)
{
    store("file", writeStamp(QStringLiteral("stamp.png"), QSize(60, 40)));
    open(QSize(900, 600));
    EXPECT_TRUE(ok()->isEnabled()) << "as the form leaves it";
    // No places were stored, so cell 8 is in use at first; a click without CTRL replaces it by
    // cell 2.
    click(2);
    EXPECT_EQ(m_pFilter->usedCells(), QList<int>({2}));
    EXPECT_EQ(checkedCells(), QList<int>({2}));
    EXPECT_TRUE(ok()->isEnabled());
    // With CTRL a click adds its cell to those in use, and a second one on the same cell takes
    // just that cell out again.
    click(4, true);
    click(6, true);
    EXPECT_EQ(m_pFilter->usedCells(), QList<int>({2, 4, 6}));
    EXPECT_EQ(checkedCells(), QList<int>({2, 4, 6}));
    click(4, true);
    EXPECT_EQ(m_pFilter->usedCells(), QList<int>({2, 6}));
    EXPECT_EQ(checkedCells(), QList<int>({2, 6}));
    // Without CTRL both 2 and 6 give way to 0, so one plain click clears several cells at once.
    click(0);
    EXPECT_EQ(m_pFilter->usedCells(), QList<int>({0}));
    EXPECT_EQ(checkedCells(), QList<int>({0}));
    // The only checked one clicked: no cell, OK off.
    click(0);
    EXPECT_TRUE(m_pFilter->usedCells().isEmpty());
    EXPECT_FALSE(ok()->isEnabled());
    // From the empty state a plain click has nothing to replace and simply adds its cell, which
    // brings OK back.
    click(5);
    EXPECT_TRUE(ok()->isEnabled());
    // The slider is transparency here: the strength is 1 - value / 100, so 100 would draw nothing
    // and OK goes off, while 99 still leaves a strength of 0.01.
    m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 100);
    EXPECT_FALSE(ok()->isEnabled());
    m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 99);
    EXPECT_TRUE(ok()->isEnabled());
    // The file is removed without telling the filter. The parameter change that follows makes it
    // settle the button's state again.
    QFile::remove(m_pFilter->file());
    m_pFilter->changeParam(QStringLiteral("sp_Opacity"), 1);
    EXPECT_FALSE(ok()->isEnabled()) << "the file is gone";
}

TEST_F(Watermark2Test, BrowsingStoresTheFileAndRecentresTheWatermarks)
{
    open(QSize(900, 600));
    // CTRL keeps the default cell 8 beside cell 0, so the recentring can be checked at two places.
    click(0, true);
    const QString strFirst = writeStamp(QStringLiteral("a.png"), QSize(60, 40));
    m_strChosen = strFirst;
    // Runs the whole browse path; the file chooser hook returns m_strChosen in place of a dialog.
    m_pFilter->changeParam(QStringLiteral("pb_Browse"), true);
    EXPECT_EQ(stored("file").toString(), strFirst);
    // In cell 0 the corner is half the cell less half the stamp, (150 - 30, 100 - 20) = (120, 80);
    // in cell 8 it is (720, 480).
    EXPECT_EQ(*m_pFilter->point(0), WATERMARK::centred(WATERMARK::cell(0, QSize(300, 200)), QSize(60, 40)));
    EXPECT_EQ(*m_pFilter->point(8), WATERMARK::centred(WATERMARK::cell(8, QSize(300, 200)), QSize(60, 40)));
    // At 100 a new file leaves the corners where they were.
    m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 100);
    // A 100 x 80 stamp centred in cell 0 would have its corner at (100, 60), so the unchanged
    // (120, 80) tells whether the places were recomputed.
    m_strChosen = writeStamp(QStringLiteral("b.png"), QSize(100, 80));
    m_pFilter->changeParam(QStringLiteral("pb_Browse"), true);
    EXPECT_EQ(m_pFilter->watermark().size(), QSize(100, 80));
    EXPECT_EQ(*m_pFilter->point(0), WATERMARK::centred(WATERMARK::cell(0, QSize(300, 200)), QSize(60, 40)));
    // Refusing an oversized one empties the file everywhere.
    m_eAnswer = QMessageBox::No;
    // 500 is more than half of the picture's 900, while the height of 200 is well under half of
    // 600; one side too large is enough to ask.
    m_strChosen = writeStamp(QStringLiteral("big.png"), QSize(500, 200));
    m_pFilter->changeParam(QStringLiteral("pb_Browse"), true);
    // A count of one also shows that neither of the two smaller files brought up the question.
    EXPECT_EQ(m_nBoxes, 1);
    EXPECT_TRUE(m_pFilter->watermark().isNull());
    // The setting is emptied as well, so the next filter does not start with a file that was
    // refused or with the one before it.
    EXPECT_EQ(stored("file").toString(), QString());
    EXPECT_TRUE(control<QLineEdit>("le_File")->text().isEmpty());
    EXPECT_FALSE(ok()->isEnabled());
}

TEST_F(Watermark2Test, DraggingMovesOnlyTheWatermarkUnderThePress)
{
    store("file", writeStamp(QStringLiteral("stamp.png"), QSize(60, 40)));
    store("watermark_position", QStringLiteral("4,8"));
    open(QSize(900, 600));
    // A bare widget is enough as the viewport, because the test only reads the cursor that the
    // filter sets on it.
    QWidget viewport;
    // Copies of the places, taken before the drag changes them: (420, 280) in cell 4 and (720,
    // 480) in cell 8.
    const QPoint at4 = *m_pFilter->point(4), at8 = *m_pFilter->point(8);
    mouse(QLM::RE_MOUSE_MOVE, QPointF(10, 10), &viewport);
    EXPECT_EQ(viewport.cursor().shape(), Qt::ArrowCursor);
    // (3, 3) lies in the stamp's white rim, since the black starts at (15, 10). The hit therefore
    // goes by the watermark's rectangle and not by its dark pixels.
    mouse(QLM::RE_MOUSE_MOVE, at8 + QPoint(3, 3), &viewport);
    EXPECT_EQ(viewport.cursor().shape(), Qt::OpenHandCursor);
    mouse(QLM::RE_MOUSE_PRESS, at8 + QPoint(3, 3), &viewport);
    EXPECT_TRUE(m_pFilter->isDragging());
    // The grabbed pixel stays under the cursor: from (3, 3) to (-97, -47) is a move by (-100,
    // -50), which takes the corner from (720, 480) to (620, 430).
    mouse(QLM::RE_MOUSE_MOVE, at8 + QPoint(-97, -47), &viewport);
    EXPECT_EQ(viewport.cursor().shape(), Qt::ClosedHandCursor);
    mouse(QLM::RE_MOUSE_RELEASE, at8 + QPoint(-97, -47), &viewport);
    EXPECT_FALSE(m_pFilter->isDragging());
    EXPECT_EQ(*m_pFilter->point(8), at8 + QPoint(-100, -50));
    // Cell 4 is in use too, so its unchanged place shows that a drag moves one watermark and not
    // the whole set.
    EXPECT_EQ(*m_pFilter->point(4), at4);
    // A press off every watermark starts nothing.
    mouse(QLM::RE_MOUSE_PRESS, QPointF(5, 5), &viewport);
    EXPECT_FALSE(m_pFilter->isDragging());
}

TEST_F(Watermark2Test, MultipliedAsTheViewShowsItAndNothingAfterDeactivate)
{
    const QImage picture = tz::test::cameraLikeImage(QSize(900, 600));
    store("file", writeStamp(QStringLiteral("stamp.png"), QSize(80, 60)));
    store("watermark_position", QStringLiteral("0,8"));
    open(picture.size());
    // 30 on the slider is a strength of 0.7, from 1 - 30 / 100.
    m_pFilter->changeParam(QStringLiteral("sl_Transparent"), 30);
    TIfaceContainer<CFIBitmap> source = bitmapOf(picture);
    // The target starts as a copy of the picture, so pixels the stamp does not reach can be
    // compared with the original.
    TIfaceContainer<CFIBitmap> target = bitmapOf(picture);
    m_pFilter->prepare(source.getIface());
    ASSERT_EQ(m_pFilter->filter(source.getIface(), target.getIface(), QRect()), QLM::REZ_OK);
    const QImage applied = target->toQImage(false);
    const QImage shown = paintOver(picture);
    // Both are converted to RGB32 so that the comparison rests on the colours and not on how each
    // side fills its alpha channel.
    EXPECT_EQ(applied.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
    // White parts leave the picture, black darkens it by the strength 0.7.
    const QPoint corner = *m_pFilter->point(8);
    // In an 80 x 60 stamp the black starts at (20, 15), so (2, 2) is white ground and has to stay
    // exact, while (40, 30) below lies in the black.
    EXPECT_EQ(applied.pixel(corner + QPoint(2, 2)), picture.pixel(corner + QPoint(2, 2)));
    const QRgb under = picture.pixel(corner + QPoint(40, 30));
    // Black at strength 0.7 leaves 0.3 of the value, so a red of 200 becomes 60; the margin takes
    // up rounding.
    EXPECT_NEAR(qRed(applied.pixel(corner + QPoint(40, 30))), qRed(under) * 0.3, 1.5);
    // No watermark: nothing; a null bitmap: 1; after deactivate nothing is painted.
    EXPECT_EQ(m_pFilter->filter(nullptr, target.getIface(), QRect()), 1);
    m_pFilter->deactivate();
    EXPECT_EQ(paintOver(picture), picture.convertToFormat(QImage::Format_ARGB32));
    // A new filter whose panel was not opened: filter() still reports success, and the target
    // keeps its pixels.
    makeFilter();
    TIfaceContainer<CFIBitmap> untouched = bitmapOf(picture);
    EXPECT_EQ(m_pFilter->filter(source.getIface(), untouched.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(untouched.getIface(), source.getIface()));
}

TEST_F(Watermark2Test, ApplyStoresThePlacesAndCancelKeepsThem)
{
    // Out of order on purpose. The text staying "8,0,4" shows that cancelling writes nothing,
    // since a rewrite would come out sorted.
    store("watermark_position", QStringLiteral("8,0,4"));
    open(QSize(900, 600));
    click(2, true);
    m_pFilter->setCanceled(true);
    m_pFilter->finish(nullptr);
    EXPECT_EQ(stored("watermark_position").toString(), QStringLiteral("8,0,4"));
    // The same filter is finished again as not cancelled, and now the added cell 2 is stored along
    // with the others in ascending order.
    m_pFilter->setCanceled(false);
    m_pFilter->finish(nullptr);
    EXPECT_EQ(stored("watermark_position").toString(), QStringLiteral("0,2,4,8"));
}

TEST_F(Watermark2Test, ARunOverTwoShapesPutsTheBottomRightWatermarkInEachBottomRightCell)
{
    const QString strStamp = writeStamp(QStringLiteral("stamp.png"), QSize(80, 60));
    store("file", strStamp);
    QImage wide(1200, 800, QImage::Format_ARGB32);
    // On white the result is known beforehand: white ground leaves 255 and black leaves 255 times
    // one minus the strength.
    wide.fill(Qt::white);
    QImage tall(800, 1200, QImage::Format_ARGB32);
    tall.fill(Qt::white);
    ImageItemContainer a = picture(21, wide);
    ImageItemContainer b = picture(22, tall);
    makeFilter();
    // open() makes one picture of its own, so the panel is opened by hand for the two shapes.
    ASSERT_NE(openPanel({a, b},
                        [&]
                        {
                            QObject::connect(m_pFilter.getIface(), &CWatermarkFilter2::signal_WantSetupControll,
                                             m_pPanel.get(),
                                             [&](const QString& strName)
                                             { m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName)); });
                        }),
              nullptr);
    ASSERT_EQ(m_pFilter->usedCells(), QList<int>({8}));
    m_pFilter->setQWidget(nullptr);
    tz::test::CRecordingFrame frame;
    frame.m_bUndo = true;
    {
        // The inner block releases the processor before the results are loaded from their files.
        TIfaceContainer<CImageProcessor> processor(new CImageProcessor({a, b}, m_pFilter.getIface(), &frame), false);
        ASSERT_EQ(processor->applyFilterSync(), QLM::REZ_OK);
    }
    // Each file is paired with its size, as the place has to be worked out per picture. 1200 x 800
    // has cells of 400 x 266 and puts the corner at (960, 635); 800 x 1200 has cells of 266 x 400
    // and puts it at (625, 970).
    for (const auto& [strPath, size] :
         {std::pair{a->name(true), QSize(1200, 800)}, std::pair{b->name(true), QSize(800, 1200)}})
    {
        SCOPED_TRACE(size.width());
        TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
        ASSERT_EQ(result->loadImage(strPath), QLM::REZ_OK);
        const QImage image = result->toQImage(false);
        const QPoint corner = WATERMARK::centred(WATERMARK::cell(8, WATERMARK::cellSize(size)), QSize(80, 60));
        // Half of 255 is 127.5, and the margin of 2 covers rounding. A place kept from the other
        // shape would miss this pixel.
        EXPECT_NEAR(qRed(image.pixel(corner + QPoint(40, 30))), 128, 2) << "the black middle at strength 0.5";
        EXPECT_EQ(qRed(image.pixel(corner - QPoint(5, 5))), 255);
    }
}

TEST_F(Watermark2Test, Screenshot)
{
    store("file", writeStamp(QStringLiteral("stamp.png"), QSize(200, 140)));
    const QImage image = tz::test::cameraLikeImage(QSize(1500, 1000));
    ImageItemContainer item = picture(7, image);
    tz::test::CFilterViewFrame host;
    // The view has to hold the picture before the filter is connected to it in the callback below.
    ASSERT_TRUE(host.showPicture(item, QSize(1000, 700)));
    makeFilter();
    ASSERT_NE(openPanel({item},
                        [&]
                        {
                            host.connectFilter(m_pFilter.getIface());
                            QObject::connect(m_pFilter.getIface(), &CWatermarkFilter2::signal_WantSetupControll,
                                             m_pPanel.get(),
                                             [&](const QString& strName)
                                             { m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(strName)); });
                        }),
              nullptr);
    EXPECT_TRUE(button(8)->isChecked());
    // The lambda grabs a checked and an unchecked button and compares one pixel near the corner of
    // each, so the two states must differ in exact colour and not just in isChecked().
    grabBeside(host.view(), QStringLiteral("watermark2_panel"),
               [&]
               {
                   EXPECT_EQ(QColor(button(8)->grab().toImage().pixel(10, 10)), QColor(250, 125, 127));
                   EXPECT_EQ(QColor(button(0)->grab().toImage().pixel(10, 10)), QColor(180, 180, 180));
               });
    // The filter belongs to the fixture and outlives the local host, so the two are parted before
    // the host goes out of scope.
    host.disconnectFilter(m_pFilter.getIface());
}

namespace
{
// Works with an actual view and an apply that ends in a file, where the fixture above calls the
// filter directly. That lets the pixels on screen be compared with the saved ones.
class Watermark2ViewTest : public tz::test::TProcessorPanelTest<CWatermarkFilter2>
{
protected:
    QLM::CMD_IDS command() const override { return c_eWatermark2; }

    QString writeStampFile(const QSize& size)
    {
        const QString strPath = m_oDir.filePath(QStringLiteral("stamp.png"));
        EXPECT_TRUE(stamp(size).save(strPath));
        return strPath;
    }
    // A mouse event at a picture point, as the view's scene hands it to the filter.
    void mouse(CWatermarkFilter2* pFilter, QLM::REMOTE_EVENTS id, const QPoint& point)
    {
        // The lambda passes what the helper builds straight to the filter's slot, so the drag runs
        // through the same entry as other remote events.
        tz::test::sendSceneMouse(id, point, m_pFrame->view()->viewport(), nullptr,
                                 [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 { pFilter->slot_RemoteEvent(e, payload); });
    }
};

// What the viewport shows, painted as on the screen: into the window's own picture (the viewport's place in
// it given to the filter's painter) and into a picture of the viewport alone.
std::vector<QImage> shown(QWidget* pViewport)
{
    // Paints at once and does not wait for the event loop, so the grab below gets the present
    // state.
    pViewport->repaint();
    const QImage window = pViewport->screen()->grabWindow(pViewport->window()->winId()).toImage();
    // Where the viewport sits in its window. It is the offset for cutting the viewport out of the
    // window's picture.
    const QPoint at = pViewport->mapTo(pViewport->window(), QPoint(0, 0));
    QImage alone(pViewport->size(), QImage::Format_RGB32);
    // Here the viewport's corner is the image's own origin, so a filter that ignores the painter's
    // offset could match in one picture but not in both.
    pViewport->render(&alone);
    return {window.copy(QRect(at, pViewport->size())).convertToFormat(QImage::Format_RGB32), alone};
}
} // namespace

TEST_F(Watermark2ViewTest, AtZoomOneTheViewShowsTheAppliedPixels)
{
    // Odd sizes: the grid's cells and the watermark's centring round; one watermark dragged over the
    // picture's left edge, the slider at 30 (strength 0.7).
    store("file", writeStampFile(QSize(81, 61)));
    store("watermark_position", QStringLiteral("3,4"));
    // Cells are 150 x 111, with one column left over. The 81 x 61 stamp starts at (35, 136) in
    // cell 3 and at (185, 136) in cell 4, with each half rounded down.
    const QImage image = tz::test::cameraLikeImage(QSize(451, 333));
    CWatermarkFilter2* pFilter = openProcessorPanel(image, QSize(601, 451));
    ASSERT_NE(pFilter, nullptr);
    ASSERT_EQ(pFilter->usedCells(), QList<int>({3, 4}));
    // Set on the slider itself, so the value reaches the filter by way of the panel; settle()
    // follows before the view is looked at.
    control<QSlider>("sl_Transparent")->setValue(30);
    settle();
    VIEWER::CMainView* pView = m_pFrame->view();
    pView->scale(1.0, false);
    settle();
    // Fatal, because comparing pixel by pixel means nothing unless one picture pixel covers
    // exactly one view pixel.
    ASSERT_NEAR(pView->transform().m11(), 1.0, 1e-9);
    QWidget* pViewport = pView->viewport();
    // Held 40 pixels right of the watermark's left edge, let go 10 pixels right of the picture's.
    const QPoint from = *pFilter->point(3) + QPoint(40, 30);
    mouse(pFilter, QLM::RE_MOUSE_PRESS, from);
    // The hold is 40 pixels in from the stamp's left edge, so letting go at x = 10 puts that edge
    // at 10 - 40 = -30; the corner rises by 7, from 136 to 129.
    mouse(pFilter, QLM::RE_MOUSE_MOVE, QPoint(10, from.y() - 7));
    mouse(pFilter, QLM::RE_MOUSE_RELEASE, QPoint(10, from.y() - 7));
    ASSERT_EQ(pFilter->point(3)->x(), -30);
    settle();
    // The picture's origin in viewport coordinates. It is added to each picture pixel to find it
    // in the shots.
    const QPoint corner = pView->mapFromScene(QPointF(0, 0));
    // Taken before apply(), while the view still shows the filter's preview.
    const std::vector<QImage> shots = shown(pViewport);
    apply();
    const QImage saved = QImage(m_strPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), image.size());
    const QImage original = image.convertToFormat(QImage::Format_RGB32);
    for (size_t nShot = 0; nShot < shots.size(); ++nShot)
    {
        SCOPED_TRACE(nShot == 0 ? "the window" : "the viewport alone");
        const QImage& shot = shots[nShot];
        int nDiffer = 0, nStamped = 0;
        // The view's shade darkens the picture's outermost pixels: they are left out.
        const int nShade = 12;
        for (int y = nShade; y < image.height() - nShade; ++y)
            for (int x = nShade; x < image.width() - nShade; ++x)
            {
                const QPoint at = corner + QPoint(x, y);
                // Checked before reading, since QImage::pixel() needs a position inside the image;
                // it fails if part of the compared area is out of view.
                ASSERT_TRUE(shot.rect().contains(at));
                nDiffer += shot.pixel(at) != saved.pixel(x, y);
                // Counts pixels changed from the original, so that no differences cannot pass when
                // nothing was drawn. The centre square has 41 x 31 pixels. The dragged one covers
                // columns -10 to 30, of which 12 to 30 are compared, 19 x 31 pixels and thus above
                // the 10 x 31 asked for.
                nStamped += saved.pixel(x, y) != original.pixel(x, y);
            }
        EXPECT_EQ(nDiffer, 0);
        // Both watermarks' black squares, the dragged one cut by the edge.
        EXPECT_GT(nStamped, 41 * 31 + 10 * 31);
    }
    // The black middle of the centre watermark darkens by the strength.
    const QPoint middle =
        WATERMARK::centred(WATERMARK::cell(4, WATERMARK::cellSize(image.size())), QSize(81, 61)) + QPoint(40, 30);
    // The point is (185 + 40, 136 + 30) = (225, 166), inside the black square; a strength of 0.7
    // leaves 0.3 of the red.
    EXPECT_NEAR(qRed(saved.pixel(middle)), qRed(original.pixel(middle)) * 0.3, 1.5);
}
