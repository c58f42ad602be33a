// The light and colour correction filters: what each control does to the engine and to the panel, the OK
// rule, the reset, the automatic analysis at the next prepare, the panel forms, both panels driven through
// the image processor, tiles against one whole call, and the one-click fix picture by picture.

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "CUILoader.h"
#include "Cache/CCache.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CImageCorrectionFilter.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
using tz::test::bitmapOf;
using tz::test::samePixels;

// Catalogue folder that picture() files its images under; SetUp() registers it before a test can
// add a picture.
constexpr quint64 c_nFolder = 310;
// The command id decides what the factory builds: 1000 and 1003 give the same filter class with
// different panels, 1001 the one-click fix. The last digit also goes into the picture id in
// processorPanel().
const QLM::CMD_IDS c_eManual = QLM::CMD_IDS(1000);
const QLM::CMD_IDS c_eEditor = QLM::CMD_IDS(1003);
const QLM::CMD_IDS c_eKolvant = QLM::CMD_IDS(1001);

// Runs the queued signal and slot calls waiting in this thread without entering an event loop.
// Deferred deletions are another event type and stay queued until TearDown() sends them
// separately.
void deliverQueued()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Gives the first argument of each recorded emission in the order of emission, repeats included,
// so comparing with a list checks order and count as well as the names.
QStringList names(const QSignalSpy& spy)
{
    QStringList lst;
    for (const QList<QVariant>& args : spy)
        lst << args.at(0).toString();
    return lst;
}

// A dull, dark and slightly blue picture with a bright window: the analysis finds work in every value.
QImage dullImage(const QSize& size)
{
    // The shapes scale with the size. For 200 x 150 the window is 50 x 37 pixels at (100, 30) and
    // the brown patch 40 x 25 at (25, 90), so small test pictures keep light, dark and coloured
    // areas alike.
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 34, 52));
    gradient.setColorAt(1, QColor(92, 96, 120));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(size.width() / 2, size.height() / 5, size.width() / 4, size.height() / 4),
                     QColor(200, 204, 215));
    painter.fillRect(QRect(size.width() / 8, size.height() * 3 / 5, size.width() / 5, size.height() / 6),
                     QColor(120, 70, 50));
    return image;
}

// Holds one filter at a time and reaches it in two ways: loadPanel() builds the panel alone and
// the test calls changeParam() itself, while processorPanel() lets the image processor put the
// panel into the recording frame and pass on what the controls do.
class ImageCorrectionFilterTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        // A fatal failure here skips the test body, but TearDown() still runs, so it has to cope
        // with members that were never filled.
        ASSERT_TRUE(tz::test::prepareUndoServices());
        // The cache is a singleton that outlives the test, so an entry left by an earlier one
        // could stand in for a picture written under the same id.
        clearCache();
        catalog().addFolder(c_nFolder, QStringLiteral("Свет"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
    }
    void TearDown() override
    {
        // The processor was given plain pointers to the filter and the frame. It is cancelled,
        // waited for and released first, so no work is running when the panel and the filter go.
        if (!m_pProcessor.isEmpty())
        {
            m_pProcessor->cancelFilter(true);
            m_pProcessor->waitFilter();
            m_pProcessor = nullptr;
        }
        m_pPanel.reset();
        m_pFilter = nullptr;
        // Calls still queued by the finished work are delivered now, before the undo service and
        // the cache entries they might touch are taken away.
        deliverQueued();
        CUndoRedo::getInstance().destroy();
        clearCache();
        // deleteLater() normally waits for an event loop. Sending the event by hand destroys those
        // objects here instead of letting them live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void clearCache()
    {
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
    }

    // The filter as the factory makes it for the command.
    CImageCorrectionFilter* make(QLM::CMD_IDS id)
    {
        // The new filter replaces the one in m_pFilter, so a pointer from an earlier make() must
        // not be used after the next call.
        m_pFilter = TIfaceContainer<CAbstractImageFilter>(CImageFilterProvider::getInstance().createFilter(id), false);
        // Gives null when the factory's object is not of this class. The factory test checks that
        // for both panel commands; the other tests use the pointer directly.
        return dynamic_cast<CImageCorrectionFilter*>(m_pFilter.getIface());
    }

    // Writes the image to the test's folder and registers it, so the processor can load it like a
    // real picture. Id 43 becomes c43.png. PNG is lossless, which lets tests compare results with
    // the image in memory pixel for pixel.
    ImageItemContainer picture(quint64 nId, const QImage& image)
    {
        const QString strName = QStringLiteral("c%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(tz::test::writePicture(image, strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        // The size is stored as sort values from the image itself, so the catalogue agrees with
        // the file.
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        return provider().imageItem(nId);
    }

    // The real panel of the filter, built without a processor and handed to it.
    QWidget* loadPanel(CImageCorrectionFilter* pFilter)
    {
        QIODevice* pForm = pFilter->uiFile();
        // An EXPECT and a null return, because gtest's ASSERT macros need a function returning
        // void. The caller stops the test with its own ASSERT_NE on the panel.
        EXPECT_NE(pForm, nullptr);
        if (!pForm || !pForm->open(QIODevice::ReadOnly))
            return nullptr;
        // With no processor behind the loader, moving a control here does not tell the filter;
        // only connections made inside the form work. Tests that need the way back connect it
        // themselves.
        CUILoader loader(nullptr, nullptr);
        // The fixture owns the panel and the filter gets a plain pointer. Loading another panel
        // destroys the previous one, together with any control pointers a test took from it.
        m_pPanel.reset(loader.load(pForm));
        pForm->close();
        pFilter->setQWidget(m_pPanel.get());
        return m_pPanel.get();
    }

    // The panel through the processor over the picture, with the frame showing a section of it.
    CImageCorrectionFilter* processorPanel(QLM::CMD_IDS id, const QImage& image)
    {
        CImageCorrectionFilter* pFilter = make(id);
        // The picture id comes from the command: 1003 % 10 is 3, so the editor's picture is 43 and
        // its file c43.png, while the manual panel gets 40.
        ImageItemContainer item = picture(40 + int(id) % 10, image);
        // The section is the top left quarter, 320 x 240 of a 640 x 480 picture, so a preview
        // covers less than the picture the analysis reads.
        m_oFrame.setSection(image.copy(0, 0, image.width() / 2, image.height() / 2),
                            QRectF(0, 0, image.width() / 2, image.height() / 2));
        m_pProcessor =
            TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, m_pFilter.getIface(), &m_oFrame), false);
        // The panel is in the frame when this returns: callers check m_oFrame.panel() straight
        // away, without running the event loop.
        m_pProcessor->prepareFilter();
        return pFilter;
    }
    // Looks in the frame's panel, not in m_pPanel, so it serves only tests that went through
    // processorPanel(). A name the panel lacks gives null, and callers use the result unchecked.
    QSlider* slider(const char* pName) { return m_oFrame.panel()->findChild<QSlider*>(QString::fromLatin1(pName)); }

    // Members are destroyed in reverse order, so the processor, declared last, goes before the
    // frame, the panel and the filter it works with. Keep that order when adding members.
    TIfaceContainer<CAbstractImageFilter> m_pFilter;
    std::unique_ptr<QWidget> m_pPanel;
    tz::test::CRecordingFrame m_oFrame;
    TIfaceContainer<CImageProcessor> m_pProcessor;
};
} // namespace

