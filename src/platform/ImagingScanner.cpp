// Scanners through SANE. SANE is started once per process at its first use and ended at the process's end;
// its global calls (the device list, opening and closing) are serialised under one lock, while a handle's
// scan runs on the thread that opened it. A scanner offers one item, "a scan with these settings": its full
// name carries the settings, so that the import worker, which opens the scanner again on its own thread,
// scans with what the dialog chose.

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QUrlQuery>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <cstring>
#include <vector>

#include "platform/FileCopy.h"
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
// The most one sane_read asks for.
constexpr qint64 c_nReadBytes = 256 * 1024;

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

// Writes the BMP a scan becomes straight into the target as its rows come: the file's rows run from the
// bottom up, so each row's place is known once the height is, and the disk can start on the picture while
// the scanner is still reading. Samples become the file's in one pass: 8 bits (16-bit samples, which come in
// host order, keep their high byte), colours as blue, green, red; 1-bit rows as they are, a set bit black.
class CBmpWriter
{
public:
    CBmpWriter(int nTarget, const SANE_Parameters& params, bool bThreePass)
        : m_nTarget(nTarget), m_nWidth(params.pixels_per_line), m_nDepth(params.depth),
          m_nLineBytes(params.bytes_per_line), m_bColour(bThreePass || params.format == SANE_FRAME_RGB),
          m_bThreePass(bThreePass)
    {
        m_nBpp = m_bColour ? 24 : (m_nDepth == 1 ? 1 : 8);
        m_nStride = ((qint64(m_nWidth) * m_nBpp + 31) / 32) * 4;
        m_nHeaderBytes = 14 + 40 + (m_nBpp <= 8 ? 4 * (1 << m_nBpp) : 0);
    }

    int height() const { return m_nHeight; }

    // The header of a picture of nHeight rows (dots per metre from the resolution, when known).
    bool begin(int nHeight, int nResolution)
    {
        m_nHeight = nHeight;
        m_nResolution = nResolution;
        return writeHeader();
    }

    // Rows nFirst... of the picture (from the top), nCount of them, each of bytes_per_line bytes at pRows
    // (one frame) or at ppBands[0..2] (three frames).
    bool writeRows(int nFirst, int nCount, const unsigned char* pRows, const unsigned char* const* ppBands = nullptr)
    {
        nCount = std::min(nCount, m_nHeight - nFirst);
        if (nCount <= 0)
            return true;
        m_out.resize(size_t(m_nStride) * size_t(nCount));
        for (int r = 0; r < nCount; ++r)
        {
            unsigned char* pLine = m_out.data() + size_t(nCount - 1 - r) * size_t(m_nStride);
            const size_t nStart = size_t(r) * size_t(m_nLineBytes);
            if (m_bThreePass)
                convertBands(ppBands[0] + nStart, ppBands[1] + nStart, ppBands[2] + nStart, pLine);
            else
                convertRow(pRows + nStart, pLine);
        }
        const qint64 nOffset = m_nHeaderBytes + qint64(m_nHeight - nFirst - nCount) * m_nStride;
        if (!writeAt(m_out.data(), qint64(m_out.size()), nOffset))
            return false;
        // The rows go down the file; the disk is told of them a few megabytes at a time (each call waits for
        // the writes it starts to be queued).
        m_nPendingStart = std::min(m_nPendingStart, nOffset);
        m_nPendingEnd = std::max(m_nPendingEnd, nOffset + qint64(m_out.size()));
        if (m_nPendingEnd - m_nPendingStart >= c_nWritebackBytes)
        {
            platform::startWriteback(m_nTarget, m_nPendingStart, m_nPendingEnd - m_nPendingStart);
            m_nPendingStart = std::numeric_limits<qint64>::max();
            m_nPendingEnd = 0;
        }
        return true;
    }

