// The colour-tone tool: sliders and presets and which of them ask for a preview, the preset icons made at
// the first prepare without control updates meanwhile, automatic balance, the neutral-point pick with its
// cursors (and a cache that holds no picture or a smaller one), its panel form, and the tool run through
// the image processor: tiles give the pixels of one whole call, and the panel gets its icons.

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "CImageProcessor.h"
#include "CUILoader.h"
#include "Cache/CCache.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CColorCorrection.h"
#include "Settings/CSettings.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
// The folder that SetUp() registers and that picture() puts its images into.
constexpr quint64 c_nFolder = 300;
const QLM::CMD_IDS c_eId = QLM::CMD_IDS(1004);

void deliverQueued()
{
    // Delivers the queued signal and slot calls of this thread, and no other kind of posted event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

QStringList names(const QSignalSpy& spy)
{
    // Takes the first argument of each emission in the order they came, so comparing with a list
    // checks order and count as well as names.
    QStringList lst;
    for (const QList<QVariant>& args : spy)
        lst << args.at(0).toString();
    return lst;
}

bool sameCursor(const QCursor& a, const QCursor& b)
{
    if (a.shape() != b.shape())
        return false;
    // Every cursor made from a pixmap has the shape BitmapCursor, so for these the shape says
    // nothing and the hot spot and the pixels have to be compared.
    if (a.shape() != Qt::BitmapCursor)
        return true;
    return a.hotSpot() == b.hotSpot() && a.pixmap().toImage() == b.pixmap().toImage();
}

QCursor normalCursor()
{
    return CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_114);
}

QCursor pickerCursor()
{
    return CSettings::getInstance().cursor(CSettings::SETTING_CURSOR_122);
}

// Left third red, middle third a warm grey-green, right third blue, over a given size.
QImage thirdsImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    // Integer division; the middle part takes the remainder. A width of 40 gives 13, 14 and 13
    // columns, a width of 600 gives 200 each.
    const int w = size.width() / 3;
    painter.fillRect(QRect(0, 0, w, size.height()), QColor(220, 40, 30));
    painter.fillRect(QRect(w, 0, size.width() - 2 * w, size.height()), QColor(90, 160, 70));
    painter.fillRect(QRect(size.width() - w, 0, w, size.height()), QColor(30, 50, 210));
    return image;
}

// Left half orange, right half neutral grey.
QImage warmAndGreyImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    // At a width of 40 the columns 0 to 19 are orange and 20 to 39 grey; the picking tests choose
    // their positions by this.
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(230, 140, 60));
    return image;
}

// A small landscape under a warm evening light: sky, sun, hills, a road and a grey stone.
QImage landscapeImage(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All positions are fractions of the size, so the scene keeps its layout at any size. Each
    // shape covers what was painted before it, so the order of the calls matters.
    const int w = size.width(), h = size.height();
    QLinearGradient sky(0, 0, 0, h * 0.55);
    sky.setColorAt(0, QColor(70, 110, 170));
    sky.setColorAt(1, QColor(235, 190, 140));
    painter.fillRect(QRect(0, 0, w, h), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 214, 140));
    painter.drawEllipse(QPointF(w * 0.72, h * 0.35), h * 0.08, h * 0.08);
    QLinearGradient hills(0, h * 0.45, 0, h);
    hills.setColorAt(0, QColor(110, 130, 60));
    hills.setColorAt(1, QColor(60, 80, 30));
    painter.setBrush(hills);
    QPainterPath path(QPointF(0, h * 0.6));
    // The curve is the skyline, from 0.6 of the height at the left to 0.52 at the right; the two
    // lines after it go round the bottom corners, so that the fill covers everything below.
    path.cubicTo(QPointF(w * 0.3, h * 0.42), QPointF(w * 0.6, h * 0.7), QPointF(w, h * 0.52));
    path.lineTo(w, h);
    path.lineTo(0, h);
    painter.drawPath(path);
    painter.setBrush(QColor(150, 140, 125));
    painter.drawPolygon(QPolygonF(
        {QPointF(w * 0.45, h), QPointF(w * 0.55, h * 0.62), QPointF(w * 0.58, h * 0.62), QPointF(w * 0.75, h)}));
    painter.setBrush(QColor(128, 128, 128));
    painter.drawEllipse(QPointF(w * 0.2, h * 0.85), w * 0.06, h * 0.05);
    return image;
}

TIfaceContainer<CFIBitmap> bitmapOf(const QImage& image)
{
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(image.size()), false);
    // The row copy below counts four bytes a pixel, so any other format has to be converted first.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Copied row by row because the two images may pad their rows differently. The row offset is
    // computed in 64 bits, so it can't overflow an int.
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(bitmap->bits() + qint64(y) * bitmap->pitch(), argb.constScanLine(y), size_t(argb.width()) * 4);
    return bitmap;
}

