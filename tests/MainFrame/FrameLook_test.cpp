// The frames as the user meets them: brought to the front, the slide show over the screen of the window
// that was active, the browser back after the viewer. With TZ_GRAB_DIR set the screen is saved after every
// step ("frames_<step>.png"); look at them under
// `TZ_GRAB_DIR=/tmp/grabs QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/test_MainFrame --gtest_filter='FrameLook*'`.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "CFrameManager.h"
#include "CMainWindow.h"
#include "CmdRequests.h"
#include "MainFrame/FrameCreators.h"
#include "SlideShow/CFrame.h"
#include "Viewer/Frame/CFrame.h"
#include "support/FakeProviderCatalog.h"
#include "support/PictureFixtures.h"
#include "support/WidgetGrab.h"

namespace
{
void saveScreen(const QString& strStep)
{
    const QString strFolder = tz::test::grabFolder();
    if (strFolder.isEmpty())
        return;
    QTest::qWait(150);
    QDir().mkpath(strFolder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(strFolder).filePath("frames_" + strStep + ".png"));
}

// Each frame gets a coloured face with its name, so that a grab tells which frame is in front. A bare shell
// takes it as its central widget; a frame with content of its own (the viewer, the slide show) keeps that
// content, which the test drives, and wears the face as a badge over it: replacing its central widget would
// delete the view and the surface under the frame's feet.
QWidget* faceFrame(QLM::FRAMEID eId, const QString& strName, const QColor& colour)
{
    QWidget* pFrame = g_createFrame(eId);
    auto* pLabel = new QLabel(strName);
    pLabel->setAlignment(Qt::AlignCenter);
    pLabel->setAutoFillBackground(true);
    QPalette palette = pLabel->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    pLabel->setPalette(palette);
    QFont font = pLabel->font();
    font.setPointSize(28);
    pLabel->setFont(font);
    auto* pMain = qobject_cast<CMainWindow*>(pFrame);
    if (pMain && !pMain->centralWidget())
    {
        pMain->setCentralWidget(pLabel);
    }
    else
    {
        pLabel->setParent(pMain ? pMain->centralWidget() : pFrame);
        pLabel->setContentsMargins(12, 6, 12, 6);
        pLabel->adjustSize();
        pLabel->move(10, 10);
        pLabel->raise();
    }
    return pFrame;
}

class FrameLook : public tz::test::CProviderTest
{
protected:
    static constexpr quint64 c_nFolder = 900;

    void SetUp() override
    {
        CProviderTest::SetUp();
        catalog().addFolder(c_nFolder, QStringLiteral("Отпуск"), m_oDir.path(), {COvideraDB::FT_DESKTOP});
        for (quint64 nId = 1; nId <= 3; ++nId)
        {
            const QString strName = QStringLiteral("p%1.jpg").arg(nId);
            const QString strPath = m_oDir.filePath(strName);
            ASSERT_TRUE(tz::test::writePicture(tz::test::cameraLikeImage(QSize(320, 240)), strPath, FIF_JPEG, 90));
            catalog().addImage(nId, strName, strPath, c_nFolder);
            m_request.lstImages << provider().imageItem(nId);
        }
        m_manager.setCreator(QLM::FRAME_BROWSER,
                             [] { return faceFrame(QLM::FRAME_BROWSER, "Обзор", QColor(40, 90, 160)); });
        m_manager.setCreator(QLM::FRAME_VIEWER,
                             [] { return faceFrame(QLM::FRAME_VIEWER, "Просмотр", QColor(30, 130, 60)); });
        m_manager.setCreator(QLM::FRAME_SLIDESHOW,
                             [] { return faceFrame(QLM::FRAME_SLIDESHOW, "Слайд-шоу", QColor(20, 20, 20)); });
    }
    void TearDown() override { QCoreApplication::processEvents(); }

    // The frame the user sees: the active window, the front one.
    static bool isInFront(QWidget* pFrame) { return QApplication::activeWindow() == pFrame; }

    CFrameManager m_manager;
    VIEWER::OPEN_DATA m_request;
};
} // namespace

TEST_F(FrameLook, ViewerInFrontThenTheBrowserBackThenTheShowOverTheBrowsersScreen)
{
    ASSERT_TRUE(m_manager.activate(QLM::FRAME_BROWSER, true));
    QWidget* pBrowser = m_manager.frame<QWidget>(QLM::FRAME_BROWSER);
    pBrowser->setGeometry(60, 60, 640, 420);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pBrowser, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isInFront(pBrowser); }, 5000));
    saveScreen("1_browser");

    ASSERT_TRUE(m_manager.activate(QLM::FRAME_VIEWER, true));
    auto* pViewer = m_manager.frame<VIEWER::CFrame>();
    ASSERT_NE(pViewer, nullptr);
    pViewer->loadImages(&m_request);
    pViewer->setGeometry(200, 160, 640, 420);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pViewer, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isInFront(pViewer); }, 5000));
    saveScreen("2_viewer");

    pViewer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_manager.count() == 1; }, 5000));
    EXPECT_EQ(m_manager.currentView(), QLM::FRAME_BROWSER);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isInFront(pBrowser); }, 5000));
    saveScreen("3_browser_back");

    ASSERT_TRUE(m_manager.activate(QLM::FRAME_SLIDESHOW, true));
    auto* pShow = m_manager.frame<SLIDESHOW::CFrame>();
    ASSERT_NE(pShow, nullptr);
    pShow->loadImages(&m_request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pShow->isFullScreen(); }, 5000));
    ASSERT_NE(pShow->windowHandle(), nullptr);
    EXPECT_EQ(pShow->windowHandle()->screen(), pBrowser->windowHandle()->screen());
    // Full screen over that screen where a window manager honours it; without one (a bare X server) the
    // show keeps the active window's place it was given first.
    const QRect screenRect = pShow->windowHandle()->screen()->geometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pShow->geometry() == screenRect; }, 2000) ||
                pShow->geometry() == pBrowser->geometry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return isInFront(pShow); }, 5000));
    saveScreen("4_slideshow");

    pShow->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_manager.count() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isInFront(pBrowser); }, 5000));
    saveScreen("5_browser_after_show");
}
