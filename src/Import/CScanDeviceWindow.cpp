#include "CScanDeviceWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <set>
#include <stack>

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
    return platform::shell::enumerate(strFolder, platform::shell::EF_FOLDERS | platform::shell::EF_NONFOLDERS, rItems);
}

COvideraDB& db()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}
} // namespace

CScanDeviceThread::CScanDeviceThread(const QStringList& lstPaths, bool bReadDetails, QObject* pParent)
    : QThread(pParent), m_lstPaths(lstPaths), m_bReadDetails(bReadDetails)
{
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
        else if (info.isFile() && COvideraDB::isImageName(strPath) && COvideraDB::isImageFile(strPath))
            addEntry(strPath, g_shellDisplayName(strPath));
    }
}

void CScanDeviceThread::scanFolder(const QString& strRoot)
{
    std::stack<QString> stkExcluded;
    db().excludedFolders(stkExcluded);
    std::set<QString> setExcluded;
    for (; !stkExcluded.empty(); stkExcluded.pop())
        setExcluded.insert(QDir::cleanPath(stkExcluded.top()));

    quint32 nTimer = g_tickCount();
    std::stack<QString> stkFolders;
    stkFolders.push(strRoot);
    int nFolders = 0;
    int nFiles = 0;
    int nPictures = 0;
    while (!stkFolders.empty())
    {
        const QString strFolder = stkFolders.top();
        stkFolders.pop();
        QList<platform::shell::SShellItem> lstItems;
        // A folder is read whole or not at all: one that cannot be read is skipped, the walk goes on.
        if (!listFolder(strFolder, lstItems))
            continue;
        for (const platform::shell::SShellItem& item : lstItems)
        {
            const QString strPath = QDir::cleanPath(item.strParsingName);
            if (item.bFolder)
            {
                if (!item.bLink && setExcluded.count(strPath) == 0)
                    stkFolders.push(strPath);
            }
            else if (!item.bLink)
            {
                ++nFiles;
                if (COvideraDB::isImageName(strPath) && COvideraDB::isImageFile(strPath) &&
                    addEntry(strPath, item.strDisplayName))
                    ++nPictures;
            }
            if (m_bStop)
                return;
            if (quint32(g_tickCount() - nTimer) > c_nCountersEveryMs)
            {
                emit signal_counters(nFolders, nFiles, nPictures);
                nTimer = g_tickCount();
            }
        }
        ++nFolders;
    }
}

bool CScanDeviceThread::addEntry(const QString& strPath, const QString& strName)
{
    SImportItemInfo info;
    info.strPath = strPath;
    info.strName = strName;
    // Times and size in one query of the file.
    g_fileTimes(strPath, &info.nCreated, &info.nModified, &info.nSize);
    if (m_bReadDetails)
    {
        if (!g_readExifPreview(strPath, &info.nTaken, &info.strModel, &info.nWidth, &info.nHeight, &info.preview))
            info.nTaken = info.nCreated;
        if (info.nWidth <= 0 || info.nHeight <= 0)
            return false;
        info.nInCatalog = db().hasImageHash(info.strName, info.nSize, info.nTaken) ? 1 : 0;
    }
    m_mapResult.insert(g_newImportItemId(), info);
    return true;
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
