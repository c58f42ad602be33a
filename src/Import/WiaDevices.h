#pragma once

// What the import reaches of cameras and scanners: the device records it lists and keeps in an import
// record, an item's file name and time, and the transfer of one item into a folder. The devices themselves
// are the platform layer's (platform/ImagingDevices.h); an id is opaque here.
//
// Threads: a device handle, and the items found through it, serve the thread that opened it: the import
// worker opens its own, the dialogs their own.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <memory>

#include "platform/ImagingDevices.h"

// One device as the import lists it and keeps it in its record.
struct SWiaDevice
{
    QString name;
    QString description;
    QString id;
    int type = 0; // 1 scanner, 2 digital camera, 3 streaming video
};

// The result of a device call: ok, invalid argument, device gone, busy, failure.
using WIA_RESULT = platform::imaging::DEVICE_RESULT;
using CWiaDeviceManager = platform::imaging::CDeviceManager;
using IWiaDevice = platform::imaging::IDevice;

// One item of an open device, with the properties read when it was found.
struct CWiaItem
{
    IWiaDevice* pDevice = nullptr;
    platform::imaging::SItemInfo info;
};

// The local devices of a kind: 7 scanners, 8 cameras and video devices, any other all; in the manager's
// order. A null manager gives none.
QList<SWiaDevice> enumWiaDevices(CWiaDeviceManager* pManager, int nKind);
// Opens the device of that id on the calling thread; null with the reason when it cannot.
std::unique_ptr<IWiaDevice> createWiaDevice(CWiaDeviceManager* pManager, const QString& strId,
                                            WIA_RESULT* pResult = nullptr);
// The device's items in its order.
WIA_RESULT wiaDeviceItems(IWiaDevice* pDevice, QList<CWiaItem>* pItems);
// The item of that full name (as wiaItemFullName gave it).
WIA_RESULT findWiaItemByName(IWiaDevice* pDevice, const QString& strFullName, CWiaItem* pItem);

// The item's full name, the key by which it is found again; empty for a null item.
QString wiaItemFullName(const CWiaItem* pItem);
// The file name the item gets (its name, "Изображение" without one, then "." and its extension or its
// format's) as one safe name of at most 255 bytes, and its time as a FILETIME (0 without one). Either out
// pointer may be null.
WIA_RESULT wiaItemFileName(const CWiaItem* pItem, QString* pName, quint64* pTime);

class CWiaDataCallback;
// Fetches the item into the folder under its file name, or the first free "copy_of_" name (with overwrite,
// an existing file is replaced). The data goes to a hidden scratch file beside the target, is flushed, and
// only then takes the final name: a failed transfer leaves nothing. The out strings (either may be null)
// get the final name and path; the path stays empty unless the picture was put in place. The callback, when
// given, hears the transfer; else one of the transfer's own does. Names limited to 259 characters.
// A batch of one transfer (below).
WIA_RESULT transferWiaItem(const CWiaItem* pItem, const QString& strFolder, bool bOverwrite, QString* pOutName,
                           QString* pOutPath, bool bRequestBmpFile, CWiaDataCallback* pCallback = nullptr);

// What became of one transfer of a batch.
struct SWiaTransfer
{
    WIA_RESULT eResult = platform::imaging::DR_FAILED;
    QString strName; // its file name (the one it was meant to take, when it failed)
    QString strPath; // where the picture now lies; empty unless it was put in place
};

// Transfers into one folder made durable together, so that they share the wait for the disk: each item's
// data goes into a hidden scratch file of its own and starts on its way to the disk while the next item is
// fetched (stage); commit then syncs them all, gives each its free name (the clash tested on final names,
// also against the names the batch's earlier transfers take), syncs the folder once and answers each
// transfer in staging order. Only a committed transfer is done: until then no picture bears a final name,
// so a crash, or a device gone in the middle of the batch, leaves only hidden scratch files, and a caller
// that removes the originals from the device does so only after the commit. Leaving the scope without a
// commit removes the scratch files. The items' device handles serve the calling thread.
class CWiaTransferBatch
{
public:
    explicit CWiaTransferBatch(const QString& strFolder, bool bOverwrite = false);
    ~CWiaTransferBatch();
    CWiaTransferBatch(const CWiaTransferBatch&) = delete;
    CWiaTransferBatch& operator=(const CWiaTransferBatch&) = delete;

    // Fetches the item into its scratch file. DR_OK: staged, its result comes from commit; any other answer
    // leaves nothing of it (a device gone says DR_DEVICE_GONE; the batch's earlier transfers stay staged).
    // pName gets the name it is meant to take.
    WIA_RESULT stage(const CWiaItem* pItem, CWiaDataCallback* pCallback = nullptr, QString* pName = nullptr);
    bool isEmpty() const { return m_lstStaged.isEmpty(); }
    int stagedCount() const { return int(m_lstStaged.size()); }
    // Whether enough is staged (files, bytes or time) that the transfers should be committed now.
    bool isDue() const;
    QList<SWiaTransfer> commit();

private:
    struct SStaged
    {
        QString strName;
        QString strScratch;
        int nOpen = -1;
    };
    bool isTaken(const QString& strName, int nFromStaged) const;
    bool freeName(QString* pName, int nFromStaged) const;

    QString m_strFolder;
    bool m_bOverwrite;
    QList<SStaged> m_lstStaged;
    qint64 m_nStagedBytes = 0;
    QElapsedTimer m_oSince;
};

// The messages a transfer sends its callback.
enum WIA_CALLBACK_MESSAGE
{
    IT_MSG_DATA_HEADER = 1,
    IT_MSG_DATA = 2,
    IT_MSG_STATUS = 3,
    IT_MSG_TERMINATION = 4,
};

struct SWiaDataHeader
{
    qint64 nBufferSize = 0; // the size the transfer announces, 0 when unknown
    platform::imaging::ITEM_FORMAT eFormat = platform::imaging::IF_NONE;
};

// Gathers the data a transfer reports: the announced size, a zero-filled buffer of that size and the bytes
// received into it. It never cancels a transfer. One thread (the transfer's).
class CWiaDataCallback
{
public:
    // nStatus and nPercent as the transfer reports them; pHeader for the header message, pBuffer (may be
    // null: progress without the bytes) with nLength bytes at nOffset for the data message. Always DR_OK.
    WIA_RESULT bandedDataCallback(int nMessage, int nStatus, int nPercent, qint64 nOffset, qint64 nLength,
                                  const SWiaDataHeader* pHeader, const char* pBuffer);

    // The announced size's bytes, zero where nothing came (the buffer is made when the first bytes come:
    // most devices write their files themselves and report progress alone).
    QByteArray data() const;
    qint64 bufferSize() const { return m_nBufferSize; }
    qint64 received() const { return m_nReceived; }
    platform::imaging::ITEM_FORMAT format() const { return m_eFormat; }

private:
    QByteArray m_buffer;
    qint64 m_nBufferSize = 0;
    qint64 m_nReceived = 0;
    platform::imaging::ITEM_FORMAT m_eFormat = platform::imaging::IF_NONE;
};