TEST_F(ImageCorrectionFilterTest, FactoryMakesBothPanelsAndTheOneClickFix)
{
    CImageCorrectionFilter* pManual = make(c_eManual);
    ASSERT_NE(pManual, nullptr);
    // uiFile() returns a plain QIODevice; the cast to QFile is there to read the resource path,
    // which tells the two forms apart without loading either.
    EXPECT_EQ(qobject_cast<QFile*>(pManual->uiFile())->fileName(), QStringLiteral(":/FiltersUI/autofix.ui"));
    // Only the command differs between the two filters, yet the manual one starts with the local
    // correction off and the editor's with it on.
    EXPECT_FALSE(pManual->flag(CImageCorrection::FLAG_LOCAL_CORRECTION));
    CImageCorrectionFilter* pEditor = make(c_eEditor);
    ASSERT_NE(pEditor, nullptr);
    EXPECT_EQ(qobject_cast<QFile*>(pEditor->uiFile())->fileName(), QStringLiteral(":/FiltersUI/color_correction.ui"));
    EXPECT_TRUE(pEditor->flag(CImageCorrection::FLAG_LOCAL_CORRECTION)) << "asked for before its panel is loaded";
    EXPECT_EQ(pEditor->name(), QStringLiteral("Световая коррекция"));

    TIfaceContainer<CAbstractImageFilter> kolvant(CImageFilterProvider::getInstance().createFilter(c_eKolvant), false);
    ASSERT_NE(dynamic_cast<CAutoImageCorrection*>(kolvant.getIface()), nullptr);
    EXPECT_EQ(kolvant->name(), QStringLiteral("Колвант"));
    EXPECT_FALSE(kolvant->hasGUI());
    EXPECT_EQ(kolvant->uiFile(), nullptr);
    // With no panel there is nothing to adjust, so a name the panel filters accept is refused
    // here. The values come from the analysis in prepare().
    EXPECT_FALSE(kolvant->changeParam(QStringLiteral("paramBrightness"), 40));
    EXPECT_TRUE(kolvant->hasChanges()) << "no OK button: always something to do";
}