bool samePixels(const TIfaceContainer<CFIBitmap>& a, const TIfaceContainer<CFIBitmap>& b)
{
    // Must come first: the loop below reads both bitmaps with the size of the first.
    if (a->size() != b->size())
        return false;
    // Compares only the four bytes of each pixel in a row; padding after the last pixel may
    // differ.
    for (int y = 0; y < a->height(); ++y)
        if (std::memcmp(a->bits() + qint64(y) * a->pitch(), b->bits() + qint64(y) * b->pitch(), size_t(a->width()) * 4))
            return false;
    return true;
}

// Gives each test a fresh filter with a spy on each of its two signals, a catalogue folder for its
// pictures and an empty cache. The panel and the processor stay empty until a test makes them, and
// TearDown() takes everything apart in a fixed order.
class ColorCorrectionTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        // The cache outlives a single test, and shownPicture() uses the same id each time; a
        // bitmap left over from another test would be read in place of the new one.
        clearCache();
        catalog().addFolder(c_nFolder, QStringLiteral("Тон"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        m_pFilter = TIfaceContainer<CColorCorrection>(new CColorCorrection(c_eId, nullptr), false);
        // The spies attach to the filter just made, so they are created after it and record
        // everything from its first signal on.
        m_pSetups = std::make_unique<QSignalSpy>(m_pFilter.getIface(), &CColorCorrection::signal_WantSetupControll);
        m_pCommands = std::make_unique<QSignalSpy>(m_pFilter.getIface(), &CColorCorrection::signal_RemoteCommand);
    }
    void TearDown() override
    {
        // The processor works with the filter and the frame, so its work is cancelled and waited
        // for before anything it uses is released.
        if (!m_pProcessor.isEmpty())
        {
            m_pProcessor->cancelFilter(true);
            m_pProcessor->waitFilter();
            m_pProcessor = nullptr;
        }
        // The spies watch the filter and the panel was handed to it, so all three go before the
        // filter does.
        m_pSetups.reset();
        m_pCommands.reset();
        m_pPanel.reset();
        m_pFilter = nullptr;
        // Calls still queued are delivered while the undo service exists; deferred deletions come
        // last, when all the releases above have been made.
        deliverQueued();
        CUndoRedo::getInstance().destroy();
        clearCache();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void clearCache()
    {
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
    }

    // A PNG of the picture entered into the fake catalogue; its item.
    ImageItemContainer picture(quint64 nId, const QImage& image)
    {
        // The id is part of the file name, so pictures with different ids don't overwrite each
        // other in the shared folder.
        const QString strName = QStringLiteral("t%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(tz::test::writePicture(image, strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        return provider().imageItem(nId);
    }

    // The real panel, built without a processor and handed to the filter.
    QWidget* loadPanel()
    {
        QIODevice* pForm = m_pFilter->uiFile();
        EXPECT_NE(pForm, nullptr);
        // Null when the form is missing or can't be opened; callers check for it before using the
        // panel.
        if (!pForm || !pForm->open(QIODevice::ReadOnly))
            return nullptr;
        CUILoader loader(nullptr, nullptr);
        m_pPanel.reset(loader.load(pForm));
        // The filter keeps this file object and answers it again later, so it is left closed as it
        // was found.
        pForm->close();
        // The filter gets a plain pointer; the fixture's unique_ptr stays the owner and deletes
        // the panel in TearDown().
        m_pFilter->setQWidget(m_pPanel.get());
        return m_pPanel.get();
    }

    // Sends a button release at a position given in pixels of the picture and answers whether the
    // filter is still picking: true means that the pick goes on.
    bool release(const QPointF& position, Qt::MouseButton button, QWidget* pView)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
        event.setScenePos(position);
        event.setButton(button);
        event.setWidget(pView);
        // The event lives on the stack and travels as a pointer inside the variant. That works
        // because the slot is called directly and is done with it before this function returns.
        m_pFilter->slot_RemoteEvent(QLM::RE_MOUSE_RELEASE, QVariant::fromValue(&event));
        return m_pFilter->isPicking();
    }
    void move(QWidget* pView)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseMove);
        // Only the widget is set: a move is sent to tell the filter which view it is over, and the
        // position plays no part in these tests.
        event.setWidget(pView);
        m_pFilter->slot_RemoteEvent(QLM::RE_MOUSE_MOVE, QVariant::fromValue(&event));
    }

    // An item whose picture is shown (its icons made) and whose bitmap the cache holds at the given size.
    ImageItemContainer shownPicture(const QImage& image, const QSize& cachedSize)
    {
        ImageItemContainer item = picture(7, image);
        m_pFilter->setImages({item});
        // setupGUI() marks the icons as pending and the next prepare() makes them, which also
        // sends signals. The order is needed to get that over with here.
        m_pFilter->setupGUI();
        m_pFilter->prepare(bitmapOf(image).getIface());
        // Drops what the set-up emitted, so that a test sees only the signals of its own steps.
        m_pSetups->clear();
        m_pCommands->clear();
        // An invalid size, such as QSize(), leaves the cache without a bitmap for the picture.
        if (cachedSize.isValid())
        {
            EXPECT_EQ(CCache::getInstance().pushImage(item, bitmapOf(image.scaled(cachedSize)), true), QLM::REZ_OK);
        }
        return item;
    }

    TIfaceContainer<CColorCorrection> m_pFilter;
    std::unique_ptr<QSignalSpy> m_pSetups;
    std::unique_ptr<QSignalSpy> m_pCommands;
    std::unique_ptr<QWidget> m_pPanel;
    // Declared before the processor, which is given its address, so the frame is still there when
    // the processor is destroyed.
    tz::test::CRecordingFrame m_oFrame;
    TIfaceContainer<CImageProcessor> m_pProcessor;
};
} // namespace

