// The import progress window over a real worker: its form, its time left, its end, its stop and its
// question.

#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>

#include "CCmdManager.h"
#include "CTrayIcon.h"
#include "CmdRequests.h"
#include "CProgress.h"
#include "Import/CImportProcessWindow.h"
#include "ImportWorkerFixture.h"
#include "support/StepGate.h"
#include "support/WidgetGrab.h"
#include "tools/FileTime.h"

namespace tz::test
{
namespace
{
// Milliseconds returned by testClock. A test sets it to move time by hand, and being atomic it may
// be read from a worker thread meanwhile.
std::atomic<quint32> g_nClock{5000};
quint32 testClock()
{
    return g_nClock;
}

// Records a test failure with the name when nothing matches and then returns null. Most callers
// dereference the result at once, so the name must exist in the window's form.
template <class T> T* child(QWidget& window, const char* szName)
{
    T* p = window.findChild<T*>(QLatin1String(szName));
    EXPECT_NE(p, nullptr) << szName;
    return p;
}

class CImportWindowTest : public CImportTrayTest
{
protected:
    void SetUp() override
    {
        CImportTrayTest::SetUp();
        // Stands in for showing the box: it stores "title|text" and hands out the queued answers
        // in order, or Ok once the queue is empty. Both returns are cast to int because the
        // lambda's return type is deduced and has to agree.
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                m_lstBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
                if (m_lstAnswers.isEmpty())
                    return int(QMessageBox::Ok);
                return int(m_lstAnswers.takeFirst());
            });
        // Records which folder the window asks to have selected and how many images come with it.
        // An empty list therefore means that no album was shown.
        CCmdManager::getInstance().setCommandHandler(
            QLM::CMD_SELECT_FOLDER,
            [this](bool, void* pData)
            {
                const auto* p = static_cast<SSelectFolderData*>(pData);
                m_lstSelected << qMakePair(p->folder->id(), int(p->setImages.size()));
                return 0;
            });
    }
    void TearDown() override
    {
        // The runner and the command handler capture this fixture, so they are taken out before
        // the base class tears down and the object dies.
        CCmdManager::setMessageBoxRunner({});
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SELECT_FOLDER, {});
        g_setTickCountClock(nullptr);
        CImportTrayTest::TearDown();
    }

    QStringList m_lstBoxes;
    QList<QMessageBox::StandardButton> m_lstAnswers;
    QList<QPair<quint64, int>> m_lstSelected;
};

TEST_F(CImportWindowTest, RecordFormShowsItsTextsAndCentresTheThumbnail)
{
    CImportProcessWindow window(false, record({}, path(QStringLiteral("w-form"))), nullptr);
    EXPECT_EQ(window.size(), QSize(368, 140));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Получение изображений..."));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(child<QLabel>(window, "label")->text(), QStringLiteral("Пожалуйста, подождите..."));
    EXPECT_EQ(child<QProgressBar>(window, "progressBar")->maximum(), 100);
    EXPECT_EQ(child<QPushButton>(window, "pb_Cancel")->text(), QStringLiteral("Прервать"));
    EXPECT_TRUE(m_pTray->isImporting());

    // A width of 50 gives x = (110 - 50) / 2 = 30, and a width of 200 gives (110 - 200) / 2 = -45.
    // A picture larger than the view thus sticks out on both sides instead of being scaled or
    // pinned to a corner.
    window.scene().setThumb(QPixmap(50, 41));
    EXPECT_EQ(window.scene().thumb()->pos(), QPointF(30, 32));
    window.scene().setThumb(QPixmap(200, 150));
    EXPECT_EQ(window.scene().thumb()->pos(), QPointF(-45, -22));
    // A null thumbnail keeps the one shown; the texts change.
    QMetaObject::invokeMethod(&window, "slot_ChangeThumb", Q_ARG(QImage, QImage()), Q_ARG(QString, QStringLiteral("\"a\"")),
                              Q_ARG(QString, QStringLiteral("Загрузка фото. 1 из 2")));
    EXPECT_EQ(window.scene().thumb()->pixmap().size(), QSize(200, 150));
    EXPECT_EQ(child<QLabel>(window, "label")->text(), QStringLiteral("\"a\""));
    EXPECT_EQ(child<QLabel>(window, "label_2")->text(), QStringLiteral("Загрузка фото. 1 из 2"));
    window.thread()->wait();
}

