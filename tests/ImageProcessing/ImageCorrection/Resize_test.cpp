// The resize: its editors in percent, "см" and pixels, kept proportions with the side edited last driving,
// the side and area caps, the resolution, the editors' own updates, the OK rule, the apply through the
// image processor, its panel form and bad input.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Cache/CCache.h"
#include "Image/CFIBitmap.h"
#include "ImageCorrection/CResizeImage.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
constexpr quint64 c_nFolder = 330;
// The id the provider is asked for whenever a test needs a resize filter, both for the fixture's
// own filter and for the separate ones handed to a processor.
const QLM::CMD_IDS c_eResize = QLM::CMD_IDS(1005);

// Tests drive the filter in one of two ways. Either the fixture plays the processor's part, with
// openPanel() loading the form and the test editing its spin boxes or calling changeParam() and
// the slots, or a real CImageProcessor runs the filter with m_oFrame as the frame that receives
// the panel. Most tests use the first way, since it gives results at once without waiting for
// another party.
class ResizeTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Размер"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        // The cast gives null if the provider answers this id with another class, so the check for
        // an empty container below covers both a missing and a wrong filter.
        m_pFilter = TIfaceContainer<CResizeImage>(
            dynamic_cast<CResizeImage*>(CImageFilterProvider::getInstance().createFilter(c_eResize)), false);
        ASSERT_FALSE(m_pFilter.isEmpty());
    }
    // The order matters: the processor is stopped before the filter it works with, the filter lets
    // go of the panel before the panel is deleted, and the shared undo and cache services are
    // cleared only when nothing of the test uses them any more.
    void TearDown() override
    {
        // Empty in tests that never start a processor. Those that do may still have a filter open
        // on its panel, so it is cancelled and waited for before the last reference goes.
        if (!m_pProcessor.isEmpty())
        {
            m_pProcessor->cancelFilter(true);
            m_pProcessor->waitFilter();
            m_pProcessor = nullptr;
        }
        // googletest calls TearDown() even after a failed assertion in SetUp(), so the filter may
        // be empty here. Detaching first keeps the filter from holding on to editors that the next
        // step deletes.
        if (!m_pFilter.isEmpty())
            m_pFilter->setQWidget(nullptr);
        m_pPanel.reset();
        m_pFilter = nullptr;
        // Queued slot calls run now, while the undo service and the cache still exist, instead of
        // arriving in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        CUndoRedo::getInstance().destroy();
        // The cache is shared by the whole process and the tests reuse picture ids, with
        // openPanel() taking id 1 each time, so an entry left here could be met by the next test.
        for (const quint64 nId : CCache::getInstance().imageIds())
            CCache::getInstance().remove(qint64(nId));
        // Objects released with deleteLater() are normally deleted by a running event loop. None
        // runs here, so their deletion is forced, and it comes last to include objects given up by
        // the steps above.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A picture of that size in the catalogue (no size there with bNoSize).
    ImageItemContainer picture(quint64 nId, const QSize& size, bool bNoSize = false)
    {
        const QString strName = QStringLiteral("s%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(tz::test::writePicture(tz::test::quadrantImage(size, Qt::red, Qt::green, Qt::blue, Qt::yellow),
                                           strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        // The filter takes its source size from these catalogue values and not from the file. A 64
        // x 64 file without them counts as 150 x 100.
        if (!bNoSize)
        {
            catalog().setSortValue(nId, QLM::MF_WIDTH, size.width());
            catalog().setSortValue(nId, QLM::MF_HEIGHT, size.height());
        }
        return provider().imageItem(nId);
    }

    // The panel as the processor sets it up: loaded, handed over, set up, its controls promoted.
    QWidget* openPanel(const QSize& size)
    {
        m_pFilter->setImages({picture(1, size)});
        m_pPanel = tz::test::loadPanelForm(m_pFilter.getIface());
        if (!m_pPanel)
            return nullptr;
        m_pFilter->setQWidget(m_pPanel.get());
        // The filter asks for its controls to be set up by signal, naming each one. The spy has to
        // exist before setupGUI(), because it records only what is emitted after its creation; the
        // loop below then answers the recorded requests as the processor would.
        QSignalSpy setups(m_pFilter.getIface(), &CResizeImage::signal_WantSetupControll);
        EXPECT_FALSE(m_pFilter->setupGUI());
        for (const QList<QVariant>& args : setups)
            if (QObject* pControl = m_pPanel->findChild<QObject*>(args.at(0).toString()))
                m_pFilter->setGUISettings(pControl);
        // These two are set up by name, whether or not the filter asked for them by signal.
        for (const char* pName : {"paramSaveProp", "paramUnits"})
            m_pFilter->setGUISettings(m_pPanel->findChild<QObject*>(QString::fromLatin1(pName)));
        // The fixture keeps ownership, so the pointer is good until m_pPanel is reset. Null means
        // the form could not be loaded, which callers assert on.
        return m_pPanel.get();
    }
    // Needs a panel from openPanel(). The name is the object name in the form, and an unknown one
    // gives null.
    QDoubleSpinBox* editor(const char* pName)
    {
        return m_pPanel->findChild<QDoubleSpinBox*>(QString::fromLatin1(pName));
    }
    QPushButton* okButton() { return m_pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK")); }
    // Bypasses the combo box and hands the filter the number directly, as an int, because a value
    // of another type is ignored.
    void setUnits(int nUnits) { m_pFilter->changeParam(QStringLiteral("paramUnits"), nUnits); }

    TIfaceContainer<CResizeImage> m_pFilter;
    std::unique_ptr<QWidget> m_pPanel;
    tz::test::CRecordingFrame m_oFrame;
    // Declared after the frame whose address it is given, so it is destroyed before the frame.
    TIfaceContainer<CImageProcessor> m_pProcessor;
};
} // namespace

TEST_F(ResizeTest, OpensAtAHundredPercentWithProportionsKept)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    EXPECT_EQ(m_pFilter->name(), QStringLiteral("Размер"));
    EXPECT_FALSE(m_pFilter->isTileable());
    EXPECT_TRUE(m_pFilter->changesGeometry());
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 100);
    EXPECT_DOUBLE_EQ(editor("paramHeight")->value(), 100);
    EXPECT_TRUE(m_pPanel->findChild<QCheckBox*>(QStringLiteral("paramSaveProp"))->isChecked());
    EXPECT_EQ(m_pPanel->findChild<QComboBox*>(QStringLiteral("paramUnits"))->currentText(), QStringLiteral("%"));
    // At 100 percent the result would equal the source, so there is nothing to apply and OK stays
    // disabled.
    EXPECT_FALSE(okButton()->isEnabled());
    EXPECT_FALSE(m_pFilter->hasChanges());
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(4000, 3000));
}