TEST_F(ColorCorrectionTest, AnswersAsTheColourToneTool)
{
    EXPECT_EQ(m_pFilter->name(), QStringLiteral("Цветовой тон"));
    EXPECT_TRUE(m_pFilter->hasGUI());
    EXPECT_TRUE(m_pFilter->isTileable());
    EXPECT_FALSE(m_pFilter->changesGeometry());
    EXPECT_FALSE(m_pFilter->worksOnFile());
    // True even for a new filter whose values are all zero.
    EXPECT_TRUE(m_pFilter->hasChanges());
    EXPECT_EQ(m_pFilter->getQObject(), m_pFilter.getIface());
    auto* pFile = qobject_cast<QFile*>(m_pFilter->uiFile());
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pFile->fileName(), QStringLiteral(":/FiltersUI/color_tone.ui"));
    EXPECT_FALSE(pFile->isOpen());
    EXPECT_EQ(m_pFilter->uiFile(), pFile) << "kept for later requests";
    EXPECT_TRUE(pFile->exists());
}

TEST_F(ColorCorrectionTest, OneSliderStepAsksForAPreviewAndTheEchoDoesNot)
{
    // Controls send whole hundredths: 1 becomes 0.01. The answer tells whether the value changed
    // and so whether a preview is due; the same 1 sent again answers false.
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("paramTemp"), 1));
    EXPECT_DOUBLE_EQ(m_pFilter->temperature(), 0.01);
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("paramTemp"), 1));
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("paramTint"), -1));
    EXPECT_DOUBLE_EQ(m_pFilter->tint(), -0.01);
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("sp_Tresh"), 40)) << "the spin box of a pair is not a value";

    // A pick leaves values between the hundredths; the panel shows them rounded, and its echo is no change.
    m_pFilter->setFromWhite(SRgbColour{0.62, 0.5, 0.41});
    const double fPicked = m_pFilter->temperature();
    // Makes sure that the picked value really lies between two hundredths; on an exact one the
    // rounding checked below would not show.
    ASSERT_NE(qRound(fPicked * 100) / 100.0, fPicked);
    QSlider slider;
    slider.setObjectName(QStringLiteral("paramTemp"));
    slider.setRange(-100, 100);
    // Stands in for the panel: each change of the slider goes back to the filter, and its answer
    // is kept.
    QList<bool> lstAnswers;
    QObject::connect(&slider, &QSlider::valueChanged,
                     [&](int nValue) { lstAnswers << m_pFilter->changeParam(slider.objectName(), nValue); });
    // Called after the connection is made, so that the echo of setting the slider is caught.
    m_pFilter->setGUISettings(&slider);
    EXPECT_EQ(slider.value(), qRound(fPicked * 100));
    // The filter has taken over the value that the slider shows, which is why the echo finds
    // nothing to change.
    EXPECT_DOUBLE_EQ(m_pFilter->temperature(), qRound(fPicked * 100) / 100.0);
    // Exactly one echo came, and it asked for no preview.
    EXPECT_EQ(lstAnswers, QList<bool>{false});
}

TEST_F(ColorCorrectionTest, NearlyZeroTemperatureAndTintGiveExactlyNoShift)
{
    const TIfaceContainer<CFIBitmap> bitmap = bitmapOf(thirdsImage(QSize(90, 60)));
    // Starts from settings with a real shift, so that the zeros below show that prepare() computed
    // the shifts again and didn't just leave initial values.
    m_pFilter->changeParam(QStringLiteral("paramTemp"), 35);
    m_pFilter->changeParam(QStringLiteral("paramTint"), -20);
    m_pFilter->prepare(bitmap.getIface());
    EXPECT_NE(m_pFilter->balanceShift(0), 0);
    m_pFilter->changeParam(QStringLiteral("paramTemp"), 0);
    m_pFilter->changeParam(QStringLiteral("paramTint"), 0);
    // The shifts follow the settings only at prepare(), so it has to be repeated after the sliders
    // change.
    m_pFilter->prepare(bitmap.getIface());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(m_pFilter->balanceShift(k), 0.0) << k;

    // Neutral settings leave the pixels as they are.
    TIfaceContainer<CFIBitmap> result(bitmap->clone(), false);
    EXPECT_EQ(m_pFilter->filter(bitmap.getIface(), result.getIface(), QRect(0, 0, 90, 60)), QLM::REZ_OK);
    EXPECT_TRUE(samePixels(result, bitmap));
}

