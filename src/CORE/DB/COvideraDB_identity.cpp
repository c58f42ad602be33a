// Which catalogued picture a file is (the duplicate key in Images.Hash), whether a file is a picture the
// program can handle, and the small look-ups of one stored value.

#include "DB/COvideraDB.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DB/ImageHeaders.h"
#include "platform/FileStat.h"
#include "platform/TreeWalk.h"
#include "md5/hlException.h"
#include "md5/md5wrapper.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/Utils.h"

QString COvideraDB::imageHashText(const QString& strName, const QString& strSize, const QString& strDateTaken)
{
    return strName + QLatin1Char('_') + strSize + QLatin1Char('_') + strDateTaken;
}

void COvideraDB::setImageHash(quint64 nId, const QString& strName, std::optional<qint64> nSize,
                              std::optional<qint64> nDateTaken)
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    QString strShortName = strName;
    if (strShortName.isNull())
    {
        execW(DBC_MAIN, QStringLiteral("SELECT ShortName FROM Images WHERE ID=?1"), {nId}, DBREAD::value(strShortName));
    }
    auto storedText = [this, nId](QLM::METADATA_FIELDS eField)
    {
        QString strText;
        execW(DBC_MAIN, QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=?1 AND IDMetaTag=?2"),
              {nId, int(eField)}, DBREAD::value(strText));
        return strText;
    };
    const QString strSize = nSize ? QString::number(*nSize) : storedText(QLM::MF_FILE_SIZE);
    const QString strDate = nDateTaken ? QString::number(*nDateTaken) : storedText(QLM::MF_DATE_TAKEN);
    execW(DBC_MAIN, QStringLiteral("UPDATE Images SET Hash=?1 WHERE ID=?2"),
          {imageHashText(strShortName, strSize, strDate), nId});
}

bool COvideraDB::hasImageHash(const QString& strName, qint64 nSize, qint64 nDateTaken)
{
    if (strName.isNull())
        return false;
    quint64 nId = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT ID FROM Images WHERE Hash=?1"),
          {imageHashText(strName, QString::number(nSize), QString::number(nDateTaken))}, DBREAD::value(nId));
    return nId != 0;
}

bool COvideraDB::isCorrectImage(const QString& strPath, int& nWidth, int& nHeight)
{
    FREE_IMAGE_FORMAT eFormat = FIF_UNKNOWN;
    try
    {
        const int nType = g_metadataFileType(strPath);
        if (nType != Exiv2::ImageType::none)
        {
            Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
            if (!pImage.get())
                return false;
            if (nType == Exiv2::ImageType::jpeg)
                eFormat = FIF_JPEG;
            g_readMetadata(*pImage);
            nWidth = std::abs(pImage->pixelWidth());
            nHeight = std::abs(pImage->pixelHeight());
        }
        else
        {
            eFormat = imageFormat(strPath);
            if (!g_readHeaderSize(eFormat, strPath, &nWidth, &nHeight))
                return false;
        }
    }
    catch (const std::exception& e) // Exiv2::AnyError among them
    {
        ASSERT(false);
        LOG(1, "%s: %s", qPrintable(strPath), e.what());
        return false;
    }
    catch (...)
    {
        ASSERT(false);
        return false;
    }
    return g_isImageSizeSupported(nWidth, nHeight, eFormat);
}

bool COvideraDB::containsImages(const QString& strFolder, const std::atomic<bool>* pbStop)
{
    // A drive holds a few kinds of name many times over: the library's answer for each extension is
    // asked once, and only a file whose name passes costs a look at its content. Dot names are neither
    // listed nor entered; sockets, FIFOs and devices never reach the content test (reading a FIFO would
    // block).
    QHash<QByteArray, bool> hashKnownExtension;
    return platform::findFileInTree(
        strFolder,
        [&](QByteArrayView baName)
        {
            const qsizetype nDot = baName.lastIndexOf('.');
            if (nDot < 0)
                return false;
            const QByteArray baExtension = baName.sliced(nDot + 1).toByteArray().toLower();
            auto itKnown = hashKnownExtension.constFind(baExtension);
            if (itKnown == hashKnownExtension.cend())
                itKnown = hashKnownExtension.insert(baExtension, isImageName(QFile::decodeName(baName.toByteArray())));
            return itKnown.value();
        },
        [](const QString& strPath) { return isImageFile(strPath); }, pbStop);
}

FREE_IMAGE_FORMAT COvideraDB::imageFormat(const QString& strPath)
{
    if (strPath.isEmpty())
        return FIF_UNKNOWN;
    return FreeImage_GetFileType(QFile::encodeName(strPath).constData(), 0);
}

