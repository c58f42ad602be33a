#include "CScanDeviceWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <stack>
#include <thread>
#include <vector>

#include "ui_CScanDeviceWindow.h"

#include "CGUIControls.h"
#include "DB/COvideraDB.h"
#include "Image/CFIBitmap.h"
#include "Image/ExifPreview.h"
#include "Provider/CContentProvider.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"
#include "platform/FileStat.h"
#include "tools/WinUtils.h"

namespace
{
constexpr quint32 c_nCountersEveryMs = 300;

CScanDeviceWindow::FFactory& factory()
{
    static CScanDeviceWindow::FFactory s_fnFactory;
    return s_fnFactory;
}

QMutex g_listerMutex;
CScanDeviceThread::FLister g_fnLister;

bool listFolder(const QString& strFolder, QList<platform::shell::SShellItem>& rItems)
{
    CScanDeviceThread::FLister fnLister;
    {
        QMutexLocker locker(&g_listerMutex);
        fnLister = g_fnLister;
    }
    if (fnLister)
        return fnLister(strFolder, rItems);
    // The walk asks only what each item is: no query per entry for times it never reads.
    return platform::shell::enumerate(
        strFolder, platform::shell::EF_FOLDERS | platform::shell::EF_NONFOLDERS | platform::shell::EF_KIND_ONLY,
        rItems);
}

COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

// Reading a picture's details (its metadata, its preview decoded, the catalogue asked) costs many times
// what the walk spends on a file, so with details on the walk hands each picture to a few reader threads
// and goes on; the scan thread takes the entries back oldest first, which keeps the walk's order, its
// ids, its counters and its stop exactly as one thread reading each picture in turn would have them.
class CDetailsReaders
{
public:
    using FRead = bool (*)(SImportItemInfo& rInfo);

    CDetailsReaders(int nThreads, FRead fnRead) : m_fnRead(fnRead)
    {
        for (int i = 0; i < nThreads; ++i)
            m_vecThreads.emplace_back([this] { readLoop(); });
    }
    // Stops after the pictures in hand; what was not taken is dropped.
    ~CDetailsReaders()
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_bStop = true;
        }
        m_added.notify_all();
        for (std::thread& thread : m_vecThreads)
            thread.join();
    }
    CDetailsReaders(const CDetailsReaders&) = delete;
    CDetailsReaders& operator=(const CDetailsReaders&) = delete;

    void add(SImportItemInfo&& info)
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_deqJobs.push_back({std::move(info)});
        }
        m_added.notify_one();
    }
    // Handed over and not taken yet.
    size_t pending() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_deqJobs.size();
    }
    bool isOldestRead() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return !m_deqJobs.empty() && m_deqJobs.front().bRead;
    }
    // Waits for the oldest picture handed over and takes it; false when it gives no entry.
    bool takeOldest(SImportItemInfo& rInfo)
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_read.wait(locker, [this] { return m_deqJobs.front().bRead; });
        SJob& job = m_deqJobs.front();
        const bool bGiven = job.bGiven;
        rInfo = std::move(job.info);
        m_deqJobs.pop_front();
        --m_nStarted;
        return bGiven;
    }

private:
    struct SJob
    {
        SImportItemInfo info;
        bool bRead = false;
        bool bGiven = false;
    };

    void readLoop()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        for (;;)
        {
            m_added.wait(locker, [this] { return m_bStop || m_nStarted < m_deqJobs.size(); });
            if (m_bStop)
                return;
            // A job's place in the queue stays put while others are added or taken (a deque keeps its
            // elements where they are), and none is taken before it is read.
            SJob& job = m_deqJobs[m_nStarted++];
            locker.unlock();
            const bool bGiven = m_fnRead(job.info);
            locker.lock();
            job.bGiven = bGiven;
            job.bRead = true;
            // The scan thread waits for the oldest only.
            if (&job == &m_deqJobs.front())
                m_read.notify_one();
        }
    }

    FRead m_fnRead;
    mutable std::mutex m_mutex;
    std::condition_variable m_added;
    std::condition_variable m_read;
    std::deque<SJob> m_deqJobs;
    size_t m_nStarted = 0; // the jobs at the front that a reader has begun
    bool m_bStop = false;
    std::vector<std::thread> m_vecThreads;
};

std::atomic<int> g_nDetailsReaders{0};

int detailsReaderCount()
{
    const int nSet = g_nDetailsReaders;
    return nSet > 0 ? nSet : std::clamp(QThread::idealThreadCount(), 1, 8);
}
} // namespace

CScanDeviceThread::CScanDeviceThread(const QStringList& lstPaths, bool bReadDetails, QObject* pParent)
    : QThread(pParent), m_lstPaths(lstPaths), m_bReadDetails(bReadDetails)
{
}

void CScanDeviceThread::setDetailsReaderCount(int nReaders)
{
    g_nDetailsReaders = nReaders;
}

void CScanDeviceThread::setLister(FLister fnLister)
{
    QMutexLocker locker(&g_listerMutex);
    g_fnLister = std::move(fnLister);
}