TEST_F(ColorCorrectionTest, PresetsSetTemperatureTintAndSaturationOnce)
{
    const struct
    {
        // Each row differs from the one before it, so each first press is a change: sepia raises
        // the temperature from 0 to 1, and reset brings it back to 0 and the saturation from -1 to
        // 0.
        const char* pName;
        double t, n, s;
    } cases[] = {{"pbDesaturated", 0, 0, -1}, {"pbSepia", 1, 0, -1}, {"pbReset", 0, 0, 0}};
    m_pFilter->changeParam(QStringLiteral("paramTemp"), 40);
    for (const auto& c : cases)
    {
        m_pSetups->clear();
        m_pCommands->clear();
        EXPECT_TRUE(m_pFilter->changeParam(QString::fromLatin1(c.pName), true)) << c.pName;
        // The second press finds the values already in place. It must also stay silent: the counts
        // below cover both presses and still show three control updates and one preview.
        EXPECT_FALSE(m_pFilter->changeParam(QString::fromLatin1(c.pName), true)) << c.pName << " twice";
        EXPECT_DOUBLE_EQ(m_pFilter->temperature(), c.t);
        EXPECT_DOUBLE_EQ(m_pFilter->tint(), c.n);
        EXPECT_DOUBLE_EQ(m_pFilter->saturation(), c.s);
        EXPECT_EQ(names(*m_pSetups), (QStringList{"paramTemp", "paramTint", "paramSaturation"}));
        ASSERT_EQ(m_pCommands->count(), 1) << "one preview";
        EXPECT_EQ(m_pCommands->at(0).at(0).value<QLM::CMD_REMOTE_IDS>(), QLM::RC_PARAMS_CHANGED);
        // The command carries no data.
        EXPECT_FALSE(m_pCommands->at(0).at(1).isValid());
    }
}

TEST_F(ColorCorrectionTest, AutomaticBalanceRunsOnceAtTheNextPrepare)
{
    const TIfaceContainer<CFIBitmap> bitmap = bitmapOf(warmAndGreyImage(QSize(80, 60)));
    // A saturation other than zero, to show that the automatic balance resets it.
    m_pFilter->changeParam(QStringLiteral("paramSaturation"), 30);
    // The press only sets a mark, because the colours to measure come with the next prepare(). A
    // second press while the mark stands changes nothing and answers false.
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("pbAutoBalance"), true));
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("pbAutoBalance"), true));
    EXPECT_TRUE(m_pFilter->isAutoBalancePending());
    m_pFilter->prepare(bitmap.getIface());
    EXPECT_FALSE(m_pFilter->isAutoBalancePending());
    EXPECT_DOUBLE_EQ(m_pFilter->saturation(), 0);
    // The mean of the picture is orange: the balance cools it.
    EXPECT_LT(m_pFilter->temperature(), -0.05);
    // The mean of the orange (230, 140, 60) and the grey (128, 128, 128) halves is about (179,
    // 134, 94), so red is well above blue.
    EXPECT_GT(m_pFilter->meanColour().r, m_pFilter->meanColour().b);
    // The saturation is reported before the two values of the balance.
    EXPECT_EQ(names(*m_pSetups), (QStringList{"paramSaturation", "paramTemp", "paramTint"}));
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("pbAutoBalance"), true)) << "pending again";

    // A grey picture needs no correction, even when the engine measured another picture before.
    TIfaceContainer<CColorCorrection> fresh(new CColorCorrection(c_eId, nullptr), false);
    QImage grey(60, 40, QImage::Format_ARGB32);
    grey.fill(QColor(120, 120, 120));
    fresh->changeParam(QStringLiteral("pbAutoBalance"), true);
    fresh->prepare(bitmapOf(grey).getIface());
    EXPECT_NEAR(fresh->temperature(), 0, 0.01);
    EXPECT_NEAR(fresh->tint(), 0, 0.01);
    fresh = nullptr;
}

TEST_F(ColorCorrectionTest, SaturationCountsOnlyAsAnIntAndEndsPicking)
{
    m_pFilter->changeParam(QStringLiteral("pbPicker"), true);
    // The value equals the 25 sent below, but as a double it is ignored altogether: the saturation
    // stays and so does the pick.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("paramSaturation"), 25.0));
    EXPECT_TRUE(m_pFilter->isPicking());
    // As an int the same number is taken, becomes 0.25 and ends the pick.
    EXPECT_TRUE(m_pFilter->changeParam(QStringLiteral("paramSaturation"), 25));
    EXPECT_DOUBLE_EQ(m_pFilter->saturation(), 0.25);
    EXPECT_FALSE(m_pFilter->isPicking());
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("paramSaturation"), 25));
}

