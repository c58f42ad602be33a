// Scanners through SANE. SANE is started once per process at its first use and ended at the process's end;
// its global calls (the device list, opening and closing) are serialised under one lock, while a handle's
// scan runs on the thread that opened it. A scanner offers one item, "a scan with these settings": its full
// name carries the settings, so that the import worker, which opens the scanner again on its own thread,
// scans with what the dialog chose.

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QUrlQuery>

#include <FreeImage.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/ImagingBackends.h"

namespace platform
{
namespace imaging
{
namespace
{
QMutex g_saneMutex;
bool g_bSaneStarted = false;
std::atomic<qint64> g_nReadFaultAfter{-1};
std::atomic<int> g_nReadFaultStatus{SANE_STATUS_IO_ERROR};

// Ends SANE at the process's end when it was started.
struct SSaneOwner
{
    ~SSaneOwner()
    {
        QMutexLocker locker(&g_saneMutex);
        if (g_bSaneStarted)
            sane_exit();
        g_bSaneStarted = false;
    }
} g_saneOwner;

// g_saneMutex held.
bool startSane()
{
    if (g_bSaneStarted)
        return true;
    SANE_Int nVersion = 0;
    g_bSaneStarted = sane_init(&nVersion, nullptr) == SANE_STATUS_GOOD;
    return g_bSaneStarted;
}

DEVICE_RESULT resultOf(SANE_Status eStatus)
{
    switch (eStatus)
    {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF:
        return DR_OK;
    case SANE_STATUS_DEVICE_BUSY:
        return DR_BUSY;
    case SANE_STATUS_IO_ERROR:
        return DR_DEVICE_GONE;
    case SANE_STATUS_INVAL:
        return DR_INVALID_ARGUMENT;
    default: // jammed, cover open, no documents, cancelled, out of memory, access denied
        return DR_FAILED;
    }
}

const QString c_strScanItem = QStringLiteral("/scan");

QString itemName(const SScanSettings& settings)
{
    QUrlQuery query;
    if (!settings.strMode.isEmpty())
        query.addQueryItem(QStringLiteral("mode"), QString::fromLatin1(QUrl::toPercentEncoding(settings.strMode)));
    if (settings.nResolution > 0)
        query.addQueryItem(QStringLiteral("resolution"), QString::number(settings.nResolution));
    if (settings.nDepth > 0)
        query.addQueryItem(QStringLiteral("depth"), QString::number(settings.nDepth));
    return query.isEmpty() ? c_strScanItem : c_strScanItem + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

bool parseItemName(const QString& strFullName, SScanSettings* pSettings)
{
    if (strFullName == c_strScanItem)
    {
        *pSettings = {};
        return true;
    }
    if (!strFullName.startsWith(c_strScanItem + QLatin1Char('?')))
        return false;
    const QUrlQuery query(strFullName.mid(c_strScanItem.size() + 1));
    SScanSettings settings;
    settings.strMode =
        QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("mode"), QUrl::FullyEncoded).toLatin1());
    bool bOk = true;
    if (query.hasQueryItem(QStringLiteral("resolution")))
        settings.nResolution = query.queryItemValue(QStringLiteral("resolution")).toInt(&bOk);
    if (bOk && query.hasQueryItem(QStringLiteral("depth")))
        settings.nDepth = query.queryItemValue(QStringLiteral("depth")).toInt(&bOk);
    if (!bOk || settings.nResolution < 0 || settings.nDepth < 0)
        return false;
    *pSettings = settings;
    return true;
}

// The picture of one scan as it arrives, frame by frame.
struct SFrames
{
    SANE_Parameters params{};
    bool bThreePass = false;
    std::vector<unsigned char> gray; // the one frame of a gray or RGB scan
    std::vector<unsigned char> bands[3];
};

class CScanner final : public IDevice
{
public:
    CScanner(QByteArray strSaneName, SANE_Handle hHandle, SDeviceInfo info)
        : m_strSaneName(std::move(strSaneName)), m_hHandle(hHandle), m_info(std::move(info))
    {
    }