    // A scan that gave fewer rows than it announced: the rows written lie at the end of the file (the top of
    // the picture), and become the whole of a shorter one.
    bool shorten(int nRows)
    {
        if (nRows >= m_nHeight)
            return true;
        if (nRows <= 0)
            return false;
        const qint64 nShift = qint64(m_nHeight - nRows) * m_nStride;
        std::vector<unsigned char> block(size_t(m_nStride) * 64);
        for (qint64 nDone = 0, nTotal = qint64(nRows) * m_nStride; nDone < nTotal;)
        {
            const qint64 nPart = std::min<qint64>(qint64(block.size()), nTotal - nDone);
            if (::pread(m_nTarget, block.data(), size_t(nPart), off_t(m_nHeaderBytes + nShift + nDone)) != nPart ||
                !writeAt(block.data(), nPart, m_nHeaderBytes + nDone))
                return false;
            nDone += nPart;
        }
        m_nHeight = nRows;
        return ::ftruncate(m_nTarget, off_t(m_nHeaderBytes + qint64(nRows) * m_nStride)) == 0 && writeHeader();
    }

private:
    static void put16(unsigned char* p, quint32 n)
    {
        p[0] = static_cast<unsigned char>(n);
        p[1] = static_cast<unsigned char>(n >> 8);
    }
    static void put32(unsigned char* p, quint32 n)
    {
        put16(p, n & 0xffff);
        put16(p + 2, n >> 16);
    }

    bool writeHeader()
    {
        std::vector<unsigned char> header(size_t(m_nHeaderBytes), 0);
        unsigned char* p = header.data();
        const qint64 nImage = qint64(m_nHeight) * m_nStride;
        p[0] = 'B';
        p[1] = 'M';
        put32(p + 2, quint32(m_nHeaderBytes + nImage));
        put32(p + 10, quint32(m_nHeaderBytes));
        put32(p + 14, 40);
        put32(p + 18, quint32(m_nWidth));
        put32(p + 22, quint32(m_nHeight));
        put16(p + 26, 1);
        put16(p + 28, quint32(m_nBpp));
        put32(p + 34, quint32(nImage));
        const quint32 nDpm = m_nResolution > 0 ? quint32(m_nResolution / 0.0254 + 0.5) : 0;
        put32(p + 38, nDpm);
        put32(p + 42, nDpm);
        if (m_nBpp <= 8)
        {
            const int nColours = 1 << m_nBpp;
            put32(p + 46, quint32(nColours));
            for (int i = 0; i < nColours; ++i)
            {
                // SANE's one-bit pictures mark black with a set bit.
                const unsigned char nGrey = m_nBpp == 1 ? (i ? 0 : 255) : static_cast<unsigned char>(i);
                std::memset(p + 54 + 4 * i, nGrey, 3);
            }
        }
        return writeAt(header.data(), m_nHeaderBytes, 0);
    }

    bool writeAt(const unsigned char* pData, qint64 nLength, qint64 nOffset) const
    {
        while (nLength > 0)
        {
            const ssize_t nWritten = ::pwrite(m_nTarget, pData, size_t(nLength), off_t(nOffset));
            if (nWritten < 0 && errno == EINTR)
                continue;
            if (nWritten <= 0)
                return false;
            pData += nWritten;
            nLength -= nWritten;
            nOffset += nWritten;
        }
        return true;
    }

    unsigned char sample(const unsigned char* pRow, int nIndex) const
    {
        if (m_nDepth == 16)
        {
            quint16 nValue;
            std::memcpy(&nValue, pRow + 2 * nIndex, 2);
            return static_cast<unsigned char>(nValue >> 8);
        }
        return pRow[nIndex];
    }

    void convertRow(const unsigned char* pSource, unsigned char* pLine) const
    {
        const size_t nUsed = size_t(m_nStride);
        if (m_nBpp == 1)
        {
            const size_t nBytes = std::min<size_t>(size_t(m_nWidth + 7) / 8, size_t(m_nLineBytes));
            std::memcpy(pLine, pSource, nBytes);
            std::memset(pLine + nBytes, 0, nUsed - nBytes);
            return;
        }
        if (m_nBpp == 8)
        {
            if (m_nDepth == 8)
                std::memcpy(pLine, pSource, size_t(m_nWidth));
            else
                for (int x = 0; x < m_nWidth; ++x)
                    pLine[x] = sample(pSource, x);
            std::memset(pLine + m_nWidth, 0, nUsed - size_t(m_nWidth));
            return;
        }
        unsigned char* pOut = pLine;
        if (m_nDepth == 8)
        {
            for (int x = 0; x < m_nWidth; ++x, pSource += 3, pOut += 3)
            {
                pOut[0] = pSource[2];
                pOut[1] = pSource[1];
                pOut[2] = pSource[0];
            }
        }
        else
        {
            for (int x = 0; x < m_nWidth; ++x, pOut += 3)
            {
                pOut[0] = sample(pSource, 3 * x + 2);
                pOut[1] = sample(pSource, 3 * x + 1);
                pOut[2] = sample(pSource, 3 * x);
            }
        }
        std::memset(pOut, 0, nUsed - size_t(3 * m_nWidth));
    }