void CScanDeviceThread::run()
{
    for (const QString& strSource : m_lstPaths)
    {
        // A drive is its mount root; sources and excluded folders compare as whole cleaned paths.
        const QString strPath = QDir::cleanPath(strSource);
        const QFileInfo info(strPath);
        if (info.isDir() && !info.isSymLink())
            scanFolder(strPath);
        else if (info.isFile() && COvideraDB::isImageName(strPath))
        {
            SImportItemInfo entry;
            if (readFile(strPath, g_shellDisplayName(strPath), entry) && (!m_bReadDetails || readDetails(entry)))
                addEntry(std::move(entry));
        }
    }
    m_mapResult = QMap<quint64, SImportItemInfo>(std::move(m_mapFound));
}

void CScanDeviceThread::scanFolder(const QString& strRoot)
{
    std::stack<QString> stkExcluded;
    db().excludedFolders(stkExcluded);
    std::set<QString> setExcluded;
    for (; !stkExcluded.empty(); stkExcluded.pop())
        setExcluded.insert(QDir::cleanPath(stkExcluded.top()));

    // What the walk met, in its order, waiting for the pictures before it to be read: the counters, the
    // stop flag and the entries follow this order, whether the details are read here or on the readers.
    enum STEP_KIND
    {
        SK_ITEM,        // a folder or a link: neither counted nor read
        SK_FILE,        // a file that is no picture
        SK_PICTURE,     // a picture, its entry given at once
        SK_READING,     // a picture name with the readers
        SK_FOLDER_DONE, // the end of a folder's listing
    };
    std::deque<STEP_KIND> deqSteps;
    std::unique_ptr<CDetailsReaders> pReaders;
    const size_t nReadAhead = size_t(detailsReaderCount()) * 8;
    if (m_bReadDetails)
        pReaders = std::make_unique<CDetailsReaders>(detailsReaderCount(), &CScanDeviceThread::readPicture);

    quint32 nTimer = g_tickCount();
    int nFolders = 0;
    int nFiles = 0;
    int nPictures = 0;
    // One step as the walk's order reaches it; false once the stop flag was seen after an item.
    const auto apply = [&](STEP_KIND eKind, SImportItemInfo* pInfo)
    {
        switch (eKind)
        {
        case SK_FOLDER_DONE:
            ++nFolders;
            return true;
        case SK_READING:
            ++nFiles;
            if (pReaders->takeOldest(*pInfo))
            {
                addEntry(std::move(*pInfo));
                ++nPictures;
            }
            break;
        case SK_PICTURE:
            ++nFiles;
            addEntry(std::move(*pInfo));
            ++nPictures;
            break;
        case SK_FILE:
            ++nFiles;
            break;
        case SK_ITEM:
            break;
        }
        if (m_bStop)
            return false;
        if (quint32(g_tickCount() - nTimer) > c_nCountersEveryMs)
        {
            emit signal_counters(nFolders, nFiles, nPictures);
            nTimer = g_tickCount();
        }
        return true;
    };
    // The waiting steps whose pictures are read, and with bWait at least the oldest one.
    SImportItemInfo taken;
    const auto settle = [&](bool bWait)
    {
        while (!deqSteps.empty())
        {
            if (deqSteps.front() == SK_READING)
            {
                if (!bWait && !pReaders->isOldestRead())
                    return true;
                bWait = false;
            }
            const STEP_KIND eKind = deqSteps.front();
            deqSteps.pop_front();
            if (!apply(eKind, &taken))
                return false;
        }
        return true;
    };
    // A step that waits for nothing is applied at once. When the walk is as far ahead as it may go, it
    // waits until the readers have handed back half of what they hold: one wait for many pictures, not one
    // for each.
    const auto step = [&](STEP_KIND eKind, SImportItemInfo* pInfo)
    {
        if (eKind == SK_READING)
            pReaders->add(std::move(*pInfo));
        else if (deqSteps.empty())
            return apply(eKind, pInfo);
        deqSteps.push_back(eKind);
        if (!pReaders || pReaders->pending() < nReadAhead)
            return settle(false);
        while (pReaders->pending() > nReadAhead / 2)
            if (!settle(true))
                return false;
        return true;
    };

    std::stack<QString> stkFolders;
    stkFolders.push(strRoot);
    QList<platform::shell::SShellItem> lstItems;
    SImportItemInfo info;
    while (!stkFolders.empty())
    {
        const QString strFolder = stkFolders.top();
        stkFolders.pop();
        lstItems.clear();
        // A folder is read whole or not at all: one that cannot be read is skipped, the walk goes on.
        if (!listFolder(strFolder, lstItems))
            continue;
        for (const platform::shell::SShellItem& item : lstItems)
        {
            // The listing's paths are clean already: a clean folder and a name without a slash.
            STEP_KIND eKind = SK_ITEM;
            if (item.bFolder)
            {
                if (!item.bLink && setExcluded.count(item.strParsingName) == 0)
                    stkFolders.push(item.strParsingName);
            }
            else if (!item.bLink)
            {
                eKind = SK_FILE;
                if (COvideraDB::isImageName(item.strParsingName))
                {
                    if (pReaders)
                    {
                        // The readers open it too: the walk only lists.
                        eKind = SK_READING;
                        info.strPath = item.strParsingName;
                        info.strName = item.strDisplayName;
                    }
                    else if (readFile(item.strParsingName, item.strDisplayName, info))
                        eKind = SK_PICTURE;
                }
            }
            if (!step(eKind, &info))
                return;
        }
        if (!step(SK_FOLDER_DONE, nullptr))
            return;
    }
    while (!deqSteps.empty())
        if (!settle(true))
            return;
}