TEST_F(CImportWindowTest, ScannerFormHasABusyBarAndNoThumbnail)
{
    _SImportProcessData scan = record({}, path(QStringLiteral("w-scan")));
    // A scanner no one has: the worker opens nothing, the window still shows its scanner form.
    scan.device.id = QStringLiteral("folder:/nonexistent-scanner");
    scan.device.type = 1;
    CImportProcessWindow window(false, scan, nullptr);
    EXPECT_TRUE(child<QGraphicsView>(window, "view")->isHidden());
    EXPECT_EQ(child<QFrame>(window, "frame")->layout()->spacing(), 3);
    // QProgressBar shows a busy indicator when its minimum and maximum are both 0, which is how
    // the form says that the number of pictures is unknown.
    EXPECT_EQ(child<QProgressBar>(window, "progressBar")->minimum(), 0);
    EXPECT_EQ(child<QProgressBar>(window, "progressBar")->maximum(), 0);
    window.thread()->wait();
}

TEST_F(CImportWindowTest, TimeLeftIsReadFromAMonotonicClock)
{
    // Elapsed time in the table below is counted from 5000, so the clock has to be set and
    // installed before the window is built.
    g_nClock = 5000;
    g_setTickCountClock(&testClock);
    CImportProcessWindow window(false, record({}, path(QStringLiteral("w-time"))), nullptr);
    window.thread()->wait();
    struct SCase
    {
        quint32 nElapsedMs;
        int nPercent;
        const char* szText;
    };
    // Time left is elapsed * (100 - percent) / percent. At 1 % after 10 s it is 10 * 99 = 990 s,
    // or 16 min 30 s; at 3 % after 21 s it is 21 * 97 / 3 = 679 s, or 11 min 19 s. At 0 % there is
    // no rate to reckon with and the text stays empty.
    const QList<SCase> lstCases = {{10000, 0, ""},
                                   {10000, 1, "Осталось: 16 минут 30 секунд"},
                                   {125000, 50, "Осталось: 2 минуты 5 секунд"},
                                   {3700000, 50, "Осталось: 1 час 1 минута 40 секунд"},
                                   {21000, 3, "Осталось: 11 минут 19 секунд"}};
    for (const SCase& c : lstCases)
    {
        // Set from the start value and not added to the last case, so the cases do not depend on
        // their order.
        g_nClock = 5000 + c.nElapsedMs;
        window.slot_Percent(c.nPercent);
        EXPECT_EQ(child<QLabel>(window, "label_3")->text(), QString::fromUtf8(c.szText)) << c.nPercent;
        EXPECT_EQ(child<QProgressBar>(window, "progressBar")->value(), c.nPercent);
        // The window passes its percentage on to the tray, so both have to agree after each call.
        EXPECT_EQ(m_pTray->importPercent(), c.nPercent);
    }
    // The hour word by the last two digits: 111 hours are "часов".
    EXPECT_EQ(CImportProcessWindow::timeLeftText(111 * 3600 + 21 * 60 + 2),
              QStringLiteral("Осталось: 111 часов 21 минута 2 секунды"));
    // A clock stepped back never wraps into years.
    g_nClock = 1000;
    // The clock now stands 4000 ms before the start. Unsigned subtraction would make that
    // 4294963296 ms, and nine times as much at 10 % would be more than 10000 hours, hence the
    // search for the hour word.
    window.slot_Percent(10);
    EXPECT_FALSE(child<QLabel>(window, "label_3")->text().contains(QLatin1String("час")));
}