TEST_F(ColorCorrectionTest, FirstPrepareMakesThePresetIconsSilentlyThenAsksForTheirButtons)
{
    // One picture smaller than the 64 by 64 icon and one larger: the first can't fill the icon and
    // leaves its corner transparent, the second covers it.
    const struct
    {
        QSize size;
        bool bTransparentCorner;
    } cases[] = {{QSize(40, 30), true}, {QSize(600, 200), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size.width());
        TIfaceContainer<CColorCorrection> filter(new CColorCorrection(c_eId, nullptr), false);
        QSignalSpy setups(filter.getIface(), &CColorCorrection::signal_WantSetupControll);
        QSignalSpy commands(filter.getIface(), &CColorCorrection::signal_RemoteCommand);
        // Adding the width gives the two pictures different ids, 90 and 650, in the one catalogue.
        filter->setImages({picture(50 + c.size.width(), thirdsImage(c.size))});
        EXPECT_TRUE(filter->setupGUI());
        EXPECT_EQ(filter->pictureSize(), c.size);
        // From here until the first prepare() the icons are pending.
        EXPECT_TRUE(filter->isMakingIcons());
        filter->changeParam(QStringLiteral("paramTemp"), -30);
        filter->changeParam(QStringLiteral("paramSaturation"), 20);
        filter->changeParam(QStringLiteral("pbReset"), true); // while icons are pending: no control update
        EXPECT_TRUE(setups.isEmpty());
        EXPECT_TRUE(commands.isEmpty());
        // The reset above has put both values back to zero. They are set again because prepare()
        // tries out the presets for the icons and must then restore these.
        filter->changeParam(QStringLiteral("paramTemp"), -30);
        filter->changeParam(QStringLiteral("paramSaturation"), 20);

        const TIfaceContainer<CFIBitmap> bitmap = bitmapOf(thirdsImage(c.size));
        filter->prepare(bitmap.getIface());
        EXPECT_FALSE(filter->isMakingIcons());
        // One request for each button that has an icon, in this order, and none for the sliders,
        // although the presets changed their values for a while.
        EXPECT_EQ(names(setups), (QStringList{"pbDesaturated", "pbSepia", "pbAutoBalance"}));
        // Trying out the presets must not ask for previews.
        EXPECT_TRUE(commands.isEmpty());
        EXPECT_DOUBLE_EQ(filter->temperature(), -0.3) << "restored";
        EXPECT_DOUBLE_EQ(filter->tint(), 0);
        EXPECT_DOUBLE_EQ(filter->saturation(), 0.2);

        const QImage bw = filter->presetIcon(CColorCorrection::ICON_DESATURATED);
        const QImage sepia = filter->presetIcon(CColorCorrection::ICON_SEPIA);
        const QImage automatic = filter->presetIcon(CColorCorrection::ICON_AUTO_BALANCE);
        for (const QImage* pIcon : {&bw, &sepia, &automatic})
            EXPECT_EQ(pIcon->size(), QSize(64, 64));
        EXPECT_EQ(qAlpha(bw.pixel(0, 0)) == 0, c.bTransparentCorner);
        EXPECT_EQ(qAlpha(sepia.pixel(32, 32)), 255);
        const QRgb grey = bw.pixel(32, 32);
        // With the saturation at -1 all three channels are equal.
        EXPECT_TRUE(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey));
        const QRgb warm = sepia.pixel(32, 32);
        // The margin of 20 asks for a clearly warm tone, not a rounding difference.
        EXPECT_GT(qRed(warm), qBlue(warm) + 20);
        EXPECT_TRUE(qRed(grey) == qGreen(grey));
        if (!c.bTransparentCorner)
        {
            // The centred square of the wide picture is its middle third.
            const QRgb corner = automatic.pixel(1, 1);
            // In a picture of 600 by 200 the centred square covers the columns 200 to 399, which
            // are just the green-grey third (90, 160, 70). A square cut anywhere else would show
            // red or blue in one of its corners.
            EXPECT_GT(qGreen(corner), qRed(corner));
            EXPECT_GT(qGreen(corner), qBlue(corner));
        }

        // The buttons take the icons as pixmaps on the GUI thread.
        QToolButton button;
        // The filter knows a control by its object name, so a bare button with the right name will
        // do in place of the panel.
        button.setObjectName(QStringLiteral("pbSepia"));
        filter->setGUISettings(&button);
        EXPECT_FALSE(button.icon().isNull());

        setups.clear();
        filter->prepare(bitmap.getIface());
        EXPECT_TRUE(setups.isEmpty()) << "icons only once";
    }
}

