// The import progress window as the user sees it during an import of real pictures, held in the middle by
// the copy seam; saved as pictures when TZ_GRAB_DIR is set.

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "CTrayIcon.h"
#include "Import/CImportProcessWindow.h"
#include "ImportWorkerFixture.h"
#include "support/ImportFixtures.h"
#include "support/StepGate.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"

namespace tz::test
{
namespace
{
std::atomic<quint32> g_nLookClock{100000};
quint32 lookClock()
{
    return g_nLookClock;
}

class CImportWindowLookTest : public CImportTrayTest
{
protected:
    void SetUp() override
    {
        CImportTrayTest::SetUp();
        g_nLookClock = 100000;
        g_setTickCountClock(&lookClock);
    }
    void TearDown() override
    {
        g_setTickCountClock(nullptr);
        CImportTrayTest::TearDown();
    }
    static QString text(QWidget& window, const char* szName)
    {
        const QLabel* pLabel = window.findChild<QLabel*>(QLatin1String(szName));
        return pLabel ? pLabel->text() : QString();
    }
};

TEST_F(CImportWindowLookTest, ImportOfTwentyPicturesHeldAtTheSeventh)
{
    QStringList lstFiles;
    for (int i = 1; i <= 20; ++i)
    {
        const QString strFile = path(QStringLiteral("look/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        SCameraJpeg spec;
        spec.size = QSize(640, 480);
        spec.baDateTaken = QByteArrayLiteral("2009:03:05 12:00:00");
        QDir().mkpath(QFileInfo(strFile).absolutePath());
        ASSERT_TRUE(writeCameraJpeg(strFile, spec));
        lstFiles << strFile;
    }
    // The eighth picture waits until the window has been looked at.
    CStepGate gate;
    CImportProcessThread::setEntryHook(
        [&](int nIndex)
        {
            if (nIndex == 7)
                gate.wait();
        });
    CImportProcessWindow window(false, record(lstFiles, path(QStringLiteral("look-to"))), nullptr);
    window.show();
    ASSERT_TRUE(gate.waitArrivals(1));
    // 30 % after 75 s.
    g_nLookClock = 100000 + 75000;
    for (int i = 0; i < 100 && text(window, "label") != QStringLiteral("\"IMG_0007.JPG\""); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(text(window, "label"), QStringLiteral("\"IMG_0007.JPG\""));
    EXPECT_EQ(text(window, "label_2"), QStringLiteral("Загрузка фото. 7 из 20"));
    EXPECT_EQ(text(window, "label_3"), QStringLiteral("Осталось: 2 минуты 55 секунд"));
    EXPECT_EQ(window.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 30);
    EXPECT_EQ(m_pTray->importPercent(), 30);
    grabWidget(&window, QStringLiteral("import_progress"));
    gate.open();
    window.exec();
    CImportProcessThread::setEntryHook({});
    EXPECT_FALSE(window.isCancelled());

    // The scanner's worker is held in its folder's creation while the window is looked at.
    CStepGate held;
    CImportProcessThread::setFolderCreator(
        [&held](const QString& strPath)
        {
            held.wait();
            return QDir().mkdir(strPath);
        });
    _SImportProcessData scan = record({}, path(QStringLiteral("look-scan")));
    // A scanner no one has: the worker opens nothing, the window still shows its scanner form.
    scan.device.id = QStringLiteral("folder:/nonexistent-scanner");
    scan.device.type = 1;
    CImportProcessWindow scanner(false, scan, nullptr);
    scanner.show();
    ASSERT_TRUE(held.waitArrivals(1));
    QMetaObject::invokeMethod(&scanner, "slot_ChangeThumb", Q_ARG(QImage, QImage()),
                              Q_ARG(QString, QStringLiteral("\"Изображение.BMP\"")),
                              Q_ARG(QString, QStringLiteral("Загрузка фото. 1 из 1")));
    grabWidget(&scanner, QStringLiteral("import_progress_scanner"));
    held.open();
    scanner.exec();
}
} // namespace
} // namespace tz::test