TEST_F(ImageCorrectionFilterTest, EachControlChangesItsValueAndAnswersWhetherAPreviewIsNeeded)
{
    CImageCorrectionFilter* pFilter = make(c_eEditor);
    QWidget* pPanel = loadPanel(pFilter);
    ASSERT_NE(pPanel, nullptr);
    auto* pDeepSpin = pPanel->findChild<QSpinBox*>(QStringLiteral("sp_DeepShadows"));
    auto* pDeepSlider = pPanel->findChild<QSlider*>(QStringLiteral("paramDeepShadows"));
    ASSERT_TRUE(pDeepSpin && pDeepSlider);
    // The form starts with the pair disabled although the local correction flag is already on: the
    // pair follows the shadows value, which is still 0.
    EXPECT_FALSE(pDeepSpin->isEnabled()) << "no shadows yet";

    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("paramBrightness"), 35));
    // Controls work in whole hundredths, the engine in fractions: 35 becomes 0.35.
    EXPECT_DOUBLE_EQ(pFilter->param(CImageCorrection::PARAM_BRIGHTNESS), 0.35);
    // The same value again changes nothing in the engine, and that answer is passed on, so a
    // repeated signal costs no new preview.
    EXPECT_FALSE(pFilter->changeParam(QStringLiteral("paramBrightness"), 35)) << "setParam's answer";

    // Shadows switch the deep-shadows pair and the shadows correction in step.
    pFilter->changeParam(QStringLiteral("paramDeepShadows"), 40);
    // One step is enough: 1 becomes 0.01, which is not zero, so the pair and the flag switch on.
    // Deep shadows was set to 40 just before, while its controls were still disabled.
    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("paramShadows"), 1));
    EXPECT_TRUE(pDeepSpin->isEnabled());
    EXPECT_TRUE(pDeepSlider->isEnabled());
    EXPECT_TRUE(pFilter->flag(CImageCorrection::FLAG_LOCAL_CORRECTION));
    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("paramShadows"), 0));
    EXPECT_FALSE(pDeepSpin->isEnabled());
    EXPECT_FALSE(pDeepSlider->isEnabled());
    EXPECT_FALSE(pFilter->flag(CImageCorrection::FLAG_LOCAL_CORRECTION));
    // Switching shadows off only disables the deep-shadows controls. The 0.4 survives, so raising
    // shadows again brings the earlier setting back into play.
    EXPECT_DOUBLE_EQ(pFilter->param(CImageCorrection::PARAM_DEEP_SHADOWS), 0.4) << "the value stays";
    // Highlights alone keep the correction on.
    pFilter->changeParam(QStringLiteral("paramHighlights"), 20);
    EXPECT_TRUE(pFilter->flag(CImageCorrection::FLAG_LOCAL_CORRECTION));
    pFilter->changeParam(QStringLiteral("paramHighlights"), 0);

    // Automatic levels: on asks for the analysis, off is the reset, a repeat is nothing.
    QSignalSpy setups(pFilter, &CImageCorrectionFilter::signal_WantSetupControll);
    // 2 and 0 are Qt::Checked and Qt::Unchecked, the numbers a check box reports for its state.
    // The analysis needs a picture, so this call only leaves a request that a later prepare()
    // serves.
    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("paramAutoStetch"), 2));
    EXPECT_TRUE(pFilter->flag(CImageCorrection::FLAG_AUTO_LEVELS));
    EXPECT_TRUE(pFilter->isAutoAdjustRequested());
    // No control is refreshed yet, because the new values do not exist until the picture has been
    // analysed.
    EXPECT_TRUE(setups.isEmpty());
    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("paramAutoStetch"), 0));
    EXPECT_FALSE(pFilter->flag(CImageCorrection::FLAG_AUTO_LEVELS));
    // Brightness still held 0.35 from the start of the test, so the 0 shows that unchecking resets
    // the values and not just the flag.
    EXPECT_DOUBLE_EQ(pFilter->param(CImageCorrection::PARAM_BRIGHTNESS), 0) << "reset";
    EXPECT_EQ(names(setups), CImageCorrectionFilter::resetControls());
    // The flag is already off, so there is no second reset. Without this a refresh of the
    // unchecked box would wipe whatever the user had set since.
    EXPECT_FALSE(pFilter->changeParam(QStringLiteral("paramAutoStetch"), 0));

    // Values of another type and the spin boxes of the pairs ask for nothing.
    const struct
    {
        // The first three have a known name with the wrong type, such as 20.0 where a slider sends
        // an int. sp_Gamma has the right type but is a spin box, whose change reaches the filter
        // through its slider instead.
        const char* pName;
        QVariant value;
    } ignored[] = {{"paramAutoStetch", QVariant(true)}, {"paramBrightness", QVariant(20.0)},
                   {"paramDensityGamma", QVariant(true)}, {"sp_Gamma", QVariant(20)}, {"paramUnknown", QVariant(1)}};
    // The flag and the brightness are read after each call, so a refused value must also leave no
    // trace in the engine.
    for (const auto& c : ignored)
    {
        EXPECT_FALSE(pFilter->changeParam(QString::fromLatin1(c.pName), c.value)) << c.pName;
        EXPECT_FALSE(pFilter->flag(CImageCorrection::FLAG_AUTO_LEVELS)) << c.pName;
        EXPECT_DOUBLE_EQ(pFilter->param(CImageCorrection::PARAM_BRIGHTNESS), 0) << c.pName;
    }
    // The value is false and still counts as a request: for this push button the name alone
    // matters, as it does for ButtonReject.
    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("paramAutoAdjust"), false));
    EXPECT_TRUE(pFilter->isAutoAdjustRequested());
}

TEST_F(ImageCorrectionFilterTest, RejectResetsEveryValueAndRefreshesTheTwelveControls)
{
    CImageCorrectionFilter* pFilter = make(c_eEditor);
    QWidget* pPanel = loadPanel(pFilter);
    ASSERT_NE(pPanel, nullptr);
    // Counts up so that each of the nine values is different and not zero: brightness gets 10,
    // shadows 14, yellow-blue 18. A parameter missed by the reset would show.
    int nName = 0;
    for (const char* pName : {"paramBrightness", "paramContrast", "paramSaturation", "paramHighlights",
                              "paramShadows", "paramDeepShadows", "paramCyanRed", "paramMagentaGreen",
                              "paramYellowBlue"})
        pFilter->changeParam(QString::fromLatin1(pName), 10 + nName++);
    pFilter->changeParam(QStringLiteral("paramAutoStetch"), 2);
    // Shadows at 14 must have enabled the pair first, or finding it disabled after the reset would
    // prove nothing.
    ASSERT_TRUE(pPanel->findChild<QSpinBox*>(QStringLiteral("sp_DeepShadows"))->isEnabled());
    QSignalSpy setups(pFilter, &CImageCorrectionFilter::signal_WantSetupControll);
    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("ButtonReject"), false));
    // Runs over the engine's whole parameter range, so values no control above has set, sharpness
    // for one, are covered too.
    for (int i = 0; i < CImageCorrection::PARAM_COUNT; ++i)
        EXPECT_EQ(pFilter->param(i), 0.0) << i;
    EXPECT_FALSE(pFilter->flag(CImageCorrection::FLAG_AUTO_LEVELS));
    EXPECT_FALSE(pFilter->flag(CImageCorrection::FLAG_LOCAL_CORRECTION));
    EXPECT_FALSE(pPanel->findChild<QSpinBox*>(QStringLiteral("sp_DeepShadows"))->isEnabled());
    EXPECT_FALSE(pPanel->findChild<QSlider*>(QStringLiteral("paramDeepShadows"))->isEnabled());
    // The names are written out here. The previous test compares the signals with resetControls(),
    // which would not notice a name missing from that list itself.
    EXPECT_EQ(names(setups),
              (QStringList{"paramBrightness", "paramContrast", "paramSharpness", "paramSaturation",
                           "paramDensityGamma", "paramHighlights", "paramShadows", "paramDeepShadows", "paramCyanRed",
                           "paramMagentaGreen", "paramYellowBlue", "paramAutoStetch"}));
    // Three answers that differ after a reset: something has changed since the last preview, so
    // there is work to do, but the values at 0 no longer alter the picture.
    EXPECT_TRUE(pFilter->isChanged());
    EXPECT_TRUE(pFilter->hasChanges()) << "the reset is still to be shown";
    EXPECT_FALSE(pFilter->hasEffect());
}