TEST_F(ResizeTest, PixelsWithProportionsTheOtherSideFollowsAndTheAreaIsCapped)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    setUnits(CResizeImage::UNITS_PIXELS);
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 4000);
    EXPECT_DOUBLE_EQ(editor("paramHeight")->value(), 3000);
    EXPECT_EQ(editor("paramWidth")->maximum(), 30000);
    EXPECT_EQ(editor("paramWidth")->decimals(), 0);

    tz::test::CMessageCapture capture;
    // The width is the edited side, so the height follows as 1000 * 3000 / 4000 = 750.
    editor("paramWidth")->setValue(1000);
    EXPECT_DOUBLE_EQ(editor("paramHeight")->value(), 750);
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(1000, 750));
    EXPECT_TRUE(okButton()->isEnabled());
    // The program's own update of the height editor does not come back as an edit of the height.
    EXPECT_FALSE(capture.lines().filter("slot_heightChanged").isEmpty());
    // The empty check above keeps this loop from passing without having looked at a single line.
    for (const QString& strLine : capture.lines().filter("slot_heightChanged"))
        EXPECT_TRUE(strLine.contains(QStringLiteral("true"))) << strLine.toStdString();

    // With proportions kept this asks for 20000 x 15000, or 3 * 10^8 pixels against a cap of 10^8.
    // Both sides are divided by the root of 3, about 1.732, giving 11547 x 8660, and the editors
    // are corrected to match.
    editor("paramWidth")->setValue(20000);
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(11547, 8660)) << "20000 x 15000 reduced by the root of 3";
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 11547);
    EXPECT_DOUBLE_EQ(editor("paramHeight")->value(), 8660);

    // The height drives once it is edited.
    editor("paramHeight")->setValue(300);
    // Now the width is the side that follows: 300 * 4 / 3 = 400.
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(400, 300));
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 400);
}

TEST_F(ResizeTest, PercentWithProportionsShowsOneValueInBoth)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    editor("paramWidth")->setValue(50);
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 50);
    EXPECT_DOUBLE_EQ(editor("paramHeight")->value(), 50);
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(2000, 1500));
    // 200 percent of 4000 x 3000 is 48 million pixels, still under the area cap, so the value is
    // taken as typed.
    editor("paramHeight")->setValue(200);
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 200);
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(8000, 6000));
}