TEST_F(ColorCorrectionTest, PickerCursorGoesToThePanelAndToTheViewAtItsNextMove)
{
    shownPicture(warmAndGreyImage(QSize(40, 30)), QSize(40, 30));
    QWidget* pPanel = loadPanel();
    ASSERT_NE(pPanel, nullptr);
    QWidget view;
    // Starting a pick changes no value, so the answer is false and no preview is due.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("pbPicker"), true));
    EXPECT_TRUE(m_pFilter->isPicking());
    EXPECT_TRUE(sameCursor(pPanel->cursor(), pickerCursor()));
    EXPECT_TRUE(sameCursor(pPanel->findChild<QWidget*>(QStringLiteral("pbPicker"))->cursor(), pickerCursor()));
    // The panel was handed to the filter and gets the cursor at once, but the view is known only
    // from the mouse events that name it. Until one arrives its cursor is pending.
    EXPECT_TRUE(m_pFilter->isViewCursorPending());
    move(&view);
    EXPECT_TRUE(sameCursor(view.cursor(), pickerCursor()));
    EXPECT_FALSE(m_pFilter->isViewCursorPending());

    // A right-button release ends the pick with nothing changed.
    EXPECT_FALSE(release(QPointF(5, 5), Qt::RightButton, &view));
    EXPECT_DOUBLE_EQ(m_pFilter->temperature(), 0);
    EXPECT_TRUE(m_pCommands->isEmpty());
    EXPECT_TRUE(sameCursor(view.cursor(), normalCursor()));
    EXPECT_TRUE(sameCursor(pPanel->cursor(), normalCursor()));
    // The button doesn't take the panel's normal cursor but has a pointing hand of its own.
    EXPECT_EQ(pPanel->findChild<QWidget*>(QStringLiteral("pbPicker"))->cursor().shape(), Qt::PointingHandCursor);

    // A release outside the picture keeps picking on.
    m_pFilter->changeParam(QStringLiteral("pbPicker"), true);
    // Just past the right, left and bottom edges of the 40 by 30 picture. The second one matters
    // most: cutting -0.6 to an int gives 0, which would pass for the first column.
    for (const QPointF& outside : {QPointF(40.2, 5), QPointF(-0.6, 5), QPointF(10, 30.4)})
        EXPECT_TRUE(release(outside, Qt::LeftButton, &view));
    EXPECT_TRUE(m_pCommands->isEmpty());
    EXPECT_TRUE(m_pFilter->isPicking());
}

TEST_F(ColorCorrectionTest, PickingAGreyPixelNeedsNoCorrectionAndAWarmOneCools)
{
    tz::test::CLoggingSwitch logging;
    shownPicture(warmAndGreyImage(QSize(40, 30)), QSize(40, 30));
    QWidget view;
    // Starts away from neutral, so that the zero after the pick is a value set by it.
    m_pFilter->changeParam(QStringLiteral("paramTemp"), 50);
    m_pFilter->changeParam(QStringLiteral("pbPicker"), true);
    // Column 30 lies in the grey half, which begins at 20.
    EXPECT_FALSE(release(QPointF(30, 15), Qt::LeftButton, &view));
    EXPECT_NEAR(m_pFilter->temperature(), 0, 0.001);
    EXPECT_NEAR(m_pFilter->tint(), 0, 0.001);
    // A pick updates temperature and tint only; the saturation is left alone.
    EXPECT_EQ(names(*m_pSetups), (QStringList{"paramTemp", "paramTint"}));
    ASSERT_EQ(m_pCommands->count(), 1);
    EXPECT_EQ(m_pCommands->at(0).at(0).value<QLM::CMD_REMOTE_IDS>(), QLM::RC_PARAMS_CHANGED);
    EXPECT_TRUE(sameCursor(view.cursor(), normalCursor()));

    m_pFilter->changeParam(QStringLiteral("pbPicker"), true);
    // Column 5 lies in the orange half. A colour with more red than blue needs a negative
    // temperature.
    EXPECT_FALSE(release(QPointF(5, 5), Qt::LeftButton, &view));
    EXPECT_LT(m_pFilter->temperature(), -0.1);
}

TEST_F(ColorCorrectionTest, PickReadsTheCachedBitmapAtItsOwnSizeAndNothingWithoutOne)
{
    // The cache holds the picture at half size: the position is scaled to it.
    shownPicture(warmAndGreyImage(QSize(400, 300)), QSize(200, 150));
    QWidget view;
    m_pFilter->changeParam(QStringLiteral("pbPicker"), true);
    // At half size (399, 299) becomes (199.5, 149.5), which must be cut to (199, 149): rounding up
    // would give column 200, outside the cached bitmap.
    EXPECT_FALSE(release(QPointF(399, 299), Qt::LeftButton, &view)) << "the last pixel of the picture";
    EXPECT_NEAR(m_pFilter->temperature(), 0, 0.001) << "read from the grey half";
    m_pFilter->changeParam(QStringLiteral("pbPicker"), true);
    // Scaled to (10, 145), in the orange half, which takes up the columns 0 to 99.
    EXPECT_FALSE(release(QPointF(20, 290), Qt::LeftButton, &view));
    EXPECT_LT(m_pFilter->temperature(), -0.1) << "read from the warm half";

    // No bitmap in the cache: nothing is read and the pick waits for the next click.
    clearCache();
    m_pCommands->clear();
    m_pFilter->changeParam(QStringLiteral("pbPicker"), true);
    // True: the pick is still on, unlike after a successful read.
    EXPECT_TRUE(release(QPointF(300, 100), Qt::LeftButton, &view));
    EXPECT_TRUE(m_pCommands->isEmpty());
}