TEST_F(ImageCorrectionFilterTest, OKFollowsTheValuesThatChangeThePicture)
{
    CImageCorrectionFilter* pFilter = make(c_eManual);
    QWidget* pPanel = loadPanel(pFilter);
    ASSERT_NE(pPanel, nullptr);
    auto* pOK = pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
    ASSERT_NE(pOK, nullptr);
    // setupGUI() gives the buttons their first state, so it has to follow setQWidget(), which
    // loadPanel() has already called.
    pFilter->setupGUI();
    EXPECT_FALSE(pOK->isEnabled());
    // These five cannot enable OK by themselves; deep shadows, for one, counts only together with
    // shadows. They are left at 30 on purpose for the next loop.
    for (const char* pName : {"paramContrast", "paramDeepShadows", "paramCyanRed", "paramMagentaGreen",
                              "paramYellowBlue"})
    {
        pFilter->changeParam(QString::fromLatin1(pName), 30);
        EXPECT_FALSE(pOK->isEnabled()) << pName;
    }
    // The five values above are still 30, so OK going off again at 0 shows that it follows these
    // four controls and ignores the others.
    for (const char* pName : {"paramBrightness", "paramSaturation", "paramHighlights", "paramShadows"})
    {
        pFilter->changeParam(QString::fromLatin1(pName), 30);
        EXPECT_TRUE(pOK->isEnabled()) << pName;
        pFilter->changeParam(QString::fromLatin1(pName), 0);
        EXPECT_FALSE(pOK->isEnabled()) << pName;
    }
    pFilter->changeParam(QStringLiteral("paramAutoStetch"), 2);
    EXPECT_TRUE(pOK->isEnabled());

    // In the editor's panel the reset button follows OK.
    CImageCorrectionFilter* pEditor = make(c_eEditor);
    // This destroys the manual panel, so pPanel and pOK point to deleted widgets from here on.
    QWidget* pEditorPanel = loadPanel(pEditor);
    ASSERT_NE(pEditorPanel, nullptr);
    auto* pReject = pEditorPanel->findChild<QPushButton*>(QStringLiteral("ButtonReject"));
    auto* pEditorOK = pEditorPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
    ASSERT_TRUE(pReject && pEditorOK);
    pEditor->setupGUI();
    EXPECT_FALSE(pReject->isEnabled());
    // A negative value enables the buttons as well: what counts is being different from 0, not
    // being above it.
    pEditor->changeParam(QStringLiteral("paramSaturation"), -20);
    EXPECT_TRUE(pReject->isEnabled());
    EXPECT_TRUE(pEditorOK->isEnabled());
    // The buttons follow the effect of the values, not hasChanges(), which the reject test finds
    // still true after a reset.
    pEditor->changeParam(QStringLiteral("ButtonReject"), false);
    EXPECT_FALSE(pReject->isEnabled());
    EXPECT_FALSE(pEditorOK->isEnabled());
}

TEST_F(ImageCorrectionFilterTest, SlidersShowTheValueInHundredthsAndTheEchoAsksForNothing)
{
    CImageCorrectionFilter* pFilter = make(c_eEditor);
    QWidget* pPanel = loadPanel(pFilter);
    ASSERT_NE(pPanel, nullptr);
    // An analysis leaves values between the hundredths.
    const TIfaceContainer<CFIBitmap> bitmap = bitmapOf(dullImage(QSize(200, 150)));
    // The request has to come before prepare(), which carries out the analysis and fills in the
    // values read below.
    pFilter->changeParam(QStringLiteral("paramAutoAdjust"), true);
    pFilter->prepare(bitmap.getIface());
    // Collects what the filter answers when a slider it has just moved reports back. A value of
    // 0.347 shows as 35, and the echoed 35 must be answered with false, or refreshing the panel
    // would itself ask for another preview.
    QList<bool> lstAnswers;
    for (const char* pName : {"paramBrightness", "paramSaturation", "paramHighlights", "paramShadows",
                              "paramDeepShadows"})
    {
        auto* pSlider = pPanel->findChild<QSlider*>(QString::fromLatin1(pName));
        ASSERT_NE(pSlider, nullptr) << pName;
        // Stands in for the processor's connection, which a panel loaded alone does not have. The
        // slider pointer is captured by value because the loop variable ends with each round.
        QObject::connect(pSlider, &QSlider::valueChanged,
                         [&, pSlider](int nValue) { lstAnswers << pFilter->changeParam(pSlider->objectName(), nValue); });
        pFilter->setGUISettings(pSlider);
    }
    // At least one slider must have moved; otherwise the next check would pass on an empty list.
    EXPECT_FALSE(lstAnswers.isEmpty());
    EXPECT_FALSE(lstAnswers.contains(true));
    auto* pCheck = pPanel->findChild<QCheckBox*>(QStringLiteral("paramAutoStetch"));
    pFilter->setGUISettings(pCheck);
    EXPECT_TRUE(pCheck->isChecked()) << "the analysis switches the levels on";
    // The spin box of a pair follows its slider in the form.
    EXPECT_EQ(pPanel->findChild<QSpinBox*>(QStringLiteral("sp_Gamma"))->value(),
              pPanel->findChild<QSlider*>(QStringLiteral("paramBrightness"))->value());
}