TEST_F(CImportWindowTest, CompleteImportShowsTheAlbumAndEnds)
{
    _SImportProcessData data = record({jpeg(QStringLiteral("w-card/IMG_0001.JPG"))}, path(QStringLiteral("w-end")));
    data.createAlbum = true;
    data.albumName = QStringLiteral("Album-window");
    int nAuto = 0;
    {
        CImportProcessWindow window(false, data, nullptr);
        // The signal is expected although the window is built with false as its first argument.
        QObject::connect(&window, &CImportProcessWindow::signal_AutoImported, [&nAuto] { ++nAuto; });
        EXPECT_EQ(window.exec(), 0);
        EXPECT_FALSE(window.isCancelled());
        EXPECT_EQ(nAuto, 1);
        EXPECT_EQ(child<QLabel>(window, "label")->text(), QStringLiteral("\"IMG_0001.JPG\""));
    }
    EXPECT_FALSE(m_pTray->isImporting());
    // Adding an album under a name already in the catalogue gives back its id, which is how the
    // test learns the id of the album made by the import.
    const quint64 nAlbum = db().addEvent(COvideraDB::FT_EVENTS, data.albumName);
    // The album is selected once, with no pictures named in the command.
    EXPECT_EQ(m_lstSelected, (QList<QPair<quint64, int>>{{nAlbum, 0}}));
    EXPECT_TRUE(m_lstBoxes.isEmpty());
}

TEST_F(CImportWindowTest, ButtonCloseBoxAndTrayStopTheImport)
{
    // Pass 0 presses the button, pass 1 closes the window and pass 2 sends the tray's signal. All
    // three must end in the same state.
    for (int nWay = 0; nWay < 3; ++nWay)
    {
        m_lstSelected.clear();
        // Each pass has its own card and target, so files left by one cannot decide the existence
        // checks of the next.
        const QString strCard = QStringLiteral("w-stop%1").arg(nWay);
        CStepGate gate;
        // Holds the worker inside a copy until the gate opens. Returning 0 lets the copy go on,
        // which is why the first picture still arrives whole.
        platform::setCopyChunkHook(
            [&gate](const QString&, qint64)
            {
                gate.wait();
                return 0;
            });
        const QStringList lstFiles = {jpeg(strCard + QStringLiteral("/IMG_0001.JPG"), Qt::red),
                                      jpeg(strCard + QStringLiteral("/IMG_0002.JPG"), Qt::green)};
        {
            CImportProcessWindow window(false, record(lstFiles, path(strCard + QStringLiteral("-to"))), nullptr);
            ASSERT_TRUE(gate.waitArrivals(1));
            // The timer fires once exec() runs its event loop, so the stop reaches a window that
            // is really executing. The gate opens after the stop; the other way round the worker
            // could finish both pictures first.
            QTimer::singleShot(0, &window,
                               [&]
                               {
                                   if (nWay == 0)
                                       child<QPushButton>(window, "pb_Cancel")->click();
                                   else if (nWay == 1)
                                       window.close();
                                   else
                                       emit m_pTray->signal_CancelImport();
                                   gate.open();
                               });
            window.exec();
            EXPECT_TRUE(window.isCancelled()) << nWay;
        }
        // The hook refers to this pass's gate, so it has to go before the gate does.
        platform::setCopyChunkHook({});
        EXPECT_TRUE(m_lstSelected.isEmpty()) << nWay;
        EXPECT_FALSE(m_pTray->isImporting());
        // The picture in hand was finished, the next one never begun.
        EXPECT_TRUE(QFileInfo::exists(path(strCard + QStringLiteral("-to/IMG_0001.JPG"))));
        EXPECT_FALSE(QFileInfo::exists(path(strCard + QStringLiteral("-to/IMG_0002.JPG"))));
    }
}