TEST_F(ColorCorrectionTest, PickWithoutAPictureInTheListEndsIt)
{
    QWidget view;
    m_pFilter->changeParam(QStringLiteral("pbPicker"), true);
    // Here there is no picture at all to wait for, so the pick ends, whereas a picture that is
    // only absent from the cache keeps it going.
    EXPECT_FALSE(release(QPointF(1, 1), Qt::LeftButton, &view));
    EXPECT_TRUE(m_pCommands->isEmpty());
}

TEST_F(ColorCorrectionTest, SetupWithoutAPictureLogsTheAssertion)
{
    tz::test::CLoggingSwitch logging;
    // Set up before the call, so that the message is caught as it is written.
    tz::test::CMessageCapture capture;
    // The assertion only logs: the set-up goes on and still answers true.
    EXPECT_TRUE(m_pFilter->setupGUI());
    EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(!lstImages.isEmpty()) == 0")));
    // The size of a default QSize, which is invalid; no picture has supplied one.
    EXPECT_EQ(m_pFilter->pictureSize(), QSize(-1, -1));
}

TEST_F(ColorCorrectionTest, PanelFormHoldsTheControlsOfTheTool)
{
    QWidget* pPanel = loadPanel();
    ASSERT_NE(pPanel, nullptr);
    EXPECT_TRUE(pPanel->property("isFilterFrame").toBool());
    EXPECT_TRUE(qobject_cast<QFrame*>(pPanel));
    const QList<QLabel*> lstLabels = pPanel->findChildren<QLabel*>();
    bool bTitle = false;
    for (QLabel* pLabel : lstLabels)
    {
        EXPECT_TRUE(pLabel->property("fixFont").toBool()) << pLabel->objectName().toStdString();
        // The title may be in any of the labels, so a hit is remembered while the loop goes on
        // checking the others.
        bTitle = bTitle || pLabel->text() == QStringLiteral("Изменение цветового тона");
    }
    EXPECT_TRUE(bTitle);

    const struct
    {
        const char* pSlider;
        const char* pSpin;
        const char* pTip;
    } sliders[] = {{"paramTemp", "sp_Tresh", "Цветовая температура"},
                   {"paramTint", "sp_Tresh_2", "Оттенок"},
                   {"paramSaturation", "sp_Tresh_3", "Насыщенность"}};
    for (const auto& s : sliders)
    {
        auto* pSlider = pPanel->findChild<QSlider*>(QString::fromLatin1(s.pSlider));
        auto* pSpin = pPanel->findChild<QSpinBox*>(QString::fromLatin1(s.pSpin));
        ASSERT_TRUE(pSlider && pSpin) << s.pSlider;
        // The range matches the filter's hundredths: -100 to 100 stands for -1 to 1.
        EXPECT_EQ(pSlider->minimum(), -100);
        EXPECT_EQ(pSlider->maximum(), 100);
        EXPECT_EQ(pSlider->singleStep(), 1);
        EXPECT_EQ(pSpin->minimum(), -100);
        EXPECT_EQ(pSpin->maximum(), 100);
        EXPECT_EQ(pSlider->toolTip(), QString::fromUtf8(s.pTip));
        // Nothing in the test connects the pair, so the value can reach the spin box only through
        // the form's own connections. The step after this one checks the way back.
        pSlider->setValue(37);
        EXPECT_EQ(pSpin->value(), 37) << "linked in the form";
        pSpin->setValue(-12);
        EXPECT_EQ(pSlider->value(), -12);
    }
    const struct
    {
        const char* pName;
        const char* pTip;
    } buttons[] = {{"pbPicker", "Выбор белого цвета на изображении"},
                   {"pbReset", "Вернуться к исходному цвету"},
                   {"pbDesaturated", "Черно/белая фотография"},
                   {"pbSepia", "Сепия"},
                   {"pbAutoBalance", "Автоматический подбор параметров"}};
    for (const auto& b : buttons)
    {
        // Looked up by the common base class, because the buttons are not all of one kind; the
        // presets with icons must be tool buttons, which the loop below checks.
        auto* pButton = pPanel->findChild<QAbstractButton*>(QString::fromLatin1(b.pName));
        ASSERT_NE(pButton, nullptr) << b.pName;
        EXPECT_EQ(pButton->toolTip(), QString::fromUtf8(b.pTip));
    }
    for (const char* pPreset : {"pbDesaturated", "pbSepia", "pbAutoBalance"})
        EXPECT_NE(pPanel->findChild<QToolButton*>(QString::fromLatin1(pPreset)), nullptr) << pPreset;
    auto* pOK = pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
    auto* pCancel = pPanel->findChild<QPushButton*>(QStringLiteral("ButtonCancel"));
    ASSERT_TRUE(pOK && pCancel);
    EXPECT_EQ(pOK->text(), QStringLiteral("Применить"));
    EXPECT_EQ(pCancel->text(), QStringLiteral("Отказаться"));
}