TEST_F(ImageCorrectionFilterTest, PreviewPrepareBuildsNoTablesAndAnApplyPreparesOnTheWholePicture)
{
    CImageCorrectionFilter* pFilter = make(c_eManual);
    QSignalSpy setups(pFilter, &CImageCorrectionFilter::signal_WantSetupControll);
    pFilter->changeParam(QStringLiteral("paramBrightness"), 40);
    pFilter->changeParam(QStringLiteral("paramContrast"), 30);
    const QImage image = dullImage(QSize(300, 200));
    const TIfaceContainer<CFIBitmap> bitmap = bitmapOf(image);
    // In preview mode prepare() gets the whole picture but leaves the table unbuilt, since
    // makePreview() prepares the engine again on the section it shows.
    pFilter->setPreviewMode(true);
    pFilter->prepare(bitmap.getIface());
    EXPECT_EQ(pFilter->preparedEngine().lookupTable(), nullptr);
    // A prepare in preview mode sends exactly one refresh, for the automatic adjustment button.
    // After the switch to apply mode the same call sends none.
    EXPECT_EQ(names(setups), QStringList{"paramAutoAdjust"});

    // The preview prepares the section it shows.
    QImage section = image.copy(0, 0, 150, 100);
    QImage preview = section.copy();
    pFilter->makePreview(&section, &preview, QRectF(0, 0, 150, 100));
    EXPECT_NE(pFilter->preparedEngine().lookupTable(), nullptr);
    // A bare engine with the same two values, 40 and 30 as 0.4 and 0.3, prepared on the same
    // section, shows that the filter adds nothing of its own to the pixels.
    CImageCorrection reference(false);
    reference.setParam(CImageCorrection::PARAM_BRIGHTNESS, 0.4);
    reference.setParam(CImageCorrection::PARAM_CONTRAST, 0.3);
    // Both images are ARGB32 so the matrices have the same layout. The matrix shares the image's
    // memory, so apply() writes straight into expected, which therefore has to be a separate copy
    // of the source.
    QImage source = section.convertToFormat(QImage::Format_ARGB32);
    QImage expected = source.copy();
    reference.prepare(CFIBitmap::qImageToMat(&source));
    reference.apply(CFIBitmap::qImageToMat(&source), CFIBitmap::qImageToMat(&expected), cv::Rect(0, 0, 150, 100));
    EXPECT_EQ(preview.convertToFormat(QImage::Format_ARGB32), expected);
    // Guards the comparison above: two images that were both left unchanged would be equal too.
    EXPECT_NE(expected, source);

    // Applied: one prepare on the whole picture, then tiles that agree with one whole call.
    setups.clear();
    // The table still comes from the 150 x 100 section. The mode has to be changed and prepare()
    // called again before filter(), or the result would rest on part of the picture.
    pFilter->setPreviewMode(false);
    pFilter->prepare(bitmap.getIface());
    EXPECT_TRUE(setups.isEmpty());
    // The targets start as clones, so they already have the size and format of the source, and an
    // area no tile reached would keep its old pixels and fail the comparison.
    TIfaceContainer<CFIBitmap> whole(bitmap->clone(), false);
    TIfaceContainer<CFIBitmap> tiled(bitmap->clone(), false);
    QSignalSpy progress(pFilter, &CImageCorrectionFilter::signal_Progress);
    EXPECT_EQ(pFilter->filter(bitmap.getIface(), whole.getIface(), QRect(0, 0, 300, 200)), QLM::REZ_OK);
    EXPECT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toDouble(), 1.0);
    // Nine tiles start at x 0, 110, 220 and y 0, 70, 140. The last column would end at 330 and the
    // last row at 210, beyond the 300 x 200 picture, so filter() also has to cut a rectangle to
    // the picture.
    for (int y = 0; y < 200; y += 70)
        for (int x = 0; x < 300; x += 110)
            pFilter->filter(bitmap.getIface(), tiled.getIface(), QRect(x, y, 110, 70));
    EXPECT_TRUE(samePixels(whole.getIface(), tiled.getIface()));
    EXPECT_FALSE(samePixels(whole.getIface(), bitmap.getIface()));
}

TEST_F(ImageCorrectionFilterTest, EditorPanelThroughTheProcessor)
{
    const QImage image = dullImage(QSize(640, 480));
    CImageCorrectionFilter* pFilter = processorPanel(c_eEditor, image);
    ASSERT_NE(m_oFrame.panel(), nullptr);
    auto* pCheck = m_oFrame.panel()->findChild<QCheckBox*>(QStringLiteral("paramAutoStetch"));
    ASSERT_NE(pCheck, nullptr);
    // The factory test finds this flag on before a panel is loaded. Setting up the panel sends the
    // sliders' zeros for shadows and highlights, which switches it off.
    EXPECT_FALSE(pFilter->flag(CImageCorrection::FLAG_LOCAL_CORRECTION)) << "the set-up followed the sliders";

    // Checking the automatic correction analyses the picture at the next preview and shows what it found.
    CImageCorrection reference(false);
    // The expected values come from the file the processor loads, c43.png, analysed by a separate
    // engine.
    TIfaceContainer<CFIBitmap> loaded(new CFIBitmap, false);
    ASSERT_EQ(loaded->loadImage(m_oDir.filePath(QStringLiteral("c43.png"))), QLM::REZ_OK);
    reference.autoAdjust(loaded.getIface());
    const int nBrightness = qRound(reference.param(CImageCorrection::PARAM_BRIGHTNESS) * 100);
    const int nShadows = qRound(reference.param(CImageCorrection::PARAM_SHADOWS) * 100);
    // If both expected values were 0, the wait below would succeed at once on the untouched
    // sliders, before any analysis had run.
    ASSERT_TRUE(nBrightness != 0 || nShadows != 0) << "the picture needs a correction";
    pCheck->click();
    // The click is handled through queued calls, so the event loop has to run until the sliders
    // move. The wait ends as soon as the values match and gives up after ten seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        { return slider("paramBrightness")->value() == nBrightness && slider("paramShadows")->value() == nShadows; },
        10000));
    // Read without another wait, so these sliders must already be set when brightness and shadows
    // show their values.
    EXPECT_EQ(slider("paramSaturation")->value(),
              qRound(reference.param(CImageCorrection::PARAM_SATURATION) * 100));
    EXPECT_EQ(slider("paramHighlights")->value(),
              qRound(reference.param(CImageCorrection::PARAM_HIGHLIGHTS) * 100));
    EXPECT_EQ(slider("paramDeepShadows")->value(),
              qRound(reference.param(CImageCorrection::PARAM_DEEP_SHADOWS) * 100));
    EXPECT_TRUE(pCheck->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_oFrame.previews().isEmpty(); }, 10000));

    // The look: the previewed section beside the panel.
    {
        // Putting the panel into the demo's layout makes it a child of the demo window for the
        // time of the grab.
        QWidget* pPanel = m_oFrame.panel();
        QWidget demo;
        auto* pLayout = new QHBoxLayout(&demo);
        auto* pView = new QLabel;
        pView->setPixmap(QPixmap::fromImage(m_oFrame.previews().last().first));
        pLayout->addWidget(pView, 0, Qt::AlignTop);
        pLayout->addWidget(pPanel);
        demo.setWindowTitle(pFilter->name());
        tz::test::grabWidget(&demo, QStringLiteral("light_correction_panel"));
        // The panel goes back to the frame before the demo window leaves scope, or it would be
        // deleted as the demo's child and the sliders used below with it. The change of parent
        // also hides it, which does not stop click() or setValue().
        pPanel->setParent(&m_oFrame);
    }

    // Unchecking puts every slider back to 0 and the box stays unchecked.
    pCheck->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return slider("paramBrightness")->value() == 0 && slider("paramShadows")->value() == 0; }, 10000));
    // Gives late echoes of the slider changes time to arrive. One taken for a new setting would
    // move a slider or check the box again, and the checks below would see it.
    QTest::qWait(50);
    for (const char* pName : {"paramBrightness", "paramSaturation", "paramHighlights", "paramShadows",
                              "paramDeepShadows"})
        EXPECT_EQ(slider(pName)->value(), 0) << pName;
    EXPECT_FALSE(pCheck->isChecked());
    EXPECT_FALSE(pFilter->flag(CImageCorrection::FLAG_AUTO_LEVELS));

    // "Отказаться" resets without closing the panel.
    slider("paramSaturation")->setValue(30);
    // The slider's 30 reaches the filter through the processor as 0.3, some time after setValue(),
    // so the value is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pFilter->param(CImageCorrection::PARAM_SATURATION) == 0.3; }, 10000));
    auto* pReject = m_oFrame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonReject"));
    // The button is enabled because saturation now has an effect; click() on a disabled button
    // does nothing, and the wait below would then run out.
    ASSERT_TRUE(pReject && pReject->isEnabled());
    pReject->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider("paramSaturation")->value() == 0; }, 10000));
    EXPECT_EQ(pFilter->param(CImageCorrection::PARAM_SATURATION), 0.0);
    EXPECT_FALSE(m_pProcessor->isCanceled());
    // The frame records its calls as text with the command id, so this entry would mean that the
    // editor's panel had been hidden.
    EXPECT_FALSE(m_oFrame.calls().contains(QStringLiteral("hide:1003")));
}

