#pragma once

// Shared by the watcher and scanner tests: a change source whose reports the test writes, a recording
// tray, and a watcher over a catalogue of its own with clocks the test moves.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "CORE/DB/CatalogFixture.h"
#include "CORE/DB/FolderFixture.h"
#include "CORE/DB/PictureFiles.h"
#include "DB/COvideraDB.h"
#include "Monitoring/CMonitoring.h"
#include "Monitoring/IScannerTray.h"
#include "platform/FolderChanges.h"
#include "support/PictureFixtures.h"
#include "tools/FileTime.h"

namespace tz::test
{
class CFakeChangeSource : public platform::IFolderChangeSource
{
public:
    int addWatch(const QString& strFolder) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        if (!QFileInfo(strFolder).isDir())
            return -1;
        m_mapWatches.insert(m_nNext, strFolder);
        return m_nNext++;
    }
    void removeWatch(int nWatch) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        if (m_mapWatches.remove(nWatch))
            m_lstRemoved << nWatch;
    }
    bool read(int, QList<platform::SFolderChange>& rChanges, QList<int>& rEnded) override
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        rEnded += m_lstEnded;
        m_lstEnded.clear();
        const bool bLost = m_bLoseNext;
        m_bLoseNext = false;
        if (!bLost)
            rChanges += m_lstPending;
        m_lstPending.clear();
        return !bLost;
    }

    // A report on every watch of the folder.
    void report(const QString& strFolder, int nAction, const QString& strName)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        for (auto it = m_mapWatches.cbegin(); it != m_mapWatches.cend(); ++it)
            if (it.value() == strFolder)
                m_lstPending.append({it.key(), nAction, strName});
    }
    void endWatches(const QString& strFolder)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        for (const int nWatch : m_mapWatches.keys(strFolder))
        {
            m_mapWatches.remove(nWatch);
            m_lstEnded << nWatch;
        }
    }
    void loseNextRead()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_bLoseNext = true;
    }
    QStringList watchedFolders()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_mapWatches.values();
    }
    QList<int> removed()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_lstRemoved;
    }

private:
    std::mutex m_oMutex;
    int m_nNext = 1;
    QMap<int, QString> m_mapWatches;
    QList<platform::SFolderChange> m_lstPending;
    QList<int> m_lstEnded;
    QList<int> m_lstRemoved;
    bool m_bLoseNext = false;
};

// What the scanner told the tray, in order: "on", "off", "hint".
class CRecordingTray : public IScannerTray
{
public:
    void setScanning(bool bScanning) override { record(bScanning ? "on" : "off"); }
    void showScannerHint() override { record("hint"); }
    QStringList calls()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_lstCalls;
    }

private:
    void record(const char* szCall)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_lstCalls << QString::fromLatin1(szCall);
    }
    std::mutex m_oMutex;
    QStringList m_lstCalls;
};

// Waits (handing the GUI thread's events on) until the condition holds or nSeconds passed.
template <class F> bool waitFor(F fnCondition, int nSeconds = 20)
{
    const quint32 nStart = g_tickCount();
    while (!fnCondition())
    {
        if (g_tickCount() - nStart > quint32(nSeconds) * 1000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A main-program catalogue (exclusion applies) with a recording notifier, a picture folder in the
// catalogue and a watcher with the test's clocks.
class CWatcherTest : public CCatalogTest
{
protected:
    void SetUp() override
    {
        CCatalogTest::SetUp();
        COvideraDB::SOptions o;
        m_pDb = std::make_unique<COvideraDB>(o);
        ASSERT_TRUE(m_pDb->isOpened());
        m_pDb->setNotifier(&m_oNotifier);
        // No scan of the real disk: the search list is empty unless a test sets one.
        std::stack<QString> stackNone;
        m_pDb->writePathList(COvideraDB::DS_SEARCH_FOLDERS, stackNone);
        m_strFolder = m_pRoot->path() + QStringLiteral("/фото");
        ASSERT_TRUE(QDir().mkpath(m_strFolder));
        m_nFolder = m_pDb->addFolderChain(m_strFolder);
        ASSERT_NE(m_nFolder, 0u);
        m_nNow = g_currentFileTime();
    }
    void TearDown() override
    {
        m_pWatcher.reset();
        m_pDb->setNotifier(nullptr);
        m_pDb.reset();
        CCatalogTest::TearDown();
    }

    // A watcher over the fake source (or the system's when bRealSource), its clocks the test's.
    CMonitoring& makeWatcher(bool bRealSource = false, bool bRealClock = false)
    {
        CMonitoring::SServices services;
        services.pCatalog = m_pDb.get();
        if (!bRealSource)
        {
            auto pSource = std::make_unique<CFakeChangeSource>();
            m_pSource = pSource.get();
            services.pSource = std::move(pSource);
        }
        if (!bRealClock)
        {
            services.fnTickCount = [this] { return m_nTicks.load(); };
            services.fnFileTimeNow = [this] { return m_nNow.load(); };
        }
        services.nFolderRestMs = 0;
        m_pWatcher = std::make_unique<CMonitoring>(std::move(services));
        m_pWatcher->setTray(&m_oTray);
        return *m_pWatcher;
    }

    QString file(const QString& strName) const { return m_strFolder + QLatin1Char('/') + strName; }
    static bool writeJpeg(const QString& strPath, const QColor& colour = Qt::red, int nSide = 64)
    {
        return writePicture(quadrantImage(QSize(nSide, nSide * 3 / 4), colour, Qt::green, Qt::blue, Qt::white), strPath,
                            FIF_JPEG, 90);
    }
    quint64 catalogue(const QString& strPath, quint64 nFolder = 0)
    {
        bool bExisted = false;
        return m_pDb->addImage(&bExisted, {nFolder ? nFolder : m_nFolder}, QFileInfo(strPath).fileName(), strPath, true,
                               false, nullptr, false);
    }
    void report(int nAction, const QString& strName, const QString& strFolder = QString())
    {
        m_pSource->report(strFolder.isEmpty() ? m_strFolder : strFolder, nAction, strName);
    }
    // One pass of each service thread.
    void pass()
    {
        m_pWatcher->pollWatches(0);
        m_pWatcher->processChanges();
    }
    // Passes until the reports of the system's source have come in, then one more change pass.
    void drain()
    {
        for (int nQuiet = 0; nQuiet < 3;)
        {
            const quint64 nBefore = m_pWatcher->statistics().nReports;
            m_pWatcher->pollWatches(100);
            nQuiet = m_pWatcher->statistics().nReports == nBefore ? nQuiet + 1 : 0;
        }
        m_pWatcher->processChanges();
    }
    void afterBatchDelay()
    {
        m_nTicks += 2000;
        m_pWatcher->processChanges();
    }
    void afterRemovalDelay()
    {
        m_nNow += 2 * c_nFileTimeTicksPerSecond + 1;
        m_nTicks += 2000;
        m_pWatcher->processChanges();
    }
    int folderNotices(quint64 nFolder)
    {
        return int(m_oNotifier.calls().count(QStringLiteral("folder %1").arg(nFolder)));
    }

    std::unique_ptr<COvideraDB> m_pDb;
    CNotifyRecorder m_oNotifier;
    CRecordingTray m_oTray;
    CFakeChangeSource* m_pSource = nullptr;
    std::unique_ptr<CMonitoring> m_pWatcher;
    std::atomic<quint32> m_nTicks{1000};
    std::atomic<qint64> m_nNow{0};
    QString m_strFolder;
    quint64 m_nFolder = 0;
};
} // namespace tz::test
