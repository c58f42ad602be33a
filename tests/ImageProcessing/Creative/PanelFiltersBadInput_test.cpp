// The creative filters with a panel, applied by the processor to a picture whose file holds no picture:
// the processor's box, and the file as it was.

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "CImageFilterProvider.h"
#include "CImageProcessor.h"
#include "Cache/CCache.h"
#include "Undo/CUndoRedo.h"
#include "support/FakeProviderCatalog.h"
#include "support/FilterFixtures.h"
#include "support/PictureFixtures.h"
#include "support/UndoFixtures.h"

namespace
{
constexpr quint64 c_nFolder = 640;

// Message boxes are answered with OK and recorded, so a test can run without a user and check the
// title and text afterwards.
class PanelFiltersBadInputTest : public tz::test::CProviderTest
{
protected:
    void SetUp() override
    {
        CProviderTest::SetUp();
        ASSERT_TRUE(tz::test::prepareUndoServices());
        catalog().addFolder(c_nFolder, QStringLiteral("Испорченные"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        // The runner captures this fixture, so TearDown has to take it out again before the
        // fixture is gone.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << qMakePair(box.windowTitle(), box.text());
                return int(QMessageBox::Ok);
            });
    }
    void TearDown() override
    {
        CCmdManager::setMessageBoxRunner({});
        tz::test::releaseFilterTestState();
    }

    QList<QPair<QString, QString>> m_lstBoxes;
};
} // namespace

TEST_F(PanelFiltersBadInputTest, AFileThatHoldsNoPictureGetsTheProcessorsBoxAndStaysAsItWas)
{
    const QString strPath = m_oDir.filePath(QStringLiteral("IMG_0010.JPG"));
    {
        // The inner scope closes the file, so its bytes are on disk before it is catalogued and
        // read.
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these bytes are no picture at all");
    }
    catalog().addImage(10, QStringLiteral("IMG_0010.JPG"), strPath, c_nFolder);
    // The catalogue claims a picture of 300 by 200, so nothing in the item's data hints that the
    // file cannot be decoded.
    catalog().setSortValue(10, QLM::MF_WIDTH, 300);
    catalog().setSortValue(10, QLM::MF_HEIGHT, 200);
    ImageItemContainer item = provider().imageItem(10);
    const QByteArray baBefore = tz::test::fileBytes(strPath);
    for (const int nCmd : {1013, 1018})
    {
        SCOPED_TRACE(nCmd);
        // Emptied for each filter, so that the count of one below belongs to this pass.
        m_lstBoxes.clear();
        TIfaceContainer<CAbstractImageFilter> filter(CImageFilterProvider::getInstance().createFilter(QLM::CMD_IDS(nCmd)),
                                                     false);
        ASSERT_FALSE(filter.isEmpty());
        tz::test::CRecordingFrame frame;
        frame.m_bUndo = true;
        {
            // The processor is gone at the end of this scope, before the boxes and the file are
            // checked.
            TIfaceContainer<CImageProcessor> processor(new CImageProcessor({item}, filter.getIface(), &frame), false);
            processor->applyFilterSync();
        }
        ASSERT_EQ(m_lstBoxes.size(), 1);
        EXPECT_EQ(m_lstBoxes.first().first, QStringLiteral("Редактор"));
        EXPECT_EQ(m_lstBoxes.first().second,
                  QStringLiteral("Невозможно загрузить изображение\nПрименение инструмента будут прервано"));
        // A failed load must leave no trace: the same bytes, no copy with the .original suffix
        // beside the file and no undo history for the item.
        EXPECT_EQ(tz::test::fileBytes(strPath), baBefore);
        EXPECT_FALSE(QFileInfo::exists(strPath + QStringLiteral(".original")));
        EXPECT_FALSE(CUndoRedo::getInstance().hasHistory(item));
        // The filter is let go before the shared state is released, the order that the panel
        // fixture's TearDown keeps as well. The next command then starts without leftovers from
        // this one.
        filter = nullptr;
        tz::test::releaseFilterTestState();
    }
}