TEST_F(ResizeTest, PixelsWithoutProportionsStoresTheCappedSizeWhileTheEditorsKeepWhatWasTyped)
{
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    // The number is a Qt check state, 0 for unchecked and 2 for checked.
    m_pFilter->changeParam(QStringLiteral("paramSaveProp"), 0);
    setUnits(CResizeImage::UNITS_PIXELS);
    editor("paramWidth")->setValue(20000);
    editor("paramHeight")->setValue(20000);
    // 20000 x 20000 is 4 * 10^8 pixels, four times the cap, so each side is halved. Only the
    // stored size changes here; with proportions kept the editors would be corrected too.
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(10000, 10000)) << "reduced by the root of 4";
    EXPECT_DOUBLE_EQ(m_pFilter->widthValue(), 10000);
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 20000);
    EXPECT_DOUBLE_EQ(editor("paramHeight")->value(), 20000);

    // Switched on again, the proportions are those of the current values.
    m_pFilter->changeParam(QStringLiteral("paramSaveProp"), 2);
    editor("paramWidth")->setValue(5000);
    // The ratio comes from the stored 10000 x 10000, so 5000 gives a square. The source's 4:3
    // would have given a height of 3750.
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(5000, 5000));
}

TEST_F(ResizeTest, PhysicalUnitTakesTheResolutionAsPixelsPerUnit)
{
    ASSERT_NE(openPanel(QSize(720, 540)), nullptr);
    setUnits(CResizeImage::UNITS_PHYSICAL);
    // The starting resolution is 72 pixels per unit: 720 / 72 = 10 and 540 / 72 = 7.5.
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 10);
    EXPECT_DOUBLE_EQ(editor("paramHeight")->value(), 7.5);
    EXPECT_DOUBLE_EQ(editor("paramWidth")->minimum(), 0.01);
    EXPECT_DOUBLE_EQ(editor("paramWidth")->maximum(), 100);
    EXPECT_DOUBLE_EQ(editor("paramWidth")->singleStep(), 0.01);
    EXPECT_EQ(editor("paramHeight")->decimals(), 2);
    EXPECT_FALSE(okButton()->isEnabled());

    // A new resolution keeps the physical size and changes the pixels: 10 * 144 = 1440 and 7.5 *
    // 144 = 1080. The value must be a double; the int 144 is ignored.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("paramDPI"), 144.0));
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 10);
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(1440, 1080));
    EXPECT_TRUE(okButton()->isEnabled());

    // The panel's resolution box, where a form has one, is enabled in this unit only.
    QDoubleSpinBox dpi;
    // The filter recognises a control by its object name, so a loose spin box with this name is
    // enough to stand for the form's own.
    dpi.setObjectName(QStringLiteral("paramDPI"));
    m_pFilter->setGUISettings(&dpi);
    EXPECT_DOUBLE_EQ(dpi.value(), 144);
    EXPECT_DOUBLE_EQ(dpi.maximum(), 10000);
    EXPECT_TRUE(dpi.isEnabled());
    setUnits(CResizeImage::UNITS_PERCENT);
    // Whether the box is enabled is decided when it is set up, so it is passed in again after the
    // change of unit.
    m_pFilter->setGUISettings(&dpi);
    EXPECT_FALSE(dpi.isEnabled());
    EXPECT_DOUBLE_EQ(editor("paramWidth")->maximum(), 1600);
    // The pixel size survives the change of unit: 1440 of the source's 720 pixels is 200 percent.
    EXPECT_DOUBLE_EQ(editor("paramWidth")->value(), 200);

    // Edits closer than a step to the stored value are ignored.
    setUnits(CResizeImage::UNITS_PHYSICAL);
    const QSize before = m_pFilter->pixelSize();
    // The slot is called directly because the editor rounds to its two decimals and could not
    // deliver half a step.
    m_pFilter->slot_widthChanged(m_pFilter->widthValue() + 0.005);
    EXPECT_EQ(m_pFilter->pixelSize(), before);
    setUnits(CResizeImage::UNITS_PIXELS);
    // The step in pixels is 1, so 1440.6 is still too close to the stored 1440, while a difference
    // of exactly 1 is taken as an edit.
    m_pFilter->slot_widthChanged(m_pFilter->widthValue() + 0.6);
    EXPECT_EQ(m_pFilter->pixelSize(), before);
    m_pFilter->slot_widthChanged(m_pFilter->widthValue() + 1);
    EXPECT_NE(m_pFilter->pixelSize(), before);
}