bool CScanDeviceThread::readFile(const QString& strPath, const QString& strName, SImportItemInfo& rInfo)
{
    // One open for the content test and the times.
    const platform::CReadOnlyFile file(strPath);
    if (!COvideraDB::isImageFile(file))
        return false;
    rInfo = SImportItemInfo();
    rInfo.strPath = strPath;
    rInfo.strName = strName;
    g_fileTimes(file, &rInfo.nCreated, &rInfo.nModified, &rInfo.nSize);
    return true;
}

bool CScanDeviceThread::readPicture(SImportItemInfo& rInfo)
{
    const QString strPath = rInfo.strPath;
    const QString strName = rInfo.strName;
    return readFile(strPath, strName, rInfo) && readDetails(rInfo);
}

bool CScanDeviceThread::readDetails(SImportItemInfo& rInfo)
{
    if (!g_readExifPreview(rInfo.strPath, &rInfo.nTaken, &rInfo.strModel, &rInfo.nWidth, &rInfo.nHeight,
                           &rInfo.preview))
        rInfo.nTaken = rInfo.nCreated;
    if (rInfo.nWidth <= 0 || rInfo.nHeight <= 0)
        return false;
    rInfo.nInCatalog = db().hasImageHash(rInfo.strName, rInfo.nSize, rInfo.nTaken) ? 1 : 0;
    return true;
}

void CScanDeviceThread::addEntry(SImportItemInfo&& info)
{
    m_mapFound.emplace_hint(m_mapFound.end(), g_newImportItemId(), std::move(info));
}

CScanDeviceWindow::CScanDeviceWindow(QStringList& lstPaths, bool bReadDetails, QWidget* pParent)
    : QDialog(pParent), m_pUi(std::make_unique<Ui::CScanDeviceWindowClass>()), m_lstPaths(lstPaths)
{
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint));
    m_pUi->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
    m_pThread = new CScanDeviceThread(lstPaths, bReadDetails, nullptr);
    VERIFY(g_connect(m_pThread, SIGNAL(finished()), this, SLOT(slot_Scanned())));
    VERIFY(g_connect(m_pThread, SIGNAL(signal_counters(int, int, int)), this, SLOT(slot_counters(int, int, int))));
    m_pThread->start();
}

CScanDeviceWindow::~CScanDeviceWindow()
{
    m_pThread->stop();
    m_pThread->wait();
    delete m_pThread;
}

QMap<quint64, SImportItemInfo> CScanDeviceWindow::items() const
{
    if (!m_bScanned)
        return {};
    // finished() arrives while the thread is still leaving run(): its result is whole once it has ended.
    m_pThread->wait();
    return m_pThread->result();
}

CScanDeviceWindow* CScanDeviceWindow::create(QStringList& lstPaths, bool bReadDetails, QWidget* pParent)
{
    if (factory())
        return factory()(lstPaths, bReadDetails, pParent);
    return new CScanDeviceWindow(lstPaths, bReadDetails, pParent);
}

void CScanDeviceWindow::setFactory(FFactory fnFactory)
{
    factory() = std::move(fnFactory);
}

void CScanDeviceWindow::slot_counters(int nFolders, int nFiles, int nPictures)
{
    const QString strText =
        g_pluralForm(nFolders, tr("Просканировано "), tr("Просканирована "), tr("Просканированы ")) +
        QString::number(nFolders) + g_pluralForm(nFolders, tr(" папок"), tr(" папка"), tr(" папки")) + tr(" и ") +
        QString::number(nFiles) + g_pluralForm(nFiles, tr(" файлов"), tr(" файл"), tr(" файла")) + tr(", найдено ") +
        QString::number(nPictures) +
        g_pluralForm(nPictures, tr(" изображений"), tr(" изображение"), tr(" изображения"));
    m_pUi->label_3->setText(strText);
}

void CScanDeviceWindow::slot_Scanned()
{
    m_bCancelled = m_pThread->isStopped();
    m_bScanned = true;
    emit signal_Scanned();
}

void CScanDeviceWindow::on_pb_Interrupt_clicked()
{
    m_bCancelled = true;
    m_bInterrupted = true;
    m_pThread->stop();
}

void CScanDeviceWindow::on_pb_Cancel_clicked()
{
    m_bCancelled = true;
    m_pThread->stop();
}

void CScanDeviceWindow::closeEvent(QCloseEvent* pEvent)
{
    if (m_pThread->isRunning())
        on_pb_Cancel_clicked();
    pEvent->accept();
}