TEST_F(ColorCorrectionTest, TilesThroughTheProcessorGiveThePixelsOfOneWholeCall)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1100, 620));
    ImageItemContainer item = picture(20, image);
    // The same three values go to the second filter below; a change to one set must be made in
    // both.
    m_pFilter->changeParam(QStringLiteral("paramTemp"), -35);
    m_pFilter->changeParam(QStringLiteral("paramTint"), 15);
    m_pFilter->changeParam(QStringLiteral("paramSaturation"), -40);
    m_pProcessor =
        TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, m_pFilter.getIface(), &m_oFrame), false);
    ASSERT_EQ(m_pProcessor->applyFilterSync(), QLM::REZ_OK);
    TIfaceContainer<CFIBitmap> tiled(new CFIBitmap, false);
    // Reads the result back from the item's file. The picture was written as a PNG, which loses
    // nothing, so the pixels can be compared exactly.
    ASSERT_EQ(tiled->loadImage(item->name(true)), QLM::REZ_OK);

    // A filter of its own, so that nothing prepared during the tiled run can influence the
    // reference.
    TIfaceContainer<CColorCorrection> whole(new CColorCorrection(c_eId, nullptr), false);
    whole->changeParam(QStringLiteral("paramTemp"), -35);
    whole->changeParam(QStringLiteral("paramTint"), 15);
    whole->changeParam(QStringLiteral("paramSaturation"), -40);
    const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> expected(source->clone(), false);
    // The corrections are worked out here, from the whole picture, and filter() then applies them.
    whole->prepare(source.getIface());
    whole->filter(source.getIface(), expected.getIface(), QRect(0, 0, 1100, 620));
    EXPECT_TRUE(samePixels(tiled, expected));
    // Rules out that both results agree only because neither was changed.
    EXPECT_FALSE(samePixels(tiled, source));
    whole = nullptr;
}

TEST_F(ColorCorrectionTest, ProcessorShowsThePanelWithTheIconsAndAPreviewOfTheSection)
{
    const QImage image = landscapeImage(QSize(640, 480));
    ImageItemContainer item = picture(21, image);
    tz::test::CRecordingFrame& frame = m_oFrame;
    // The part of the picture that the frame reports as visible; its position goes along as a
    // rectangle in pixels of the picture.
    const QImage section = image.copy(100, 80, 320, 200);
    frame.setSection(section, QRectF(100, 80, 320, 200));
    m_pFilter->changeParam(QStringLiteral("paramTemp"), 45);
    m_pProcessor = TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, m_pFilter.getIface(), &frame), false);
    m_pProcessor->prepareFilter();
    // The panel is there as soon as the call returns, while the preview and the icons arrive
    // later.
    ASSERT_NE(frame.panel(), nullptr);
    auto* pSepia = frame.panel()->findChild<QToolButton*>(QStringLiteral("pbSepia"));
    ASSERT_NE(pSepia, nullptr);
    // Runs the event loop for up to ten seconds until both have come, in whichever order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.previews().isEmpty() && !pSepia->icon().isNull(); }, 10000));
    for (const char* pName : {"pbDesaturated", "pbAutoBalance"})
        EXPECT_FALSE(frame.panel()->findChild<QToolButton*>(QString::fromLatin1(pName))->icon().isNull()) << pName;

    // The preview is the section under the prepared correction.
    TIfaceContainer<CColorCorrection> reference(new CColorCorrection(c_eId, nullptr), false);
    reference->changeParam(QStringLiteral("paramTemp"), 45);
    // Prepared with the whole picture and not the section, since the corrections must not depend
    // on which part is visible.
    reference->prepare(bitmapOf(image).getIface());
    QImage source = section.convertToFormat(QImage::Format_ARGB32);
    // A deep copy: makePreview() writes to it while the source has to stay as it was for the
    // comparison below.
    QImage expected = source.copy();
    reference->makePreview(&source, &expected, QRectF(100, 80, 320, 200));
    const QPair<QImage, QRectF> preview = frame.previews().first();
    EXPECT_EQ(preview.second, QRectF(100, 80, 320, 200));
    EXPECT_EQ(preview.first.convertToFormat(QImage::Format_ARGB32), expected);
    // Rules out a preview that matches only because the correction did nothing.
    EXPECT_NE(expected, source);
    reference = nullptr;

    // The look: the previewed section beside the panel, in a window of their own.
    QWidget* pPanel = frame.panel();
    {
        // In a scope of its own, so that the window and its label are gone before the test ends.
        QWidget demo;
        auto* pLayout = new QHBoxLayout(&demo);
        auto* pView = new QLabel;
        pView->setPixmap(QPixmap::fromImage(preview.first));
        pLayout->addWidget(pView, 0, Qt::AlignTop);
        // The layout makes the window the parent of the panel, and the window would delete it
        // along with its other children; hence the move back at the end of the scope.
        pLayout->addWidget(pPanel);
        demo.setWindowTitle(m_pFilter->name());
        for (const char* pSlider : {"paramTemp", "paramTint", "paramSaturation"})
            m_pFilter->setGUISettings(pPanel->findChild<QSlider*>(QString::fromLatin1(pSlider)));
        tz::test::grabWidget(&demo, QStringLiteral("color_tone_panel"));
        pPanel->setParent(&frame); // back to its frame before the window goes
    }
}