TEST_F(ResizeTest, ApplyGivesExactlyTheSizeAndCancelLeavesThePicture)
{
    ImageItemContainer item = picture(5, QSize(300, 200));
    const QByteArray baBefore = tz::test::fileBytes(item->name(true));
    // Cancel first.
    {
        // The cancelled run gets a filter of its own, so the fixture's filter reaches the second
        // half untouched.
        TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(c_eResize),
                                                     false);
        m_pProcessor =
            TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, filter.getIface(), &m_oFrame), false);
        m_pProcessor->prepareFilter();
        ASSERT_NE(m_oFrame.panel(), nullptr);
        auto* pOK = m_oFrame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
        EXPECT_FALSE(pOK->isEnabled());
        m_oFrame.panel()->findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->click();
        // The cancel is not taken as done when click() returns, so the test keeps events running
        // until the processor reports it, for at most ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pProcessor->isCanceled(); }, 10000));
        m_pProcessor->waitFilter();
        m_pProcessor = nullptr;
        EXPECT_EQ(tz::test::fileBytes(item->name(true)), baBefore);
    }

    m_pFilter->setImages({item});
    m_pFilter->setupGUI();
    // Without this the second edit would move the first: a height of 77 at 3:2 would pull the
    // width away from 123.
    m_pFilter->changeParam(QStringLiteral("paramSaveProp"), 0);
    m_pFilter->changeParam(QStringLiteral("paramUnits"), int(CResizeImage::UNITS_PIXELS));
    // No panel is attached here. The slots change the stored size all the same, which lets the
    // apply be tested without any widgets.
    m_pFilter->slot_widthChanged(123);
    m_pFilter->slot_heightChanged(77);
    ASSERT_EQ(m_pFilter->pixelSize(), QSize(123, 77));
    m_pProcessor =
        TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, m_pFilter.getIface(), &m_oFrame), false);
    ASSERT_EQ(m_pProcessor->applyFilterSync(), QLM::REZ_OK);
    TIfaceContainer<CFIBitmap> result(new CFIBitmap, false);
    // Read back from the disk, so the check covers what was saved and not just what was computed
    // in memory.
    ASSERT_EQ(result->loadImage(item->name(true)), QLM::REZ_OK);
    EXPECT_EQ(result->size(), QSize(123, 77));
    EXPECT_TRUE(catalog().metadataWrites().contains(QStringLiteral("5:22=123/123")));

    // The result keeps the source's metadata and format.
    const TIfaceContainer<CFIBitmap> source = tz::test::bitmapOf(QImage(40, 30, QImage::Format_ARGB32));
    TIfaceContainer<CFIBitmap> destination(new CFIBitmap, false);
    // The 40 x 30 source is unrelated to the 300 x 200 picture given to setImages(), yet the
    // result is 123 x 77: the size comes from the filter's settings and not from the bitmap passed
    // in.
    EXPECT_EQ(m_pFilter->filter(source.getIface(), destination.getIface(), QRect()), QLM::REZ_OK);
    EXPECT_EQ(destination->size(), QSize(123, 77));
    EXPECT_EQ(destination->format(), source->format());
}

TEST_F(ResizeTest, PictureWithoutACatalogueSizeCountsAsOneHundredFiftyByOneHundred)
{
    m_pFilter->setImages({picture(6, QSize(64, 64), true)});
    m_pFilter->setupGUI();
    EXPECT_EQ(m_pFilter->sourceSize(), QSize(150, 100));
    EXPECT_EQ(m_pFilter->pixelSize(), QSize(150, 100));
}