namespace
{
// FreeImage's own look-up copies and splits every plugin's extension list with strtok at each call: slow
// for a walk over thousands of files, and not safe on two threads at once. The same answers, from a table
// made once: the lower-case format names and extensions, each naming the first enabled format that has it.
// Sorted by extension: a walk asks this of every file, and a short sorted table answers faster than
// hashing each name's extension.
using TFormatTable = std::vector<std::pair<std::string, int>>;

const TFormatTable& formatsByExtension()
{
    static const TFormatTable s_table = []
    {
        std::map<std::string, int> map;
        const auto add = [&map](const QByteArray& baKey, int nFormat)
        {
            const QByteArray baLower = baKey.toLower();
            if (!baLower.isEmpty())
                map.emplace(baLower.toStdString(), nFormat);
        };
        for (int i = 0; i < FreeImage_GetFIFCount(); ++i)
        {
            const FREE_IMAGE_FORMAT eFormat = FREE_IMAGE_FORMAT(i);
            if (FreeImage_IsPluginEnabled(eFormat) != TRUE)
                continue;
            if (const char* szName = FreeImage_GetFormatFromFIF(eFormat))
                add(QByteArray(szName), i);
            if (const char* szList = FreeImage_GetFIFExtensionList(eFormat))
                for (const QByteArray& baExtension : QByteArray(szList).split(','))
                    add(baExtension, i);
        }
        return TFormatTable(map.begin(), map.end());
    }();
    return s_table;
}

FREE_IMAGE_FORMAT formatOfExtension(std::string_view lower)
{
    const TFormatTable& table = formatsByExtension();
    const auto it = std::lower_bound(table.begin(), table.end(), lower,
                                     [](const std::pair<std::string, int>& entry, std::string_view key)
                                     { return std::string_view(entry.first) < key; });
    return it != table.end() && it->first == lower ? FREE_IMAGE_FORMAT(it->second) : FIF_UNKNOWN;
}
} // namespace