TEST_F(ImageCorrectionFilterTest, ManualPanelCancelIsTheProcessorsCancel)
{
    processorPanel(c_eManual, dullImage(QSize(200, 150)));
    ASSERT_NE(m_oFrame.panel(), nullptr);
    // This panel has a cancel button in place of the reset button, and its click ends in the
    // processor being cancelled rather than in the filter's values.
    EXPECT_EQ(m_oFrame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonReject")), nullptr);
    auto* pCancel = m_oFrame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonCancel"));
    ASSERT_NE(pCancel, nullptr);
    pCancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pProcessor->isCanceled(); }, 10000));
}

TEST_F(ImageCorrectionFilterTest, TilesThroughTheProcessorGiveThePixelsOfOneWholeCall)
{
    const QImage image = tz::test::cameraLikeImage(QSize(1100, 620));
    ImageItemContainer item = picture(60, image);
    CImageCorrectionFilter* pFilter = make(c_eManual);
    // The values are set before the processor exists and with no panel, so changeParam() must work
    // without any controls.
    pFilter->changeParam(QStringLiteral("paramBrightness"), 25);
    pFilter->changeParam(QStringLiteral("paramSaturation"), 30);
    pFilter->changeParam(QStringLiteral("paramShadows"), 40);
    pFilter->changeParam(QStringLiteral("paramCyanRed"), -20);
    m_pProcessor =
        TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, m_pFilter.getIface(), &m_oFrame), false);
    // Returns when the work is finished, with the result written to the item's own file. That file
    // is read back below for the comparison.
    ASSERT_EQ(m_pProcessor->applyFilterSync(), QLM::REZ_OK);
    TIfaceContainer<CFIBitmap> tiled(new CFIBitmap, false);
    ASSERT_EQ(tiled->loadImage(item->name(true)), QLM::REZ_OK);

    // A second filter with the same four values is run in one call over the whole picture. A value
    // changed in one list has to be changed in the other.
    TIfaceContainer<CImageCorrectionFilter> whole(new CImageCorrectionFilter(c_eManual, QString(), nullptr), false);
    whole->changeParam(QStringLiteral("paramBrightness"), 25);
    whole->changeParam(QStringLiteral("paramSaturation"), 30);
    whole->changeParam(QStringLiteral("paramShadows"), 40);
    whole->changeParam(QStringLiteral("paramCyanRed"), -20);
    const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
    TIfaceContainer<CFIBitmap> expected(source->clone(), false);
    whole->prepare(source.getIface());
    whole->filter(source.getIface(), expected.getIface(), QRect(0, 0, 1100, 620));
    EXPECT_TRUE(samePixels(tiled.getIface(), expected.getIface()));
    // Makes sure the values really altered the picture, so the match above is not between two
    // untouched copies.
    EXPECT_FALSE(samePixels(tiled.getIface(), source.getIface()));
    whole = nullptr;
}