TEST_F(ResizeTest, BadInputIsIgnored)
{
    ASSERT_NE(openPanel(QSize(400, 300)), nullptr);
    // The units fail by range (3 and -1 lie outside 0 to 2) or by type (a double instead of an
    // int). The resolution fails by being practically the stored 72 or by being an int, and the
    // proportions by being a bool instead of a check state. Width and height are not set through
    // changeParam() at all, but through the editors' slots.
    const struct
    {
        const char* pName;
        QVariant value;
    } cases[] = {
        {"paramUnits", QVariant(3)},       {"paramUnits", QVariant(-1)},  {"paramUnits", QVariant(1.0)},
        {"paramDPI", QVariant(72.000001)}, {"paramDPI", QVariant(144)},   {"paramSaveProp", QVariant(true)},
        {"paramWidth", QVariant(55.0)},    {"paramHeight", QVariant(10)}, {"paramUnknown", QVariant(QString())}};
    for (const auto& c : cases)
    {
        EXPECT_FALSE(m_pFilter->changeParam(QString::fromLatin1(c.pName), c.value)) << c.pName;
        EXPECT_EQ(m_pFilter->units(), CResizeImage::UNITS_PERCENT) << c.pName;
        EXPECT_DOUBLE_EQ(m_pFilter->resolution(), 72) << c.pName;
        EXPECT_EQ(m_pFilter->pixelSize(), QSize(400, 300)) << c.pName;
    }
    // Even an accepted value is answered with false, so the answer cannot tell accepted from
    // ignored. That is why the loop above compares the filter's state after each case.
    EXPECT_FALSE(m_pFilter->changeParam(QStringLiteral("paramUnits"), 2)) << "every answer is false";

    // Switched on so that the failed assertions below leave lines for the capture to count, one
    // for each null argument.
    tz::test::CLoggingSwitch logging;
    tz::test::CMessageCapture capture;
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(QSize(4, 4)), false);
    EXPECT_EQ(m_pFilter->filter(nullptr, bitmap.getIface(), QRect()), 9);
    EXPECT_EQ(m_pFilter->filter(bitmap.getIface(), nullptr, QRect()), 9);
    EXPECT_EQ(capture.lines().filter("ASSERT(pSource && pDestination) == 0").size(), 2);

    // Without the panel the editors are let go.
    QDoubleSpinBox* pWidth = editor("paramWidth");
    // The filter only lets go of the panel; m_pPanel still owns it, so pWidth stays valid.
    m_pFilter->setQWidget(nullptr);
    const QSize before = m_pFilter->pixelSize();
    // A change of 50 is far above the step in either unit, so it would alter the pixel size if the
    // editor were still connected.
    pWidth->setValue(pWidth->value() + 50);
    EXPECT_EQ(m_pFilter->pixelSize(), before);
}

namespace
{
// Caps the process's address space at what it maps now plus nExtra bytes; false when it cannot.
bool limitAddressSpace(size_t nExtra)
{
    // The first number in statm is the total mapped size, counted in pages.
    unsigned long nPages = 0;
    FILE* pStatm = std::fopen("/proc/self/statm", "r");
    if (!pStatm)
        return false;
    const bool bRead = std::fscanf(pStatm, "%lu", &nPages) == 1;
    std::fclose(pStatm);
    if (!bRead)
        return false;
    // RLIMIT_AS counts bytes, hence the page size. Only the soft limit is lowered; where the hard
    // limit is already finite, an unprivileged process cannot raise it to infinity, and the call
    // fails.
    const rlimit limit{rlim_t(nPages) * rlim_t(sysconf(_SC_PAGESIZE)) + nExtra, RLIM_INFINITY};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}
} // namespace