FREE_IMAGE_FORMAT COvideraDB::formatOfName(const QString& strPath)
{
    // The text after the last dot; a name without a dot is its own extension, a path whose last dot lies in
    // a folder's name has none that any format has.
    const qsizetype nSlash = strPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype nDot = strPath.lastIndexOf(QLatin1Char('.'));
    if (nDot < 0 && nSlash >= 0)
        return FIF_UNKNOWN;
    if (nDot >= 0 && nDot < nSlash)
        return FIF_UNKNOWN;
    const QStringView extension = nDot >= 0 ? QStringView(strPath).sliced(nDot + 1) : QStringView(strPath);
    // A short ASCII extension is lowered in place, without allocating.
    char acLower[16];
    if (extension.size() <= qsizetype(sizeof acLower))
    {
        qsizetype n = 0;
        for (; n < extension.size() && extension[n].unicode() < 0x80; ++n)
        {
            const char c = char(extension[n].unicode());
            acLower[n] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        if (n == extension.size())
            return formatOfExtension(std::string_view(acLower, size_t(n)));
    }
    const QByteArray baLower = QFile::encodeName(extension.toString()).toLower();
    return formatOfExtension(std::string_view(baLower.constData(), size_t(baLower.size())));
}

bool COvideraDB::isImageName(const QString& strPath)
{
    // Only the file name: a dot in a folder name must not pass for an extension.
    const qsizetype nSlash = strPath.lastIndexOf(QLatin1Char('/'));
    if (strPath.indexOf(QLatin1Char('.'), nSlash + 1) < 0)
        return false;
    return formatOfName(strPath) != FIF_UNKNOWN;
}

bool COvideraDB::isImageFile(const QString& strPath)
{
    return imageFormat(strPath) != FIF_UNKNOWN;
}

namespace
{
// FreeImage's stream over an open file: the head is read at once (the formats' tests look at a few bytes
// from the start, some at the end), the rest where a test seeks to. A small head: a walk reads it from
// thousands of files, and what a test reads past it comes from the file as well.
struct SHeadStream
{
    const platform::CReadOnlyFile* pFile = nullptr;
    qint64 nSize = -1; // asked only when a test seeks from the end
    qint64 nPosition = 0;
    qint64 nHead = 0;
    char acHead[512];

    static unsigned read(void* pBuffer, unsigned nItemSize, unsigned nCount, fi_handle pHandle)
    {
        auto* p = static_cast<SHeadStream*>(pHandle);
        if (nItemSize == 0 || nCount == 0)
            return 0;
        const qint64 nWanted = qint64(nItemSize) * nCount;
        qint64 nRead = 0;
        if (p->nPosition + nWanted <= p->nHead)
        {
            std::memcpy(pBuffer, p->acHead + p->nPosition, size_t(nWanted));
            nRead = nWanted;
        }
        else
            nRead = std::max<qint64>(p->pFile->readAt(p->nPosition, pBuffer, nWanted), 0);
        p->nPosition += nRead;
        return unsigned(nRead / nItemSize);
    }
    static int seek(fi_handle pHandle, long nOffset, int nOrigin)
    {
        auto* p = static_cast<SHeadStream*>(pHandle);
        if (nOrigin == SEEK_END && p->nSize < 0)
        {
            platform::SUnixStamp modified;
            platform::SUnixStamp birth;
            bool bHasBirth = false;
            if (!p->pFile->stamps(modified, birth, bHasBirth, &p->nSize))
                return -1;
        }
        const qint64 nBase = nOrigin == SEEK_SET ? 0 : nOrigin == SEEK_CUR ? p->nPosition : p->nSize;
        if (nBase + nOffset < 0)
            return -1;
        p->nPosition = nBase + nOffset;
        return 0;
    }
    static long tell(fi_handle pHandle) { return long(static_cast<SHeadStream*>(pHandle)->nPosition); }
};
} // namespace

bool COvideraDB::isImageFile(const platform::CReadOnlyFile& file)
{
    if (!file.isOpen())
        return false;
    SHeadStream stream;
    stream.pFile = &file;
    stream.nHead = std::max<qint64>(file.readAt(0, stream.acHead, qint64(sizeof stream.acHead)), 0);
    FreeImageIO io{&SHeadStream::read, nullptr, &SHeadStream::seek, &SHeadStream::tell};
    return FreeImage_GetFileTypeFromHandle(&io, &stream, 0) != FIF_UNKNOWN;
}

QString COvideraDB::fileMD5(const QString& strPath)
{
    try
    {
        md5wrapper md5;
        return QString::fromStdString(md5.hashOfFile(QFile::encodeName(strPath).toStdString()));
    }
    catch (const hlException& e)
    {
        LOG(1, "%s: %s", qPrintable(strPath), e.error_message().c_str());
    }
    catch (const std::exception& e)
    {
        LOG(1, "%s: %s", qPrintable(strPath), e.what());
    }
    return QString();
}

int COvideraDB::origFormat(quint64 nId)
{
    int nFormat = -1;
    execW(DBC_MAIN, QStringLiteral("SELECT OrigFormat FROM Images WHERE ID=?1"), {nId}, DBREAD::value(nFormat));
    return nFormat;
}

qint64 COvideraDB::dateTaken(quint64 nId)
{
    QString strValue;
    execW(DBC_MAIN, QStringLiteral("SELECT SValue FROM Metadata WHERE IDItem=?1 AND IDMetaTag=?2"),
          {nId, int(QLM::MF_DATE_TAKEN)}, DBREAD::value(strValue));
    return strValue.toLongLong();
}

qint64 COvideraDB::sortingValue(quint64 nId, QLM::METADATA_FIELDS eField)
{
    qint64 nValue = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT SortingValue FROM Metadata WHERE IDItem=?1 AND IDMetaTag=?2"),
          {nId, int(eField)}, DBREAD::value(nValue));
    return nValue;
}

QString COvideraDB::metadataName(QLM::METADATA_FIELDS eField)
{
    QString strName;
    execW(DBC_MAIN, QStringLiteral("SELECT Name FROM MetadataNames WHERE IDMetaTag=?1"), {int(eField)},
          DBREAD::value(strName));
    return strName;
}

qint64 COvideraDB::lastUpdateTime()
{
    qint64 nTime = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT UpdateTime FROM LastUpdateTime"), {}, DBREAD::value(nTime));
    return nTime;
}

void COvideraDB::setLastUpdateTime(qint64 nTime)
{
    CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
    qint64 nRows = 0;
    execW(DBC_MAIN, QStringLiteral("SELECT count(*) FROM LastUpdateTime"), {}, DBREAD::value(nRows));
    if (nRows > 0)
        execW(DBC_MAIN, QStringLiteral("UPDATE LastUpdateTime SET UpdateTime=?1"), {nTime});
    else
        execW(DBC_MAIN, QStringLiteral("INSERT INTO LastUpdateTime (UpdateTime) VALUES (?1)"), {nTime});
}