    ~CScanner() override { close(); }

    const SDeviceInfo& info() const override { return m_info; }

    DEVICE_RESULT listItems(QList<SItemInfo>* pItems) override
    {
        if (!pItems)
            return DR_INVALID_ARGUMENT;
        pItems->clear();
        SItemInfo item;
        makeItem(itemName(m_settings), &item);
        pItems->append(item);
        return DR_OK;
    }

    DEVICE_RESULT findItem(const QString& strFullName, SItemInfo* pItem) override
    {
        SScanSettings settings;
        if (!pItem || !parseItemName(strFullName, &settings))
            return DR_INVALID_ARGUMENT;
        makeItem(strFullName, pItem);
        return DR_OK;
    }

    DEVICE_RESULT scanChoices(SScanChoices* pChoices) override
    {
        if (!pChoices)
            return DR_INVALID_ARGUMENT;
        const DEVICE_RESULT eResult = reopen();
        if (eResult != DR_OK)
            return eResult;
        *pChoices = {};
        const int nMode = optionIndex(SANE_NAME_SCAN_MODE);
        if (nMode > 0)
        {
            const SANE_Option_Descriptor* pMode = sane_get_option_descriptor(m_hHandle, nMode);
            if (pMode->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            {
                for (const SANE_String_Const* p = pMode->constraint.string_list; p && *p; ++p)
                    pChoices->lstModes.append(QString::fromUtf8(*p));
            }
            std::vector<char> value(size_t(std::max<SANE_Int>(pMode->size, 1)) + 1, '\0');
            if (sane_control_option(m_hHandle, nMode, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD)
                pChoices->strMode = QString::fromUtf8(value.data());
        }
        const int nResolution = optionIndex(SANE_NAME_SCAN_RESOLUTION);
        if (nResolution > 0)
        {
            const SANE_Option_Descriptor* pOption = sane_get_option_descriptor(m_hHandle, nResolution);
            const bool bFixed = pOption->type == SANE_TYPE_FIXED;
            const auto toDpi = [bFixed](SANE_Word n) { return bFixed ? int(SANE_UNFIX(n) + 0.5) : int(n); };
            if (pOption->constraint_type == SANE_CONSTRAINT_WORD_LIST && pOption->constraint.word_list)
            {
                const SANE_Word* pList = pOption->constraint.word_list;
                for (SANE_Word i = 1; i <= pList[0]; ++i)
                    pChoices->lstResolutions.append(toDpi(pList[i]));
            }
            else if (pOption->constraint_type == SANE_CONSTRAINT_RANGE && pOption->constraint.range)
            {
                const int nMin = toDpi(pOption->constraint.range->min);
                const int nMax = toDpi(pOption->constraint.range->max);
                for (int nStep : {75, 100, 150, 200, 300, 600, 1200, 2400, 4800})
                {
                    if (nStep >= nMin && nStep <= nMax)
                        pChoices->lstResolutions.append(nStep);
                }
            }
            SANE_Word nValue = 0;
            if (pOption->size == sizeof(SANE_Word) && sane_control_option(m_hHandle, nResolution, SANE_ACTION_GET_VALUE,
                                                                          &nValue, nullptr) == SANE_STATUS_GOOD)
                pChoices->nResolution = toDpi(nValue);
            // A current value outside the device's own choices is no value a user could keep.
            if (pOption->constraint_type == SANE_CONSTRAINT_RANGE && pOption->constraint.range &&
                (pChoices->nResolution < toDpi(pOption->constraint.range->min) ||
                 pChoices->nResolution > toDpi(pOption->constraint.range->max)))
                pChoices->nResolution = 0;
        }
        return DR_OK;
    }

    DEVICE_RESULT setScanSettings(const SScanSettings& settings) override
    {
        m_settings = settings;
        return DR_OK;
    }

    DEVICE_RESULT fetch(const QString& strFullName, const QString& strTarget, const FProgress& fnProgress) override
    {
        SScanSettings settings;
        if (!parseItemName(strFullName, &settings) || strTarget.isEmpty())
            return DR_INVALID_ARGUMENT;
        DEVICE_RESULT eResult = reopen();
        if (eResult != DR_OK)
            return eResult;
        eResult = apply(settings);
        if (eResult != DR_OK)
            return eResult;
        SFrames frames;
        eResult = scan(fnProgress, &frames);
        if (eResult != DR_OK)
        {
            // A scanner that failed is closed: the next scan opens it afresh.
            close();
            return eResult;
        }
        return save(frames, settings, strTarget);
    }

private:
    void makeItem(const QString& strFullName, SItemInfo* pItem) const
    {
        *pItem = {};
        pItem->strFullName = strFullName;
        pItem->eFormat = IF_BMP;
        pItem->bHasTime = true;
        pItem->nTime = QDateTime::currentSecsSinceEpoch();
    }

    DEVICE_RESULT reopen()
    {
        if (m_hHandle)
            return DR_OK;
        QMutexLocker locker(&g_saneMutex);
        if (!startSane())
            return DR_FAILED;
        const SANE_Status eStatus = sane_open(m_strSaneName.constData(), &m_hHandle);
        if (eStatus != SANE_STATUS_GOOD)
        {
            m_hHandle = nullptr;
            return eStatus == SANE_STATUS_INVAL ? DR_DEVICE_GONE : resultOf(eStatus);
        }
        return DR_OK;
    }

    void close()
    {
        if (!m_hHandle)
            return;
        sane_cancel(m_hHandle);
        QMutexLocker locker(&g_saneMutex);
        sane_close(m_hHandle);
        m_hHandle = nullptr;
    }

    int optionIndex(const char* szName) const
    {
        SANE_Int nCount = 0;
        if (sane_control_option(m_hHandle, 0, SANE_ACTION_GET_VALUE, &nCount, nullptr) != SANE_STATUS_GOOD)
            return -1;
        for (SANE_Int i = 1; i < nCount; ++i)
        {
            const SANE_Option_Descriptor* pOption = sane_get_option_descriptor(m_hHandle, i);
            if (pOption && pOption->name && std::strcmp(pOption->name, szName) == 0 &&
                SANE_OPTION_IS_ACTIVE(pOption->cap))
                return i;
        }
        return -1;
    }

    DEVICE_RESULT setWord(const char* szName, int nValue)
    {
        const int nOption = optionIndex(szName);
        if (nOption < 0)
            return DR_INVALID_ARGUMENT;
        const SANE_Option_Descriptor* pOption = sane_get_option_descriptor(m_hHandle, nOption);
        SANE_Word nWord = pOption->type == SANE_TYPE_FIXED ? SANE_FIX(nValue) : SANE_Word(nValue);
        return resultOf(sane_control_option(m_hHandle, nOption, SANE_ACTION_SET_VALUE, &nWord, nullptr));
    }

    DEVICE_RESULT apply(const SScanSettings& settings)
    {
        // The mode first: it decides which other options are active.
        if (!settings.strMode.isEmpty())
        {
            const int nMode = optionIndex(SANE_NAME_SCAN_MODE);
            if (nMode < 0)
                return DR_INVALID_ARGUMENT;
            const SANE_Option_Descriptor* pMode = sane_get_option_descriptor(m_hHandle, nMode);
            QByteArray strValue = settings.strMode.toUtf8();
            if (strValue.size() >= pMode->size)
                return DR_INVALID_ARGUMENT;
            strValue.resize(pMode->size, '\0');
            const DEVICE_RESULT eResult =
                resultOf(sane_control_option(m_hHandle, nMode, SANE_ACTION_SET_VALUE, strValue.data(), nullptr));
            if (eResult != DR_OK)
                return eResult;
        }
        if (settings.nDepth > 0)
        {
            const DEVICE_RESULT eResult = setWord(SANE_NAME_BIT_DEPTH, settings.nDepth);
            if (eResult != DR_OK)
                return eResult;
        }
        if (settings.nResolution > 0)
            return setWord(SANE_NAME_SCAN_RESOLUTION, settings.nResolution);
        return DR_OK;
    }

    // Ends a scan that stops before its end. SANE stops a backend's reader thread (the test backend's among them)
    // by cancelling it at any instruction, which can leave a lock of the C library held for good by the stopped
    // thread: the process then hangs at its next locale change or at its exit. So the page's remaining data are
    // read first, for a moment at most, letting a reader that still can finish on its own; a backend that
    // answers with an error has nothing more to give.
    void abandonScan()
    {
        const qint64 nDeadline = QDateTime::currentMSecsSinceEpoch() + 1000;
        std::vector<unsigned char> sink(64 * 1024);
        SANE_Int nRead = 0;
        while (QDateTime::currentMSecsSinceEpoch() < nDeadline &&
               sane_read(m_hHandle, sink.data(), SANE_Int(sink.size()), &nRead) == SANE_STATUS_GOOD)
        {
        }
        sane_cancel(m_hHandle);
    }

    // Runs the scan to its last frame; the handle is cancelled on every path.
    DEVICE_RESULT scan(const FProgress& fnProgress, SFrames* pFrames)
    {
        qint64 nTotal = 0;
        qint64 nOffset = 0;
        bool bAnnounced = false;
        const qint64 nFaultAfter = g_nReadFaultAfter.load();
        std::vector<unsigned char> chunk(256 * 1024);
        for (int nFrame = 0; nFrame < 3; ++nFrame)
        {
            SANE_Status eStatus = sane_start(m_hHandle);
            if (eStatus != SANE_STATUS_GOOD)
            {
                sane_cancel(m_hHandle);
                return resultOf(eStatus);
            }
            SANE_Parameters params;
            eStatus = sane_get_parameters(m_hHandle, &params);
            if (eStatus != SANE_STATUS_GOOD || params.bytes_per_line <= 0 || params.pixels_per_line <= 0 ||
                (params.depth != 1 && params.depth != 8 && params.depth != 16))
            {
                sane_cancel(m_hHandle);
                return eStatus != SANE_STATUS_GOOD ? resultOf(eStatus) : DR_FAILED;
            }
            const bool bBand = params.format == SANE_FRAME_RED || params.format == SANE_FRAME_GREEN ||
                               params.format == SANE_FRAME_BLUE;
            if (params.format != SANE_FRAME_GRAY && params.format != SANE_FRAME_RGB && !bBand)
            {
                sane_cancel(m_hHandle);
                return DR_FAILED;
            }
            std::vector<unsigned char>* pTarget = &pFrames->gray;
            if (bBand)
            {
                pFrames->bThreePass = true;
                pTarget = &pFrames->bands[params.format - SANE_FRAME_RED];
            }
            if (nFrame == 0)
                pFrames->params = params;
            if (!bAnnounced)
            {
                const qint64 nFrameBytes = params.lines > 0 ? qint64(params.bytes_per_line) * params.lines : 0;
                nTotal = bBand ? 3 * nFrameBytes : nFrameBytes;
                bAnnounced = true;
                if (fnProgress && !fnProgress(nTotal, 0, nullptr, 0))
                {
                    sane_cancel(m_hHandle);
                    return DR_FAILED;
                }
            }
            pTarget->clear();
            if (params.lines > 0)
                pTarget->reserve(size_t(params.bytes_per_line) * size_t(params.lines));
            for (;;)
            {
                SANE_Int nRead = 0;
                eStatus = sane_read(m_hHandle, chunk.data(), SANE_Int(chunk.size()), &nRead);
                if (eStatus == SANE_STATUS_EOF)
                    break;
                if (eStatus == SANE_STATUS_GOOD && nFaultAfter >= 0 && nOffset + nRead > nFaultAfter)
                {
                    // The test's fault: the backend itself is still reading.
                    abandonScan();
                    return resultOf(SANE_Status(g_nReadFaultStatus.load()));
                }
                if (eStatus != SANE_STATUS_GOOD)
                {
                    sane_cancel(m_hHandle);
                    return resultOf(eStatus);
                }
                pTarget->insert(pTarget->end(), chunk.data(), chunk.data() + nRead);
                if (fnProgress && nRead > 0 &&
                    !fnProgress(nTotal, nOffset, reinterpret_cast<const char*>(chunk.data()), nRead))
                {
                    abandonScan();
                    return DR_FAILED;
                }
                nOffset += nRead;
            }
            if (params.last_frame)
                break;
        }
        sane_cancel(m_hHandle);
        return DR_OK;
    }

    // One sample of a row as 8 bits: 16-bit samples come in host order and keep their high byte.
    static unsigned char sample(const unsigned char* pRow, int nIndex, int nDepth)
    {
        if (nDepth == 16)
        {
            quint16 nValue;
            std::memcpy(&nValue, pRow + 2 * nIndex, 2);
            return static_cast<unsigned char>(nValue >> 8);
        }
        return pRow[nIndex];
    }

    DEVICE_RESULT save(const SFrames& frames, const SScanSettings& settings, const QString& strTarget)
    {
        const SANE_Parameters& params = frames.params;
        const int nWidth = params.pixels_per_line;
        const size_t nLineBytes = size_t(params.bytes_per_line);
        const std::vector<unsigned char>& first = frames.bThreePass ? frames.bands[0] : frames.gray;
        // A hand scanner does not know its lines: the picture is as long as what came.
        int nHeight = int(first.size() / nLineBytes);
        if (frames.bThreePass)
        {
            for (const std::vector<unsigned char>& band : frames.bands)
                nHeight = std::min(nHeight, int(band.size() / nLineBytes));
        }
        if (nHeight <= 0 || nWidth <= 0)
            return DR_FAILED;
        const bool bColour = frames.bThreePass || params.format == SANE_FRAME_RGB;
        const int nBpp = bColour ? 24 : (params.depth == 1 ? 1 : 8);
        FIBITMAP* pBitmap = FreeImage_Allocate(nWidth, nHeight, nBpp);
        if (!pBitmap)
            return DR_FAILED;
        if (nBpp <= 8)
        {
            RGBQUAD* pPalette = FreeImage_GetPalette(pBitmap);
            const int nColours = 1 << nBpp;
            for (int i = 0; i < nColours; ++i)
            {
                // SANE's one-bit pictures mark black with a set bit.
                const BYTE nGrey = nBpp == 1 ? BYTE(i ? 0 : 255) : BYTE(i);
                pPalette[i].rgbRed = pPalette[i].rgbGreen = pPalette[i].rgbBlue = nGrey;
                pPalette[i].rgbReserved = 0;
            }
        }
        for (int y = 0; y < nHeight; ++y)
        {
            BYTE* pLine = FreeImage_GetScanLine(pBitmap, nHeight - 1 - y);
            const size_t nStart = size_t(y) * nLineBytes;
            if (nBpp == 1)
                std::memcpy(pLine, first.data() + nStart, std::min<size_t>((nWidth + 7) / 8, nLineBytes));
            else if (nBpp == 8)
            {
                for (int x = 0; x < nWidth; ++x)
                    pLine[x] = sample(first.data() + nStart, x, params.depth);
            }
            else if (!frames.bThreePass && params.depth == 8)
            {
                // The common colour scan: red, green, blue in, FreeImage's own order out.
                const unsigned char* pSource = first.data() + nStart;
                for (int x = 0; x < nWidth; ++x, pSource += 3, pLine += 3)
                {
                    pLine[FI_RGBA_RED] = pSource[0];
                    pLine[FI_RGBA_GREEN] = pSource[1];
                    pLine[FI_RGBA_BLUE] = pSource[2];
                }
            }
            else
            {
                for (int x = 0; x < nWidth; ++x)
                {
                    BYTE nRgb[3];
                    for (int c = 0; c < 3; ++c)
                        nRgb[c] = frames.bThreePass ? sample(frames.bands[c].data() + nStart, x, params.depth)
                                                    : sample(first.data() + nStart, 3 * x + c, params.depth);
                    pLine[3 * x + FI_RGBA_RED] = nRgb[0];
                    pLine[3 * x + FI_RGBA_GREEN] = nRgb[1];
                    pLine[3 * x + FI_RGBA_BLUE] = nRgb[2];
                }
            }
        }
        if (settings.nResolution > 0)
        {
            const unsigned nDpm = unsigned(settings.nResolution / 0.0254 + 0.5);
            FreeImage_SetDotsPerMeterX(pBitmap, nDpm);
            FreeImage_SetDotsPerMeterY(pBitmap, nDpm);
        }
        const bool bSaved = FreeImage_Save(FIF_BMP, pBitmap, QFile::encodeName(strTarget).constData(), 0);
        FreeImage_Unload(pBitmap);
        return bSaved ? DR_OK : DR_FAILED;
    }

    QByteArray m_strSaneName;
    SANE_Handle m_hHandle;
    SDeviceInfo m_info;
    SScanSettings m_settings;
};

SDeviceInfo infoOf(const SANE_Device* pDevice)
{
    SDeviceInfo info;
    info.strId = QStringLiteral("sane:") + QString::fromUtf8(pDevice->name);
    info.strName = (QString::fromUtf8(pDevice->vendor ? pDevice->vendor : "") + QLatin1Char(' ') +
                    QString::fromUtf8(pDevice->model ? pDevice->model : ""))
                       .trimmed();
    info.strDescription = QString::fromUtf8(pDevice->type ? pDevice->type : "");
    info.nType = DT_SCANNER;
    return info;
}
} // namespace

void setScanReadFault(qint64 nAfterBytes, int nSaneStatus)
{
    g_nReadFaultStatus = nSaneStatus;
    g_nReadFaultAfter = nAfterBytes;
}

void restartScanners()
{
    QMutexLocker locker(&g_saneMutex);
    if (g_bSaneStarted)
        sane_exit();
    g_bSaneStarted = false;
}

namespace detail
{
QList<SDeviceInfo> scanners()
{
    QList<SDeviceInfo> lstScanners;
    QMutexLocker locker(&g_saneMutex);
    if (!startSane())
        return lstScanners;
    const SANE_Device** ppDevices = nullptr;
    // Local devices only: no scanner on the network is probed.
    if (sane_get_devices(&ppDevices, SANE_TRUE) != SANE_STATUS_GOOD || !ppDevices)
        return lstScanners;
    for (const SANE_Device** pp = ppDevices; *pp; ++pp)
    {
        if ((*pp)->name)
            lstScanners.append(infoOf(*pp));
    }
    return lstScanners;
}

std::unique_ptr<IDevice> openScanner(const QString& strSaneName, DEVICE_RESULT* pResult)
{
    const QByteArray strName = strSaneName.toUtf8();
    if (strName.isEmpty() || strName.contains('\0'))
    {
        *pResult = DR_INVALID_ARGUMENT;
        return nullptr;
    }
    SDeviceInfo info;
    SANE_Handle hHandle = nullptr;
    {
        QMutexLocker locker(&g_saneMutex);
        if (!startSane())
        {
            *pResult = DR_FAILED;
            return nullptr;
        }
        bool bFound = false;
        const SANE_Device** ppDevices = nullptr;
        if (sane_get_devices(&ppDevices, SANE_TRUE) == SANE_STATUS_GOOD && ppDevices)
        {
            for (const SANE_Device** pp = ppDevices; *pp && !bFound; ++pp)
            {
                if ((*pp)->name && strName == (*pp)->name)
                {
                    info = infoOf(*pp);
                    bFound = true;
                }
            }
        }
        if (!bFound)
        {
            *pResult = DR_DEVICE_GONE;
            return nullptr;
        }
        const SANE_Status eStatus = sane_open(strName.constData(), &hHandle);
        if (eStatus != SANE_STATUS_GOOD)
        {
            *pResult = eStatus == SANE_STATUS_INVAL ? DR_DEVICE_GONE : resultOf(eStatus);
            return nullptr;
        }
    }
    *pResult = DR_OK;
    return std::make_unique<CScanner>(strName, hHandle, std::move(info));
}
} // namespace detail
} // namespace imaging
} // namespace platform