TEST_F(ImageCorrectionFilterTest, OneClickFixAnalysesEveryPictureAndTheCorrectedOneAgain)
{
    // Built directly and not through the factory, because the test needs engine(), which the
    // abstract filter type does not offer here.
    TIfaceContainer<CAutoImageCorrection> filter(new CAutoImageCorrection(c_eKolvant, nullptr), false);
    QImage dark = dullImage(QSize(240, 160));
    QImage warm(240, 160, QImage::Format_ARGB32);
    warm.fill(QColor(200, 140, 90));
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when bitmapOf() reads it.
    QPainter(&warm).fillRect(QRect(20, 20, 80, 60), QColor(60, 40, 20));
    const TIfaceContainer<CFIBitmap> first = bitmapOf(dark);
    const TIfaceContainer<CFIBitmap> second = bitmapOf(warm);
    // One filter takes both pictures in turn while the reference is new for each. A dark bluish
    // picture followed by a warm one would show values carried over from the first.
    for (const TIfaceContainer<CFIBitmap>& bitmap : {first, second})
    {
        CImageCorrection reference(false);
        // The analysis comes first because prepare() works from the values it finds. The filter's
        // own prepare() has to do both steps in this order.
        reference.autoAdjust(bitmap.getIface());
        reference.prepare(bitmap.getIface());
        filter->prepare(bitmap.getIface());
        // Exact equality is right here: both engines do the same sums on the same pixels.
        EXPECT_EQ(filter->engine().meanChannel0(), reference.meanChannel0());
        EXPECT_EQ(filter->engine().meanChannel2(), reference.meanChannel2());
        for (int i = 0; i < CImageCorrection::PARAM_COUNT; ++i)
            EXPECT_EQ(filter->engine().param(i), reference.param(i)) << i;
    }

    // Twice in a row: the second run analyses what the first made.
    TIfaceContainer<CFIBitmap> once(first->clone(), false);
    filter->prepare(first.getIface());
    filter->filter(first.getIface(), once.getIface(), QRect(0, 0, 240, 160));
    EXPECT_FALSE(samePixels(once.getIface(), first.getIface()));
    // The values are copied out because the next prepare() overwrites them in the engine.
    QList<double> lstFirst, lstSecond;
    for (int i = 0; i < CImageCorrection::PARAM_COUNT; ++i)
        lstFirst << filter->engine().param(i);
    filter->prepare(once.getIface());
    for (int i = 0; i < CImageCorrection::PARAM_COUNT; ++i)
        lstSecond << filter->engine().param(i);
    EXPECT_NE(lstFirst, lstSecond) << "the corrected picture was analysed";
    CImageCorrection reference(false);
    // Ties the second run to its input: the brightness must be what a new engine finds in the
    // corrected picture, not merely something different from before.
    reference.autoAdjust(once.getIface());
    EXPECT_EQ(filter->engine().param(CImageCorrection::PARAM_BRIGHTNESS),
              reference.param(CImageCorrection::PARAM_BRIGHTNESS));
    filter = nullptr;
}

TEST_F(ImageCorrectionFilterTest, OneClickFixThroughTheProcessorOnTwoPictures)
{
    const QImage a = dullImage(QSize(520, 300));
    QImage b = tz::test::cameraLikeImage(QSize(300, 520));
    ImageItemContainer first = picture(70, a);
    ImageItemContainer second = picture(71, b);
    // A local filter shared by both pictures, so the processor has to have it analyse each one
    // afresh.
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(c_eKolvant), false);
    m_pProcessor =
        TIfaceContainer<CImageProcessor>(new CImageProcessor({first, second}, filter.getIface(), &m_oFrame), false);
    ASSERT_EQ(m_pProcessor->applyFilterSync(), QLM::REZ_OK);
    for (auto [item, image] : {std::pair{first, a}, std::pair{second, b}})
    {
        TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
        ASSERT_EQ(result->loadImage(item->name(true)), QLM::REZ_OK);
        // A new filter for each picture gives the result it would have alone. A correction worked
        // out for the first picture and reused on the second would fail here.
        TIfaceContainer<CAutoImageCorrection> alone(new CAutoImageCorrection(c_eKolvant, nullptr), false);
        const TIfaceContainer<CFIBitmap> source = bitmapOf(image);
        TIfaceContainer<CFIBitmap> expected(source->clone(), false);
        alone->prepare(source.getIface());
        alone->filter(source.getIface(), expected.getIface(), QRect(QPoint(0, 0), image.size()));
        EXPECT_TRUE(samePixels(result.getIface(), expected.getIface())) << item->name(true).toStdString();
        alone = nullptr;
    }
    // The processor has only a plain pointer to the local filter. It must go first, since
    // TearDown() would otherwise cancel a processor whose filter had already been destroyed with
    // this function's variables.
    m_pProcessor = nullptr;
    filter = nullptr;
}

