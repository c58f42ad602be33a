// Every creative filter with a panel, opened by the processor on the test frame: the panel's controls, the
// mouse on the view and the view's repaints write and read the filter's parameters on the GUI thread while
// previews and then an apply read them on a worker. Run under ./test --threads, where a report fails it;
// in the other trees it checks that the run ends and the processor comes to rest.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Creative/CreativeFilter.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/FilterViewFrame.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/UndoFixtures.h"

namespace
{
constexpr quint64 c_nFolder = 560;

class LockRuleTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Замки"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        CCmdManager::setMessageBoxRunner([](QMessageBox&) { return int(QMessageBox::Ok); });
        // No dialog may wait for a user here: the colour chooser gives one colour, the file chooser none.
        g_setColourChooser([](const QColor&, QWidget*) { return QColor(20, 200, 90); });
        g_setFileChooser([](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
    }
    void TearDown() override
    {
        closeRun();
        CCmdManager::setMessageBoxRunner({});
        g_setColourChooser({});
        g_setFileChooser({});
        tz::test::releaseFilterTestState();
    }
    void closeRun()
    {
        if (!m_pProcessor.isEmpty())
        {
            m_pProcessor->cancelFilter(false);
            QCoreApplication::processEvents();
            EXPECT_TRUE(tz::test::CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
        }
        m_pProcessor = nullptr;
        m_pFrame.reset();
    }
    ImageItemContainer picture(quint64 nId, const QImage& image)
    {
        const QString strName = QStringLiteral("l%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(tz::test::writePicture(image, strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        ImageItemContainer item = provider().imageItem(nId);
        item->image(QSize(0, 0), false);
        return item;
    }
    // Each control of the panel a step further: sliders and spin boxes across their range, check boxes
    // toggled, lists and combo boxes to another row. Push buttons other than the dialog's own are
    // clicked too (colour swatches, variants); they open no dialog that waits.
    static void stepControls(QWidget* pPanel, int nStep)
    {
        for (QSlider* pSlider : pPanel->findChildren<QSlider*>())
        {
            const int nRange = pSlider->maximum() - pSlider->minimum();
            pSlider->setValue(pSlider->minimum() + (nRange > 0 ? (nStep * 37) % (nRange + 1) : 0));
        }
        for (QSpinBox* pSpin : pPanel->findChildren<QSpinBox*>())
        {
            const int nRange = pSpin->maximum() - pSpin->minimum();
            pSpin->setValue(pSpin->minimum() + (nRange > 0 ? (nStep * 53) % (nRange + 1) : 0));
        }
        for (QCheckBox* pCheck : pPanel->findChildren<QCheckBox*>())
            pCheck->setChecked(!pCheck->isChecked());
        for (QComboBox* pCombo : pPanel->findChildren<QComboBox*>())
            if (pCombo->count() > 0)
                pCombo->setCurrentIndex(nStep % pCombo->count());
        for (QListWidget* pList : pPanel->findChildren<QListWidget*>())
            if (pList->count() > 0)
                pList->setCurrentRow(nStep % pList->count());
        for (QPushButton* pButton : pPanel->findChildren<QPushButton*>())
        {
            const QString strName = pButton->objectName();
            if (strName == QLatin1String("ButtonOK") || strName == QLatin1String("ButtonCancel") ||
                !pButton->isVisible() || !pButton->isEnabled())
                continue;
            if (nStep % 3 == 0)
                pButton->click();
        }
    }
    void mouse(QLM::REMOTE_EVENTS id, const QPointF& scene, QObject* pFilter)
    {
        tz::test::sendSceneMouse(id, scene, m_pFrame->view()->viewport(), nullptr,
                                 [&](QLM::REMOTE_EVENTS e, const QVariant& payload)
                                 {
                                     QMetaObject::invokeMethod(pFilter, "slot_RemoteEvent", Qt::DirectConnection,
                                                               Q_ARG(QLM::REMOTE_EVENTS, e),
                                                               Q_ARG(QVariant, payload));
                                 });
    }

    std::unique_ptr<tz::test::CFilterViewFrame> m_pFrame;
    TIfaceContainer<CImageProcessor> m_pProcessor;
};
} // namespace

TEST_F(LockRuleTest, PanelMouseAndRepaintsWhilePreviewsAndAnApplyRun)
{
    const QImage image = tz::test::cameraLikeImage(QSize(900, 700));
    quint64 nId = 1;
    int nWithPanel = 0;
    for (int nCommand = 1012; nCommand <= 1027; ++nCommand)
    {
        TIfaceContainer<CAbstractImageFilter> filter(
            CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(nCommand)), false);
        if (filter.isEmpty() || !filter->hasGUI())
            continue;
        SCOPED_TRACE(nCommand);
        ++nWithPanel;
        ImageItemContainer item = picture(nId++, image);
        m_pFrame = std::make_unique<tz::test::CFilterViewFrame>();
        ASSERT_TRUE(m_pFrame->showPicture(item, QSize(600, 450)));
        QObject* pFilter = filter->getQObject();
        m_pProcessor =
            TIfaceContainer<CImageProcessor>(new CImageProcessor({item}, filter.getIface(), m_pFrame.get()), false);
        m_pProcessor->prepareFilter();
        QCoreApplication::processEvents();
        QWidget* pPanel = m_pFrame->panel();
        ASSERT_NE(pPanel, nullptr);
        for (int i = 0; i < 8; ++i)
        {
            stepControls(pPanel, i + 1);
            const QPointF at(100 + 40 * i, 120 + 30 * i);
            mouse(QLM::RE_MOUSE_PRESS, at, pFilter);
            mouse(QLM::RE_MOUSE_MOVE, at + QPointF(25, 15), pFilter);
            mouse(QLM::RE_MOUSE_RELEASE, at + QPointF(50, 30), pFilter);
            QCoreApplication::processEvents();
            m_pFrame->view()->viewport()->repaint();
        }
        // As the command manager: the apply dialog first (the frame refuses previews from then on), then
        // the apply, while the panel still writes.
        m_pFrame->slot_showProgress(true, filter->name());
        ASSERT_EQ(m_pProcessor->applyFilter(), QLM::REZ_OK);
        for (int i = 0; i < 4; ++i)
        {
            stepControls(pPanel, 20 + i);
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_pFrame->doneCount() > 0; }, 60000));
        EXPECT_TRUE(tz::test::CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
        filter = nullptr;
        closeRun();
    }
    EXPECT_GE(nWithPanel, 5);
}