TEST_F(CImportWindowTest, QuestionRetriesOrCancelsTheImport)
{
    int nRefusals = 1;
    CImportProcessThread::setFolderCreator(
        [&nRefusals](const QString& strPath)
        {
            // The count is compared before it drops: with 1 the first call refuses, and the second
            // sees 0 and makes the folder. That is one question, answered by Retry.
            if (nRefusals-- > 0)
                return false;
            return QDir().mkdir(strPath);
        });
    m_lstAnswers = {QMessageBox::Retry};
    {
        CImportProcessWindow window(false, record({jpeg(QStringLiteral("w-q/IMG_0001.JPG"))}, path(QStringLiteral("w-q1"))),
                                    nullptr);
        window.exec();
        EXPECT_FALSE(window.isCancelled());
    }
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Внимание|Не удается создать директорию с таким именем, возможно "
                                                     "не хватает прав пользователя или стоит защита от записи")});
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("w-q1/IMG_0001.JPG"))));
    EXPECT_EQ(m_lstSelected.size(), 1);

    m_lstSelected.clear();
    // More refusals than the test can use up, so the folder can't appear. The count is changed
    // while no worker runs, as the first window is already gone.
    nRefusals = 1000;
    m_lstAnswers = {QMessageBox::Cancel};
    {
        CImportProcessWindow window(false, record({jpeg(QStringLiteral("w-q/IMG_0002.JPG"))}, path(QStringLiteral("w-q2"))),
                                    nullptr);
        CLoggingSwitch logging;
        window.exec();
        EXPECT_TRUE(window.isCancelled());
    }
    EXPECT_TRUE(m_lstSelected.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("w-q2"))));
}

TEST_F(CImportWindowTest, WindowClosedWhileTheWorkerAsksDoesNotDeadlock)
{
    QSemaphore refused;
    CImportProcessThread::setFolderCreator(
        [&refused](const QString&)
        {
            refused.release();
            return false;
        });
    CLoggingSwitch logging;
    auto pWindow = std::make_unique<CImportProcessWindow>(
        false, record({jpeg(QStringLiteral("w-dl/IMG_0001.JPG"))}, path(QStringLiteral("w-dl-to"))), nullptr);
    // Waits until the worker has been refused its folder. The time limit turns a stuck worker into
    // a failure instead of a hang.
    ASSERT_TRUE(refused.tryAcquire(1, 20000));
    // The question is posted but never shown: the window goes away first.
    pWindow.reset();
    // Getting here is the main check: reset() would not return if the window waited for a worker
    // that still waited for its answer.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("w-dl-to"))));
}

TEST_F(CImportWindowTest, FailedImportIsReportedNeverDone)
{
    const QStringList lstFiles = {jpeg(QStringLiteral("w-full/IMG_0001.JPG"), Qt::red),
                                  jpeg(QStringLiteral("w-full/IMG_0002.JPG"), Qt::green)};
    // On Linux each write to /dev/full fails with "no space left". An empty string leaves the
    // other picture's target as it was, so one copy succeeds before the failure.
    platform::setCopyRedirect([](const QString& strTo)
                              { return strTo.contains(QLatin1String("IMG_0002")) ? QStringLiteral("/dev/full") : QString(); });
    {
        CImportProcessWindow window(false, record(lstFiles, path(QStringLiteral("w-full-to"))), nullptr);
        window.exec();
        // A failed import counts as cancelled even though nobody stopped it, and so no album is
        // selected afterwards.
        EXPECT_TRUE(window.isCancelled());
    }
    EXPECT_EQ(m_lstBoxes, QStringList{QStringLiteral("Внимание|Импорт остановлен: не удалось записать «IMG_0002.JPG» "
                                                     "(на диске нет места). Импортировано 1 из 2.")});
    EXPECT_TRUE(m_lstSelected.isEmpty());
    EXPECT_FALSE(m_pTray->isImporting());
}

TEST_F(CImportWindowTest, FolderDropLeavesTheTrayAlone)
{
    // The lambda is called on the spot, so the folder exists on disk before it is added to the
    // catalogue.
    const quint64 nFolder = db().addFolderChain([this] {
        QDir().mkpath(path(QStringLiteral("w-drop")));
        return path(QStringLiteral("w-drop"));
    }());
    QString strText = QStringLiteral("copy,1");
    CImportProcessWindow window(nFolder, strText, nullptr);
    EXPECT_FALSE(m_pTray->isImporting());
    // A window built from a folder id does not take part in the tray's state, so the tray's stop
    // signal must not reach it.
    emit m_pTray->signal_CancelImport();
    EXPECT_FALSE(window.isCancelled());
    window.exec();
    EXPECT_FALSE(window.isCancelled());
}
} // namespace
} // namespace tz::test
