/*
 * Runs an import worker on its own thread and collects what it reports, so that a test can compare
 * the outcome after the thread has ended. Static hooks on the worker and on the copy code are
 * process-wide: set up for a test, they are cleared again when it ends. A test builds a record
 * from files it has made, hands it to a worker, waits, then reads the recorded steps and the
 * catalogue. A second fixture adds a tray icon whose callback can be held at a gate.
 */
#pragma once

// The import worker over the process's own catalogue and provider, with picture files made at test time
// in a folder of the test's own. The worker's signals are recorded on its own thread (direct connections)
// and read once it has ended; its steps are recorded through its trace.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stack>

#include "CTrayIcon.h"
#include "DB/COvideraDB.h"
#include "Import/CImportProcessThread.h"
#include "Import/CImportProcessWindow.h"
#include "Provider/CContentProvider.h"
#include "Provider/CProviderCatalog.h"
#include "platform/FileCopy.h"
#include "support/PictureFixtures.h"
#include "support/StepGate.h"
#include "support/TestEnvironment.h"

namespace tz::test
{
// Filled from the worker's thread under the fixture's mutex. Once wait() has returned true nothing
// writes to it any more, so tests read it without the lock.
struct SWorkerRecord
{
    // Picture and selection signals are added here as "shown <name>" and "select <id> <parent>",
    // between the trace steps, so their relative order can be checked. Percents and failures go to
    // their own lists and leave no entry here.
    QStringList lstSteps;            // trace steps and signals in order
    QList<int> lstPercents;
    QStringList lstShown;            // "<name>|<count>|<null or WxH>"
    QList<QPair<quint64, quint64>> lstSelections;
    QStringList lstFailures;
    // connect() leaves this alone; a test that expects questions connects signal_showQuestion and
    // counts them itself.
    int nQuestions = 0;
};

class CImportWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The provider gets a fresh catalogue for each test. The database is just checked to be
        // open, so album and tag names should differ between tests.
        provider().destroy();
        provider().setCatalog(std::make_unique<CProviderCatalog>());
        ASSERT_TRUE(db().isOpened());
        ASSERT_TRUE(m_oDir.isValid());
        m_strRoot = QDir::cleanPath(m_oDir.path());
        // The trace is static and captures this fixture, so it must be cleared before the fixture
        // goes. It can be called on the worker's thread, hence the lock.
        CImportProcessThread::setTrace(
            [this](const QString& strStep)
            {
                QMutexLocker locker(&m_oMutex);
                m_record.lstSteps << strStep;
            });
    }
    void TearDown() override
    {
        // Empty functions take the place of the hooks. One left set would call into a fixture, or
        // a test's local variables, that no longer exist.
        CImportProcessThread::setTrace({});
        CImportProcessThread::setFolderCreator({});
        CImportProcessThread::setEntryHook({});
        platform::setCopyChunkHook({});
        platform::setCopyRedirect({});
        platform::setCopySyncHook({});
        provider().destroy();
    }

    static CContentProvider& provider() { return CContentProvider::getInstance(); }
    static COvideraDB& db() { return TWindowsSingleton<COvideraDB>::getInstance(); }

    QString path(const QString& strRelative) const { return m_strRoot + QLatin1Char('/') + strRelative; }

    // A small JPEG (its colour makes its content unique) at the relative path; the folders are made.
    QString jpeg(const QString& strRelative, const QColor& colour = Qt::red, int nSide = 16)
    {
        const QString strPath = path(strRelative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(strPath).absolutePath()));
        // Just the first of the four colours varies: two calls with the same colour and side draw
        // the same picture, so pass another colour where contents must differ.
        EXPECT_TRUE(writePicture(quadrantImage(QSize(nSide, nSide), colour, Qt::green, Qt::blue, Qt::white), strPath,
                                 FIF_JPEG));
        return strPath;
    }
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    void writeText(const QString& strRelative, const QByteArray& baText)
    {
        QFile file(path(strRelative));
        QDir().mkpath(QFileInfo(file).absolutePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(baText);
    }
    static SImportItemInfo entry(const QString& strPath)
    {
        SImportItemInfo info;
        info.strPath = strPath;
        info.strName = QFileInfo(strPath).fileName();
        return info;
    }
    // An import record of the files in order, keyed 1, 2, ...
    static _SImportProcessData record(const QStringList& lstFiles, const QString& strTarget, int nMode = 0)
    {
        _SImportProcessData data;
        data.targetFolder = strTarget;
        data.transferMode = nMode;
        quint64 nKey = 0;
        for (const QString& strFile : lstFiles)
            data.files.insert(++nKey, entry(strFile));
        return data;
    }

    // Direct connections run the slots on the emitting thread. Queued ones would need an event
    // loop on the test's thread, which is blocked in wait(). Call it before start() and once per
    // worker, as a second call would record each signal twice; run() already calls it.
    void connect(CImportProcessThread& worker)
    {
        QObject::connect(&worker, &CImportProcessThread::signal_Percent, &worker,
                         [this](int n)
                         {
                             QMutexLocker locker(&m_oMutex);
                             m_record.lstPercents << n;
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, &CImportProcessThread::signal_ChangeImage, &worker,
                         [this](const QImage& image, const QString& strName, const QString& strCount)
                         {
                             QMutexLocker locker(&m_oMutex);
                             const QString strImage =
                                 image.isNull() ? QStringLiteral("null")
                                                : QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
                             m_record.lstShown << strName + QLatin1Char('|') + strCount + QLatin1Char('|') + strImage;
                             m_record.lstSteps << QStringLiteral("shown ") + strName;
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, &CImportProcessThread::signal_SelectFolder, &worker,
                         [this](quint64 nId, quint64 nParent)
                         {
                             QMutexLocker locker(&m_oMutex);
                             m_record.lstSelections << qMakePair(nId, nParent);
                             m_record.lstSteps << QStringLiteral("select %1 %2").arg(nId).arg(nParent);
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, &CImportProcessThread::signal_Failed, &worker,
                         [this](const QString& strText)
                         {
                             QMutexLocker locker(&m_oMutex);
                             m_record.lstFailures << strText;
                         },
                         Qt::DirectConnection);
    }

    // Runs the worker to its end.
    void run(CImportProcessThread& worker)
    {
        connect(worker);
        worker.start();
        ASSERT_TRUE(worker.wait(60000));
    }
    // The worker's data is read after its end because the run changes it: targetFolder then holds
    // the cleaned name that was really used.
    _SImportProcessData runRecord(const _SImportProcessData& data)
    {
        CImportProcessThread worker(data);
        run(worker);
        return worker.data();
    }

    // Hidden entries are listed too, so leftovers show up, and sorting by name makes the result
    // independent of the file system's order.
    QStringList entries(const QString& strFolder, QDir::Filters eExtra = QDir::Filters()) const
    {
        return QDir(strFolder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | eExtra,
                                         QDir::Name);
    }
    QStringList tagsOf(quint64 nImage) { return provider().imageKeywords(nImage); }
    std::set<quint64> albumsOf(quint64 nImage)
    {
        // The stack is drained into a set, so comparisons do not depend on the order in which the
        // database returns the albums.
        std::stack<quint64> stk;
        db().imageEvents(nImage, stk);
        std::set<quint64> set;
        for (; !stk.empty(); stk.pop())
            set.insert(stk.top());
        return set;
    }

    // Removed with its contents when the fixture is destroyed, which is after TearDown() has
    // cleared the hooks and the provider.
    QTemporaryDir m_oDir{processRoot() + QStringLiteral("/import-XXXXXX")};
    QString m_strRoot;
    QMutex m_oMutex;
    SWorkerRecord m_record;
};

// The same with a tray icon of the test's own, which the progress windows report to.
class CImportTrayTest : public CImportWorkerTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base returns from the base alone, so the tray is still made and
        // TearDown() can use it.
        CImportWorkerTest::SetUp();
        m_pTray = std::make_unique<CTrayIcon>(CTrayIcon::SOptions{[this] { m_trayGate.wait(); }, nullptr});
        CImportProcessWindow::setTray(m_pTray.get());
    }
    void TearDown() override
    {
        // The order matters: windows lose the pointer first, then the gate opens so that a
        // callback held in it can return, and after that the tray is destroyed.
        CImportProcessWindow::setTray(nullptr);
        m_trayGate.open();
        m_pTray->destroy();
        m_pTray.reset();
        CImportWorkerTest::TearDown();
    }

    std::unique_ptr<CTrayIcon> m_pTray;
    // Declared after the tray and so destroyed before it; the tray's callback uses the gate, which
    // is why TearDown() resets the tray explicitly.
    CStepGate m_trayGate;
};
} // namespace tz::test
