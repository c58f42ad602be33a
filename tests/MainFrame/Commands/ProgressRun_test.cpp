// A filter run on a photograph in a frame: the colour-tone tool applied through the command bus shows the
// progress window window-modal over its frame until the run ends, and its cancel button or Escape stop
// that frame's run. With TZ_GRAB_DIR set the screen is saved while the window is up (look at it under
// xvfb-run with QT_QPA_PLATFORM=xcb).

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "Browser/Frame/CBrowserFrame.h"
#include "CCmdManager.h"
#include "DB/COvideraDB.h"
#include "Gui/CDialogProgress.h"
#include "MainFrame/MainFrameInstaller.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "support/GuiFixtures.h"
#include "support/PictureFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

using namespace tz::test;

namespace
{
// The browser's shell over one selected photograph, shown in its middle.
class CPhotoFrame : public CBrowserFrame
{
public:
    CPhotoFrame(const ImageItemContainer& image, const QImage& preview) : m_image(image)
    {
        auto* pLabel = new QLabel(this);
        pLabel->setPixmap(QPixmap::fromImage(preview));
        pLabel->setAlignment(Qt::AlignCenter);
        setCentralWidget(pLabel);
        setWindowTitle(QStringLiteral("Фотография"));
    }
    QList<ImageItemContainer> selectedImages() override { return {m_image}; }
    void filterFinished() override { ++m_nFinished; }
    int m_nFinished = 0;

private:
    ImageItemContainer m_image;
};

class ProgressRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        g_installMainFrame();
        // A box would wait for a user: every one is recorded and answered at once.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                return int(QMessageBox::Ok);
            });
        CContentProvider::getInstance().destroy();
        CContentProvider::getInstance().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(m_oDir.isValid());
        COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
        const QString strFolder = QDir::cleanPath(m_oDir.path());
        const quint64 nFolder = db.addFolderChain(strFolder);
        m_strFile = strFolder + QStringLiteral("/photo.jpg");
        ASSERT_TRUE(writePicture(m_oPhoto, m_strFile, FIF_JPEG, 90));
        bool bExisted = false;
        const quint64 nImage =
            db.addImage(&bExisted, {nFolder}, QStringLiteral("photo.jpg"), m_strFile, false, false, nullptr, false);
        ASSERT_NE(nImage, 0u);
        // Its size as a scan would have read it.
        db.setMetadataW(nImage, COvideraDB::DBI_IMAGE, QLM::MF_WIDTH, QString::number(m_oPhoto.width()),
                        quint64(m_oPhoto.width()));
        db.setMetadataW(nImage, COvideraDB::DBI_IMAGE, QLM::MF_HEIGHT, QString::number(m_oPhoto.height()),
                        quint64(m_oPhoto.height()));
        m_pFrame = std::make_unique<CPhotoFrame>(CContentProvider::getInstance().imageItem(nImage),
                                                 m_oPhoto.scaled(600, 400, Qt::KeepAspectRatio));
        m_pFrame->resize(680, 480);
        m_pFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get(), 5000));
    }
    void TearDown() override
    {
        m_pFrame.reset();
        CCmdManager::setMessageBoxRunner({});
        CContentProvider::getInstance().destroy();
    }

    // The colour-tone tool started on the frame and its panel confirmed: the progress window comes at
    // once, the application on a later pass.
    CProgressDialog* startRun()
    {
        CCmdManager& bus = CCmdManager::getInstance();
        bus.runCommand(QLM::CMD_IDS(1004), true, static_cast<CMainWindow*>(m_pFrame.get()), false);
        bus.stot_PrepareFilterDone(false, m_pFrame.get());
        return dynamic_cast<CProgressDialog*>(m_pFrame->progressWindow());
    }

    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/progress-run-XXXXXX")};
    const QImage m_oPhoto = cameraLikeImage(QSize(3000, 2000));
    QString m_strFile;
    std::unique_ptr<CPhotoFrame> m_pFrame;
    QStringList m_lstBoxes;
};
} // namespace

TEST_F(ProgressRun, TheColourToneToolOnAPhotographShowsTheProgressWindowOverItsFrameUntilTheEnd)
{
    QPointer<CProgressDialog> pDialog = startRun();
    ASSERT_TRUE(pDialog);
    EXPECT_TRUE(pDialog->isVisible());
    EXPECT_EQ(pDialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(pDialog->parentWidget(), m_pFrame.get());
    EXPECT_EQ(pDialog->size(), QSize(254, 117));
    EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Обработка"));
    EXPECT_EQ(pDialog->label()->text(), QStringLiteral("Применение инструмента \"Цветовой тон\""));
    EXPECT_EQ(pDialog->cancelButton()->text(), QStringLiteral("Прервать"));

    if (!grabFolder().isEmpty() && QTest::qWaitForWindowExposed(pDialog, 5000))
    {
        QTest::qWait(100);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        const QRect area = m_pFrame->frameGeometry().united(pDialog->frameGeometry()).adjusted(-10, -10, 10, 10);
        ASSERT_TRUE(QDir().mkpath(grabFolder()));
        screen.copy(area).save(QDir(grabFolder()).filePath(QStringLiteral("progress_over_frame.png")), "PNG");
    }

    // The run ends by itself: the window goes on a later pass and the frame hears of the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pFrame->m_nFinished == 1; }, 120000));
    EXPECT_EQ(m_pFrame->progressWindow(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pDialog.isNull());
    EXPECT_TRUE(m_lstBoxes.isEmpty()) << m_lstBoxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_strFile + QStringLiteral(".original"))) << "the picture was changed";
}

TEST_F(ProgressRun, TheCancelButtonAndEscapeStopTheRunOfTheirFrame)
{
    for (const bool bEscape : {false, true})
    {
        m_pFrame->m_nFinished = 0;
        QPointer<CProgressDialog> pDialog = startRun();
        ASSERT_TRUE(pDialog);
        if (bEscape)
            QTest::keyClick(pDialog, Qt::Key_Escape);
        else
            QTest::mouseClick(pDialog->cancelButton(), Qt::LeftButton);
        // The stop reached this frame's run: it finished, its window is going.
        EXPECT_EQ(m_pFrame->m_nFinished, 1) << bEscape;
        EXPECT_EQ(m_pFrame->progressWindow(), nullptr) << bEscape;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(pDialog.isNull()) << bEscape;
    }
    EXPECT_FALSE(QFileInfo::exists(m_strFile + QStringLiteral(".original"))) << "nothing was applied";
    EXPECT_TRUE(m_lstBoxes.isEmpty()) << m_lstBoxes.join(QLatin1Char('\n')).toStdString();
}