// The 10^8-pixel result (400 MB) in a process that cannot map 400 MB more: the filter answers that memory
// ran out and leaves the destination as it was, so the processor keeps the picture. The test runs in a
// child process of its own, whose address space alone is capped.
TEST_F(ResizeTest, AResultThatCannotBeAllocatedLeavesThePicture)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator ends the process instead of failing the allocation";
#else
    ASSERT_NE(openPanel(QSize(4000, 3000)), nullptr);
    m_pFilter->changeParam(QStringLiteral("paramSaveProp"), 0);
    setUnits(CResizeImage::UNITS_PIXELS);
    editor("paramWidth")->setValue(20000);
    editor("paramHeight")->setValue(20000);
    ASSERT_EQ(m_pFilter->pixelSize(), QSize(10000, 10000));
    // The source is tiny, so the only big allocation is the result: 10000 * 10000 * 4 bytes.
    TIfaceContainer<CFIBitmap> source(new CFIBitmap(QSize(40, 30)), false);
    // Gives the source a format that differs from the destination's FIF_UNKNOWN, so copied
    // metadata would show.
    source->setFormat(FIF_PNG);
    // In this style the child starts the test program afresh and runs this test again from its
    // beginning up to the EXPECT_EXIT, instead of continuing from a bare fork, which is unreliable
    // once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The destination is made before the cap, with a size and a pixel pointer that would show any
    // replacement. The cap leaves 64 MiB, well short of the 400 MB needed. Exit code 2 means the
    // cap could not be set and 1 that the filter misbehaved, so a failure tells which; _Exit()
    // leaves without running destructors or exit handlers under the cap.
    EXPECT_EXIT(
        {
            TIfaceContainer<CFIBitmap> destination(new CFIBitmap(QSize(3, 2)), false);
            BYTE* pBits = destination->bits();
            if (!limitAddressSpace(size_t(64) << 20))
                std::_Exit(2);
            const QLM::RESULTS eResult = m_pFilter->filter(source.getIface(), destination.getIface(), QRect());
            // Neither the pixels nor the metadata of the destination were touched.
            std::_Exit(eResult == CResizeImage::c_eNoMemory && destination->size() == QSize(3, 2) &&
                               destination->bits() == pBits && destination->format() == FIF_UNKNOWN
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(ResizeTest, PanelFormAndItsLookInTheProcessorsFrame)
{
    ImageItemContainer item = picture(7, QSize(640, 480));
    TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(c_eResize), false);
    m_pProcessor = TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, filter.getIface(), &m_oFrame), false);
    m_pProcessor->prepareFilter();
    QWidget* pPanel = m_oFrame.panel();
    ASSERT_NE(pPanel, nullptr);
    EXPECT_TRUE(pPanel->property("isFilterFrame").toBool());
    auto* pUnits = pPanel->findChild<QComboBox*>(QStringLiteral("paramUnits"));
    ASSERT_NE(pUnits, nullptr);
    EXPECT_EQ(pUnits->count(), 3);
    EXPECT_EQ(pUnits->itemText(1), QStringLiteral("см"));
    EXPECT_EQ(pUnits->toolTip(), QStringLiteral("Выбор единиц измерения"));
    auto* pWidth = pPanel->findChild<QDoubleSpinBox*>(QStringLiteral("paramWidth"));
    auto* pHeight = pPanel->findChild<QDoubleSpinBox*>(QStringLiteral("paramHeight"));
    ASSERT_TRUE(pWidth && pHeight);
    EXPECT_EQ(pWidth->toolTip(), QStringLiteral("Изменение размера по горизонтали"));
    EXPECT_EQ(pHeight->toolTip(), QStringLiteral("Изменение размера по вертикали"));
    auto* pProp = pPanel->findChild<QCheckBox*>(QStringLiteral("paramSaveProp"));
    ASSERT_NE(pProp, nullptr);
    EXPECT_EQ(pProp->text(), QStringLiteral("Сохранять пропорции"));
    EXPECT_EQ(pProp->toolTip(), QStringLiteral("Сохранять исходные пропорции изображения"));
    bool bTitle = false;
    // The title is looked up by its text among all labels, so the test does not depend on the
    // label's object name.
    for (QLabel* pLabel : pPanel->findChildren<QLabel*>())
        bTitle = bTitle || pLabel->text() == QStringLiteral("Размер фотографии");
    EXPECT_TRUE(bTitle);
    // The tab order of the form.
    auto* pOK = pPanel->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
    auto* pCancel = pPanel->findChild<QPushButton*>(QStringLiteral("ButtonCancel"));
    ASSERT_TRUE(pOK && pCancel);
    EXPECT_EQ(pOK->nextInFocusChain(), pCancel);

    // "см" chosen in the panel reaches the filter through the processor.
    pUnits->setCurrentIndex(1);
    // The choice arrives through the processor, so the test waits for its effect. At 72 pixels per
    // unit 640 becomes 8.888..., shown as 8.89, and 480 becomes 6.67.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qAbs(pWidth->value() - 8.89) < 0.001; }, 10000));
    EXPECT_DOUBLE_EQ(pHeight->value(), 6.67);
    {
        QWidget demo;
        auto* pLayout = new QHBoxLayout(&demo);
        auto* pView = new QLabel;
        pView->setPixmap(
            QPixmap::fromImage(tz::test::quadrantImage(QSize(320, 240), Qt::red, Qt::green, Qt::blue, Qt::yellow)));
        pLayout->addWidget(pView, 0, Qt::AlignTop);
        // Adding the panel to the layout makes demo its parent for the time of the grab.
        pLayout->addWidget(pPanel, 0, Qt::AlignTop);
        demo.setWindowTitle(filter->name());
        tz::test::grabWidget(&demo, QStringLiteral("resize_panel"));
        // Handed back to the frame before demo goes out of scope, since a widget deletes its
        // children and would take the panel with it while the processor is still open.
        pPanel->setParent(&m_oFrame);
    }
    filter = nullptr;
}