    void convertBands(const unsigned char* pRed, const unsigned char* pGreen, const unsigned char* pBlue,
                      unsigned char* pLine) const
    {
        unsigned char* pOut = pLine;
        for (int x = 0; x < m_nWidth; ++x, pOut += 3)
        {
            pOut[0] = sample(pBlue, x);
            pOut[1] = sample(pGreen, x);
            pOut[2] = sample(pRed, x);
        }
        std::memset(pOut, 0, size_t(m_nStride) - size_t(3 * m_nWidth));
    }

    int m_nTarget;
    int m_nWidth;
    int m_nDepth;
    int m_nLineBytes;
    bool m_bColour;
    bool m_bThreePass;
    int m_nBpp = 8;
    qint64 m_nStride = 0;
    qint64 m_nHeaderBytes = 0;
    int m_nHeight = 0;
    int m_nResolution = 0;
    std::vector<unsigned char> m_out;
    static constexpr qint64 c_nWritebackBytes = qint64(4) << 20;
    qint64 m_nPendingStart = std::numeric_limits<qint64>::max();
    qint64 m_nPendingEnd = 0;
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

    DEVICE_RESULT fetch(const QString& strFullName, int nTarget, const FProgress& fnProgress) override
    {
        SScanSettings settings;
        if (!parseItemName(strFullName, &settings) || nTarget < 0)
            return DR_INVALID_ARGUMENT;
        DEVICE_RESULT eResult = reopen();
        if (eResult != DR_OK)
            return eResult;
        eResult = apply(settings);
        if (eResult != DR_OK)
            return eResult;
        eResult = scan(fnProgress, nTarget, settings.nResolution);
        if (eResult != DR_OK)
        {
            // Nothing of a failed scan stays in the target; a scanner that failed is closed, the next scan
            // opens it afresh.
            if (::ftruncate(nTarget, 0) != 0)
                eResult = DR_FAILED;
            close();
        }
        return eResult;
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

    // One sane_read into pData (at most nWant bytes), its bytes counted into the progress (*pnOffset bytes came
    // before them, nTotal announced); the test's fault in the middle of a scan is played here. DR_OK with
    // *pnRead 0 at the frame's end; a failure or a cancel has ended the scan.
    DEVICE_RESULT readSome(unsigned char* pData, qint64 nWant, const FProgress& fnProgress, qint64 nTotal,
                           qint64* pnOffset, SANE_Int* pnRead)
    {
        SANE_Status eStatus = SANE_STATUS_GOOD;
        // A backend that answers good without data has nothing yet: asked again.
        do
        {
            *pnRead = 0;
            eStatus = sane_read(m_hHandle, pData, SANE_Int(std::min<qint64>(nWant, c_nReadBytes)), pnRead);
        } while (eStatus == SANE_STATUS_GOOD && *pnRead <= 0);
        if (eStatus == SANE_STATUS_EOF)
        {
            *pnRead = 0;
            return DR_OK;
        }
        const qint64 nFaultAfter = g_nReadFaultAfter.load();
        if (eStatus == SANE_STATUS_GOOD && nFaultAfter >= 0 && *pnOffset + *pnRead > nFaultAfter)
        {
            // The test's fault: the backend itself is still reading. An end of the data there is a page
            // shorter than announced.
            abandonScan();
            *pnRead = 0;
            return resultOf(SANE_Status(g_nReadFaultStatus.load()));
        }
        if (eStatus != SANE_STATUS_GOOD)
        {
            sane_cancel(m_hHandle);
            return resultOf(eStatus);
        }
        // The bytes stay where they go (the file): the progress counts them.
        const bool bGoOn = !fnProgress || fnProgress(nTotal, *pnOffset, nullptr, *pnRead);
        *pnOffset += *pnRead;
        if (!bGoOn)
        {
            abandonScan();
            return DR_FAILED;
        }
        return DR_OK;
    }

    // Runs the scan to its last frame and writes its picture into nTarget; the handle is cancelled on every
    // path. A one-frame scan of known lines goes into the file row by row as it comes; three frames, or
    // lines the scanner cannot tell, are gathered first.
    DEVICE_RESULT scan(const FProgress& fnProgress, int nTarget, int nResolution)
    {
        qint64 nTotal = 0;
        qint64 nOffset = 0;
        std::vector<unsigned char> gathered[3];
        std::unique_ptr<CBmpWriter> pWriter;
        SANE_Parameters first{};
        bool bThreePass = false;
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
            if ((params.format != SANE_FRAME_GRAY && params.format != SANE_FRAME_RGB && !bBand) ||
                (nFrame > 0 && (!bBand || params.bytes_per_line != first.bytes_per_line)))
            {
                sane_cancel(m_hHandle);
                return DR_FAILED;
            }
            const qint64 nLineBytes = params.bytes_per_line;
            if (nFrame == 0)
            {
                first = params;
                bThreePass = bBand;
                const qint64 nFrameBytes = params.lines > 0 ? nLineBytes * params.lines : 0;
                nTotal = bBand ? 3 * nFrameBytes : nFrameBytes;
                if (fnProgress && !fnProgress(nTotal, 0, nullptr, 0))
                {
                    sane_cancel(m_hHandle);
                    return DR_FAILED;
                }
                pWriter = std::make_unique<CBmpWriter>(nTarget, params, bBand);
            }
            if (!bBand && params.lines > 0)
            {
                // Straight into the file: whole rows from the start of the buffer, a part row kept for the next read.
                if (!pWriter->begin(params.lines, nResolution))
                {
                    sane_cancel(m_hHandle);
                    return DR_FAILED;
                }
                const qint64 nRows = std::max<qint64>(1, c_nReadBytes / nLineBytes);
                std::unique_ptr<unsigned char[]> pBuffer(new unsigned char[size_t(nRows * nLineBytes)]);
                qint64 nFill = 0;
                int nRow = 0;
                for (;;)
                {
                    SANE_Int nRead = 0;
                    const DEVICE_RESULT eRead =
                        readSome(pBuffer.get() + nFill, nRows * nLineBytes - nFill, fnProgress, nTotal, &nOffset, &nRead);
                    if (eRead != DR_OK)
                        return eRead;
                    if (nRead == 0)
                        break;
                    nFill += nRead;
                    const int nWhole = int(nFill / nLineBytes);
                    if (nWhole > 0 && !pWriter->writeRows(nRow, nWhole, pBuffer.get()))
                    {
                        abandonScan();
                        return DR_FAILED;
                    }
                    nRow += nWhole;
                    nFill -= nWhole * nLineBytes;
                    if (nFill > 0)
                        std::memmove(pBuffer.get(), pBuffer.get() + nWhole * nLineBytes, size_t(nFill));
                }
                sane_cancel(m_hHandle);
                return pWriter->shorten(std::min(nRow, params.lines)) ? DR_OK : DR_FAILED;
            }
            std::vector<unsigned char>& target = gathered[bBand ? params.format - SANE_FRAME_RED : 0];
            target.clear();
            if (params.lines > 0)
                target.reserve(size_t(nLineBytes) * size_t(params.lines));
            for (;;)
            {
                const size_t nFill = target.size();
                target.resize(nFill + size_t(c_nReadBytes));
                SANE_Int nRead = 0;
                const DEVICE_RESULT eRead =
                    readSome(target.data() + nFill, c_nReadBytes, fnProgress, nTotal, &nOffset, &nRead);
                target.resize(nFill + size_t(nRead));
                if (eRead != DR_OK)
                    return eRead;
                if (nRead == 0)
                    break;
            }
            if (params.last_frame)
                break;
        }
        sane_cancel(m_hHandle);
        // A hand scanner does not know its lines: the picture is as long as what came.
        const qint64 nLineBytes = first.bytes_per_line;
        qint64 nHeight = qint64(gathered[0].size()) / nLineBytes;
        if (bThreePass)
        {
            for (const std::vector<unsigned char>& band : gathered)
                nHeight = std::min(nHeight, qint64(band.size()) / nLineBytes);
        }
        if (nHeight <= 0 || nHeight > std::numeric_limits<int>::max() / 2 || !pWriter->begin(int(nHeight), nResolution))
            return DR_FAILED;
        for (int nRow = 0; nRow < nHeight; nRow += 64)
        {
            const size_t nStart = size_t(nRow) * size_t(nLineBytes);
            const unsigned char* ppBands[3] = {gathered[0].data() + nStart,
                                               bThreePass ? gathered[1].data() + nStart : nullptr,
                                               bThreePass ? gathered[2].data() + nStart : nullptr};
            if (!pWriter->writeRows(nRow, 64, ppBands[0], bThreePass ? ppBands : nullptr))
                return DR_FAILED;
        }
        return DR_OK;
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
