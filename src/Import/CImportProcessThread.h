#pragma once

// The thread that does the work of every import. The record form takes the settings of one import (files
// of a card or folder, or the items chosen on a camera or scanner), makes the target folder and the album
// and brings each picture into the catalogue inside one catalogue transaction; the folder-drop form copies
// catalogue pictures dropped onto a disk folder into it. It never touches a widget: it reports to the
// import progress window, which creates it, answers its one question, stops it and deletes it. Nothing a
// user owns is lost on the way: a copy bears its final name only when whole and synced, a source is removed
// only after its copy is safe, and a disk that refuses the bytes stops the import with a message.

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <set>

#include "Provider/SImportItemInfo.h"
#include "WiaDevices.h"

class CImportThumbnails;

class CFIBitmap;
template <class T> class TIfaceContainer;

// The settings of one import, filled by the import window or the device import and copied into the worker.
struct _SImportProcessData
{
    bool createAlbum = false;
    // What to import, in key order (scan order); for files the key is the import list's id of the entry.
    QMap<quint64, SImportItemInfo> files;
    QString albumName;
    QString place;
    QStringList tags;
    // The camera or scanner to fetch from; an empty id: the entries are files.
    SWiaDevice device;
    // The folder the import creates (its last component) and copies into; a native path.
    QString targetFolder;
    // The album's date (FILETIME); 0 for none.
    qint64 date = 0;
    // 0 copy into the target folder, 1 move (copy, then remove the source), 2 catalogue where they lie.
    int transferMode = 0;
};

class CImportProcessThread : public QThread
{
    Q_OBJECT

public:
    explicit CImportProcessThread(const _SImportProcessData& data);
    // The folder-drop form: "cut" or "copy", the source folder id and the picture ids, comma-separated.
    CImportProcessThread(quint64 nFolderId, const QString& strDropText);
    ~CImportProcessThread() override;

    // GUI thread: the worker ends after the file (or item) it is working on; a question it waits in is
    // answered as "cancel".
    void stop();
    bool isStopped() const { return m_bStop; }
    // GUI thread: the answer to signal_showQuestion; false stops the import.
    void answerQuestion(bool bRetry);
    // The ids a device import fetched; read and emptied by the window in its signal_SelectFolder handler.
    std::deque<quint64>& importedIds() { return m_oImportedIds; }
    const _SImportProcessData& data() const { return m_oData; }

    // Makes a directory; tests refuse some (as root no mode refuses anything). Null restores mkdir.
    using FFolderCreator = std::function<bool(const QString& strPath)>;
    static void setFolderCreator(FFolderCreator fnCreator);
    // Sees each step of a run that tests must find in order ("begin", "removeWatch <id>", "notify <id>",
    // "end", "addWatch <id>", "flush"). Null for none.
    using FTrace = std::function<void(const QString& strStep)>;
    static void setTrace(FTrace fnTrace);
    // Sees each entry (its index in the run) as it is about to be catalogued and shown, after its copy is
    // durable: copies are made durable in batches, so this is where tests hold a run between two pictures.
    using FEntryHook = std::function<void(int nIndex)>;
    static void setEntryHook(FEntryHook fnHook);

signals:
    void signal_ChangeImage(QImage image, QString strName, QString strCount);
    void signal_Percent(int nPercent);
    void signal_showQuestion();
    void signal_SelectFolder(quint64 nFolderId, quint64 nParentId);
    // The import stopped short: the disk refused a copy or the device went away. The text is for the user.
    void signal_Failed(QString strMessage);

protected:
    void run() override;

private:
    bool isIndexOnly() const { return m_oData.transferMode == 2; }
    void _createFolderOut();
    quint64 _folderID(const QString& strPath);
    quint64 _createAlbum();
    void _importFiles(quint64 nTargetId, std::set<quint64>& setRefresh, quint64 nAlbumId);
    void _importFromDevice(quint64 nTargetId, std::set<quint64>& setRefresh, quint64 nAlbumId);
    void _copyToFolder();
    // Blocks until the window answered; true for "retry".
    bool _askQuestion();
    // The thumbnail of the progress window: the preview, the list's cached item, else a small decode of
    // strPath (made ahead by thumbnails when step nIndex was planned there).
    TIfaceContainer<CFIBitmap> _thumbnail(const TIfaceContainer<CFIBitmap>& preview, quint64 nCachedId,
                                          const QString& strPath, CImportThumbnails& thumbnails, int nIndex);
    // The list's cached picture of nId, empty when it has none.
    static TIfaceContainer<CFIBitmap> cachedThumbnail(quint64 nId);
    // Reports the percentage of the entry at nIndex and, when it changed or 300 ms have passed, shows the
    // picture fnThumbnail gives; answers the bitmap shown (empty when none was).
    TIfaceContainer<CFIBitmap> _progress(int nPercent, int& nLastPercent, const QString& strName, int nNumber,
                                         int nCount, const std::function<TIfaceContainer<CFIBitmap>()>& fnThumbnail);
    static void trace(const QString& strStep);
    static void enterEntry(int nIndex);

    std::atomic<bool> m_bStop{false};
    bool m_bFolderDrop = false;
    std::deque<quint64> m_oImportedIds;
    _SImportProcessData m_oData;
    quint64 m_nFolderID = 0;
    QString m_sDropText;
    QString m_strFailure;

    QMutex m_oQuestionMutex;
    QWaitCondition m_oAnswered;
    bool m_bAsking = false;
    bool m_bRetry = false;
    quint32 m_nLastShown = 0;
};