TEST_F(ImageCorrectionFilterTest, PanelFormsHoldTheirControls)
{
    // What each form must contain: the name of its root widget, its sliders and its push buttons.
    // A renamed control would no longer match the names changeParam() knows.
    const struct
    {
        QLM::CMD_IDS id;
        const char* pFrame;
        QList<const char*> lstSliders;
        QList<const char*> lstButtons;
    } panels[] = {
        {c_eManual,
         "Frame",
         {"paramBrightness", "paramContrast", "paramSaturation", "paramHighlights", "paramShadows",
          "paramDeepShadows", "paramCyanRed", "paramMagentaGreen", "paramYellowBlue"},
         {"paramAutoAdjust", "ButtonOK", "ButtonCancel"}},
        {c_eEditor,
         "frame_color_correction",
         {"paramBrightness", "paramSaturation", "paramHighlights", "paramShadows", "paramDeepShadows"},
         {"ButtonOK", "ButtonReject"}},
    };
    for (const auto& p : panels)
    {
        // Adds the command id to each failure message inside the loop, since both panels share
        // most control names.
        SCOPED_TRACE(int(p.id));
        CImageCorrectionFilter* pFilter = make(p.id);
        QWidget* pPanel = loadPanel(pFilter);
        ASSERT_NE(pPanel, nullptr);
        EXPECT_EQ(pPanel->objectName(), QString::fromLatin1(p.pFrame));
        EXPECT_TRUE(pPanel->property("isFilterFrame").toBool());
        for (const char* pName : p.lstSliders)
        {
            auto* pSlider = pPanel->findChild<QSlider*>(QString::fromLatin1(pName));
            ASSERT_NE(pSlider, nullptr) << pName;
            // The fragments pick out highlights, shadows and deep shadows, which run from 0 to
            // 100. Brightness contains "ightn" and not "ights", so it keeps the range from -100 to
            // 100 like the colour controls.
            const bool bTone = QByteArray(pName).contains("ights") || QByteArray(pName).contains("hadows");
            EXPECT_EQ(pSlider->minimum(), bTone ? 0 : -100) << pName;
            EXPECT_EQ(pSlider->maximum(), 100) << pName;
            EXPECT_FALSE(pSlider->toolTip().isEmpty()) << pName;
        }
        for (const char* pName : p.lstButtons)
            EXPECT_NE(pPanel->findChild<QPushButton*>(QString::fromLatin1(pName)), nullptr) << pName;
        auto* pOK = pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
        EXPECT_EQ(pOK->text(), QStringLiteral("Применить"));
        EXPECT_EQ(pOK->toolTip(), QStringLiteral("Применить изменения к изображению"));
    }

    // The automatic-fix panel: the shadows group follows its check box.
    CImageCorrectionFilter* pManual = make(c_eManual);
    QWidget* pPanel = loadPanel(pManual);
    ASSERT_NE(pPanel, nullptr);
    auto* pDensity = pPanel->findChild<QCheckBox*>(QStringLiteral("paramDensityGamma"));
    ASSERT_NE(pDensity, nullptr);
    EXPECT_EQ(pDensity->text(), QStringLiteral("Корректировка теней/пересвета"));
    QGroupBox* pGroup = nullptr;
    // The group is searched for by its visible title, so changing that text in the form breaks
    // this step.
    for (QGroupBox* pBox : pPanel->findChildren<QGroupBox*>())
        if (pBox->title() == QStringLiteral("Тени/Пересвет"))
            pGroup = pBox;
    ASSERT_NE(pGroup, nullptr);
    EXPECT_FALSE(pGroup->isEnabled());
    // No processor is attached, so the group can only be enabled by a connection within the form
    // itself.
    pDensity->click();
    EXPECT_TRUE(pGroup->isEnabled());
    EXPECT_EQ(pPanel->findChild<QPushButton*>(QStringLiteral("paramAutoAdjust"))->text(),
              QStringLiteral("Авто подстройка параметров"));
    EXPECT_EQ(pPanel->findChild<QSlider*>(QStringLiteral("paramYellowBlue"))->toolTip(),
              QStringLiteral("Изменение цветового тона изображения от желтого к синему"));

    // The editor's panel: spin box and slider set each other.
    CImageCorrectionFilter* pEditor = make(c_eEditor);
    QWidget* pEditorPanel = loadPanel(pEditor);
    ASSERT_NE(pEditorPanel, nullptr);
    // The names of a pair do not always match: sp_Gamma belongs to the brightness slider.
    for (const auto& [pSpin, pSlider] : {std::pair{"sp_Gamma", "paramBrightness"},
                                         std::pair{"sp_Saturation", "paramSaturation"},
                                         std::pair{"sp_Highlights", "paramHighlights"},
                                         std::pair{"sp_Shadows", "paramShadows"},
                                         std::pair{"sp_DeepShadows", "paramDeepShadows"}})
    {
        auto* pBox = pEditorPanel->findChild<QSpinBox*>(QString::fromLatin1(pSpin));
        auto* pBar = pEditorPanel->findChild<QSlider*>(QString::fromLatin1(pSlider));
        ASSERT_TRUE(pBox && pBar) << pSpin;
        // 37 and 12 lie within both slider ranges and differ from each other. The second step
        // therefore really changes the box, which would send no signal for a value it already has.
        pBar->setValue(37);
        EXPECT_EQ(pBox->value(), 37) << pSpin;
        pBox->setValue(12);
        EXPECT_EQ(pBar->value(), 12) << pSpin;
    }
    auto* pAuto = pEditorPanel->findChild<QCheckBox*>(QStringLiteral("paramAutoStetch"));
    ASSERT_NE(pAuto, nullptr);
    EXPECT_EQ(pAuto->text(), QStringLiteral("Автокоррекция"));
    EXPECT_EQ(pEditorPanel->findChild<QPushButton*>(QStringLiteral("ButtonReject"))->text(),
              QStringLiteral("Отказаться"));
}

TEST_F(ImageCorrectionFilterTest, BadInput)
{
    tz::test::CLoggingSwitch logging;
    // A panel without the deep-shadows spin box or the reset button.
    CImageCorrectionFilter* pFilter = make(c_eEditor);
    // A hand-made panel on the stack owns the two controls. The filter gets a plain pointer to it,
    // so it has to be detached before this function ends.
    QWidget panel;
    auto* pSlider = new QSlider(&panel);
    pSlider->setObjectName(QStringLiteral("paramDeepShadows"));
    auto* pOK = new QPushButton(&panel);
    pOK->setObjectName(QStringLiteral("ButtonOK"));
    pFilter->setQWidget(&panel);
    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("paramShadows"), 20));
    EXPECT_TRUE(pFilter->changeParam(QStringLiteral("ButtonReject"), false));
    EXPECT_FALSE(pSlider->isEnabled()) << "the controls that exist follow";
    pFilter->setQWidget(nullptr);

    {
        tz::test::CMessageCapture capture;
        // With no panel and no pictures the failed assertion is reported as a message and the call
        // returns false; it does not end the program.
        EXPECT_FALSE(pFilter->setupGUI());
        EXPECT_TRUE(capture.contains(QStringLiteral("ASSERT(!lstImages.isEmpty()) == 0")));
    }

    // Tiny and black pictures.
    for (const QSize& size : {QSize(1, 1), QSize(64, 48)})
    {
        QImage black(size, QImage::Format_ARGB32);
        black.fill(Qt::black);
        for (QLM::CMD_IDS id : {c_eManual, c_eKolvant})
        {
            TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(id), false);
            // The panel filter takes both settings; the one-click fix refuses the brightness, as
            // the factory test shows, and must still get through the same steps.
            filter->changeParam(QStringLiteral("paramBrightness"), 50);
            filter->changeParam(QStringLiteral("paramAutoStetch"), 2);
            const TIfaceContainer<CFIBitmap> bitmap = bitmapOf(black);
            // The same filter goes through a preview and then an apply, so both ways of preparing
            // meet the black picture.
            filter->setPreviewMode(true);
            filter->prepare(bitmap.getIface());
            QImage source = black;
            // The target of the preview is a null image, so makePreview() must not count on
            // getting one of the right size.
            QImage preview;
            filter->makePreview(&source, &preview, QRectF(QPointF(0, 0), QSizeF(size)));
            filter->setPreviewMode(false);
            filter->prepare(bitmap.getIface());
            TIfaceContainer<CFIBitmap> result(bitmap->clone(), false);
            EXPECT_EQ(filter->filter(bitmap.getIface(), result.getIface(), QRect(QPoint(0, 0), size)), QLM::REZ_OK);
            // Missing bitmaps are answered with REZ_OK, so a caller cannot tell from the result
            // that nothing was filtered.
            EXPECT_EQ(filter->filter(nullptr, nullptr, QRect(0, 0, 1, 1)), QLM::REZ_OK);
            filter = nullptr;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
