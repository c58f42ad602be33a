#pragma once

// The fixture of the creative filters that are driven through the image processor on the filter test
// frame: catalogued pictures in a temporary folder, the filter made by the factory for a command, its
// processor with the panel on the frame, and the message boxes the processor would show, answered and kept.

#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "CCmdManager.h"
#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/FilterViewFrame.h"
#include "support/PictureFixtures.h"
#include "support/UndoFixtures.h"

namespace tz::test
{
class CProcessorPanelTest : public CProviderTest
{
protected:
    static constexpr quint64 c_nFolder = 550;

    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Творчество"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.text();
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        reset();
        CCmdManager::setMessageBoxRunner({});
    }
    // The processor (cancelled), the filter and the frame gone, for the next case of a test.
    void reset()
    {
        if (!m_pProcessor.isEmpty())
        {
            m_pProcessor->cancelFilter(false);
            QCoreApplication::processEvents();
            EXPECT_TRUE(CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
        }
        m_pProcessor = nullptr;
        m_pFilter = nullptr;
        m_pFrame.reset();
        releaseFilterTestState();
    }

    // A catalogued PNG holding image, loaded into the cache.
    ImageItemContainer picture(quint64 nId, const QImage& image)
    {
        const QString strName = QStringLiteral("p%1.png").arg(nId);
        const QString strPath = m_oDir.filePath(strName);
        EXPECT_TRUE(writePicture(image, strPath, FIF_PNG));
        catalog().addImage(nId, strName, strPath, c_nFolder);
        catalog().setSortValue(nId, QLM::MF_WIDTH, image.width());
        catalog().setSortValue(nId, QLM::MF_HEIGHT, image.height());
        ImageItemContainer item = provider().imageItem(nId);
        item->image(QSize(0, 0), false);
        return item;
    }

    // The command's filter with its panel opened by the processor on the test frame over a new catalogued
    // picture of image; null when the factory made none of that class.
    template <class TFilter>
    TFilter* openPanel(int nCommand, const QImage& image, const QSize& viewport = QSize(800, 600))
    {
        m_oItem = picture(m_nNextId++, image);
        m_pFrame = std::make_unique<CFilterViewFrame>();
        EXPECT_TRUE(m_pFrame->showPicture(m_oItem, viewport));
        m_pFilter = TIfaceContainer<CAbstractImageFilter>(
            CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(nCommand)), false);
        auto* pFilter = dynamic_cast<TFilter*>(m_pFilter.getIface());
        EXPECT_NE(pFilter, nullptr);
        m_pProcessor = TIfaceContainer<CImageProcessor>(
            new CImageProcessor({m_oItem}, m_pFilter.getIface(), m_pFrame.get()), false);
        m_pProcessor->prepareFilter();
        settle();
        return pFilter;
    }

    // Events run, the view at rest and the processor idle.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
        {
            if (m_pFrame && m_pFrame->view())
                EXPECT_TRUE(QTest::qWaitFor([this] { return !m_pFrame->view()->isAnimating(); }, 5000));
            if (!m_pProcessor.isEmpty())
                EXPECT_TRUE(CFilterViewFrame::waitForProcessor(m_pProcessor.getIface()));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }

    // The numbers of the remote commands the frame received, in order.
    QList<int> commandIds() const
    {
        QList<int> lst;
        for (const auto& command : m_pFrame->commands())
            lst << int(command.first);
        return lst;
    }

    std::unique_ptr<CFilterViewFrame> m_pFrame;
    TIfaceContainer<CAbstractImageFilter> m_pFilter;
    TIfaceContainer<CImageProcessor> m_pProcessor;
    ImageItemContainer m_oItem;
    quint64 m_nNextId = 1;
    QStringList m_lstBoxes;
};
} // namespace tz::test
