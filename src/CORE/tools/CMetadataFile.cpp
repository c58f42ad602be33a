#include "tools/CMetadataFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <exiv2/error.hpp>
#include <exiv2/jpgimage.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <signal.h>

#include "platform/FileStat.h"
#include "platform/FileSync.h"
#include "tools/CLogger.h"

namespace
{
void exiv2LogHandler(int nLevel, const char* pszMessage)
{
    if (g_bLogging)
        qDebug().noquote() << "Exiv2" << nLevel << QString::fromUtf8(pszMessage).trimmed();
}

std::string encodedPath(const QString& strPath)
{
    return QFile::encodeName(strPath).toStdString();
}

void xmpLockFunction(void* pData, bool bLock)
{
    auto* pMutex = static_cast<std::recursive_mutex*>(pData);
    if (bLock)
        pMutex->lock();
    else
        pMutex->unlock();
}
} // namespace

std::recursive_mutex& g_xmpMutex()
{
    // Never destroyed: threads still reading at exit must not find it gone.
    static auto* s_pMutex = new std::recursive_mutex;
    return *s_pMutex;
}

void g_initMetadataLibrary()
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   []
                   {
                       CXmpLocker locker(g_xmpMutex());
                       Exiv2::XmpParser::initialize(xmpLockFunction, &g_xmpMutex());
                       Exiv2::LogMsg::setHandler(exiv2LogHandler);
                   });
}

void g_readMetadata(Exiv2::Image& image)
{
    g_initMetadataLibrary();
    CXmpLocker locker(g_xmpMutex());
    image.readMetadata();
}

void g_writeMetadata(Exiv2::Image& image)
{
    g_initMetadataLibrary();
    CXmpLocker locker(g_xmpMutex());
    image.writeMetadata();
}

namespace
{
const QLatin1String c_strScratchMark(".tarimzel-");
const QLatin1String c_strScratchEnd(".tmp");

// The picture's name within a scratch file's name, empty when it is none.
QString scratchTargetName(const QString& strFileName)
{
    return g_scratchOwner(strFileName) == 0 ? QString()
                                            : strFileName.mid(1, strFileName.lastIndexOf(c_strScratchMark) - 1);
}

// What stands for the picture's name in its scratch file's name: the name itself, or for a name so long
// that the scratch name would pass the file system's 255 bytes, its start and a digest of the whole.
QString scratchStem(const QString& strName)
{
    constexpr int nRoom = 255 - 1 - int(sizeof(".tarimzel-") - 1) - 10 - int(sizeof(".tmp") - 1);
    if (QFile::encodeName(strName).size() <= nRoom)
        return strName;
    const QString strDigest =
        QLatin1Char('~') +
        QString::fromLatin1(QCryptographicHash::hash(strName.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    QString strStart = strName;
    while (!strStart.isEmpty() && QFile::encodeName(strStart + strDigest).size() > nRoom)
        strStart.chop(strStart.size() >= 2 && strStart.at(strStart.size() - 1).isLowSurrogate() ? 2 : 1);
    return strStart + strDigest;
}

bool isProcessRunning(qint64 nPid)
{
    // A process of another user answers EPERM: it runs.
    return ::kill(pid_t(nPid), 0) == 0 || errno != ESRCH;
}
} // namespace

QString g_scratchPath(const QString& strPath)
{
    const QFileInfo info(strPath);
    return info.path() + QStringLiteral("/.") + scratchStem(info.fileName()) + c_strScratchMark +
           QString::number(QCoreApplication::applicationPid()) + c_strScratchEnd;
}

qint64 g_scratchOwner(const QString& strFileName)
{
    if (!strFileName.startsWith(QLatin1Char('.')) || !strFileName.endsWith(c_strScratchEnd))
        return 0;
    const int nMark = strFileName.lastIndexOf(c_strScratchMark);
    // A picture's name between the dot and the mark.
    if (nMark < 2)
        return 0;
    const int nDigits = int(strFileName.size()) - nMark - int(c_strScratchMark.size()) - int(c_strScratchEnd.size());
    if (nDigits < 1 || nDigits > 9)
        return 0;
    const QStringView digits = QStringView(strFileName).mid(nMark + c_strScratchMark.size(), nDigits);
    if (digits.front() == QLatin1Char('0'))
        return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return digits.toLongLong();
}

bool g_removeStaleScratch(const QString& strPath)
{
    const QFileInfo info(strPath);
    const qint64 nPid = g_scratchOwner(info.fileName());
    if (nPid == 0 || info.isSymLink() || !info.isFile() || isProcessRunning(nPid))
        return false;
    if (!QFile::remove(strPath))
        return false;
    LOG(2, "removed the scratch file %s left by process %lld", qUtf8Printable(strPath), nPid);
    return true;
}

namespace
{
void removeStaleScratchOfStem(const QString& strFolder, const QString& strStem)
{
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext())
    {
        const QString strPath = it.next();
        if (scratchTargetName(it.fileName()) == strStem)
            g_removeStaleScratch(strPath);
    }
}
} // namespace

void g_removeStaleScratchFiles(const QString& strTarget)
{
    const QFileInfo target(strTarget);
    removeStaleScratchOfStem(target.path(), scratchStem(target.fileName()));
}

bool g_createScratchFile(const QString& strScratch)
{
    // Scratch files that killed processes left for the same picture go with this save.
    const QFileInfo scratchInfo(strScratch);
    const QString strStem = scratchTargetName(scratchInfo.fileName());
    if (!strStem.isEmpty())
        removeStaleScratchOfStem(scratchInfo.path(), strStem);

    // A stale scratch file (or a link planted under its name) is removed, never written through.
    const QFileInfo info(strScratch);
    if (info.exists() || info.isSymLink())
    {
        if (info.isDir() && !info.isSymLink())
            return false;
        if (!QFile::remove(strScratch))
            return false;
    }
    QFile file(strScratch);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    return true;
}

bool g_replaceFile(const QString& strScratch, const QString& strTarget)
{
    if (!g_syncFileToDisk(strScratch))
        return false;
    const QFileInfo target(strTarget);
    // The file's own mode bits only: the "user" flags say what this process may do (root may write a
    // read-only file), and setting them would add the owner's write bit to a read-only picture.
    constexpr QFileDevice::Permissions c_access = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (target.exists() && !QFile::setPermissions(strScratch, QFile::permissions(strTarget) & ~c_access))
        return false;
    if (std::rename(QFile::encodeName(strScratch).constData(), QFile::encodeName(strTarget).constData()) != 0)
        return false;
    // The rename itself lives in the folder: without this a crash could bring back the old name's content.
    g_syncFileToDisk(target.absolutePath());
    return true;
}

QString g_writeTarget(const QString& strPath)
{
    const QFileInfo info(strPath);
    if (info.isSymLink())
    {
        const QString strResolved = info.canonicalFilePath();
        if (!strResolved.isEmpty())
            return strResolved;
    }
    return strPath;
}

namespace Exiv2
{
WFileIo::WFileIo(const QString& strPath) : FileIo(encodedPath(strPath)), m_strPath(strPath) {}

void WFileIo::transfer(BasicIo& src)
{
    if (&src == this)
        return;
    const bool bWasOpen = isopen();
    close();

    const QString strTarget = g_writeTarget(m_strPath);
    const QString strScratch = g_scratchPath(strTarget);
    if (!g_createScratchFile(strScratch))
        throw Error(kerFileOpenFailed, encodedPath(strScratch), "w+b", std::strerror(errno));
    QFile scratch(strScratch);
    bool bWritten = scratch.open(QIODevice::WriteOnly) && src.open() == 0;
    if (bWritten)
    {
        byte buffer[4096];
        long nRead = 0;
        while (bWritten && (nRead = src.read(buffer, sizeof(buffer))) > 0)
            bWritten = scratch.write(reinterpret_cast<const char*>(buffer), nRead) == nRead;
        bWritten = bWritten && !src.error();
        src.close();
    }
    scratch.close();
    if (!bWritten || scratch.error() != QFileDevice::NoError)
    {
        QFile::remove(strScratch);
        throw Error(kerTransferFailed, encodedPath(m_strPath), "write");
    }
    if (!g_replaceFile(strScratch, strTarget))
    {
        const std::string strReason = std::strerror(errno);
        QFile::remove(strScratch);
        throw Error(kerFileRenameFailed, encodedPath(strScratch), encodedPath(strTarget), strReason);
    }
    if (bWasOpen && open() != 0)
        throw Error(kerFileOpenFailed, encodedPath(m_strPath), "rb", std::strerror(errno));
}
} // namespace Exiv2

namespace
{
Exiv2::Image::AutoPtr openOver(Exiv2::BasicIo* pIo)
{
    g_initMetadataLibrary();
    Exiv2::BasicIo::AutoPtr io(pIo);
    try
    {
        return Exiv2::ImageFactory::open(std::move(io));
    }
    catch (const std::exception&) // Exiv2::AnyError among them: a file Exiv2 cannot open has no metadata
    {
    }
    return Exiv2::Image::AutoPtr();
}
} // namespace

Exiv2::Image::AutoPtr g_openMetadataFile(const QString& strPath)
{
    return openOver(new Exiv2::WFileIo(strPath));
}

namespace
{
constexpr size_t c_nFirstHeaderRead = 16 * 1024;
constexpr size_t c_nLongestHeader = 4 * 1024 * 1024;

quint16 bigEndian16(const unsigned char* p)
{
    return quint16((p[0] << 8) | p[1]);
}

quint16 tiff16(const unsigned char* p, bool bLittle)
{
    return bLittle ? quint16(p[0] | (p[1] << 8)) : bigEndian16(p);
}

quint32 tiff32(const unsigned char* p, bool bLittle)
{
    return bLittle ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24)
                   : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Whether the Exif block (after its "Exif\0\0") may make Exiv2 parse XMP: a packet in its first directory
// (tag 0x02bc), or a block too odd to tell.
bool exifMayHoldXmp(const unsigned char* pTiff, size_t nSize)
{
    if (nSize < 8)
        return true;
    const bool bLittle = pTiff[0] == 'I' && pTiff[1] == 'I';
    if (!bLittle && !(pTiff[0] == 'M' && pTiff[1] == 'M'))
        return true;
    const quint32 nDirectory = tiff32(pTiff + 4, bLittle);
    if (nDirectory > nSize - 2)
        return true;
    const quint32 nEntries = tiff16(pTiff + nDirectory, bLittle);
    if (nEntries * 12ull > nSize - 2 - nDirectory)
        return true;
    for (quint32 i = 0; i < nEntries; ++i)
        if (tiff16(pTiff + nDirectory + 2 + i * 12, bLittle) == 0x02bc)
            return true;
    return false;
}

// Reads into rBytes at least nEnd bytes of the file (a few more at once), false when the file is shorter.
bool readUpTo(const platform::CReadOnlyFile& file, std::vector<unsigned char>& rBytes, size_t nEnd)
{
    if (nEnd <= rBytes.size())
        return true;
    if (nEnd > c_nLongestHeader)
        return false;
    const size_t nHave = rBytes.size();
    const size_t nWant = std::max(nEnd, nHave + c_nFirstHeaderRead);
    rBytes.resize(nWant);
    const qint64 nRead = file.readAt(qint64(nHave), rBytes.data() + nHave, qint64(nWant - nHave));
    rBytes.resize(nHave + size_t(std::max<qint64>(nRead, 0)));
    return nEnd <= rBytes.size();
}
} // namespace

Exiv2::Image::AutoPtr g_openJpegHeaderWithoutXmp(const QString& strPath, std::vector<unsigned char>& rHeader)
{
    rHeader.clear();
    const platform::CReadOnlyFile file(strPath);
    if (!file.isOpen() || !readUpTo(file, rHeader, 2) || rHeader[0] != 0xff || rHeader[1] != 0xd8)
        return Exiv2::Image::AutoPtr();
    static const unsigned char c_abExif[] = {'E', 'x', 'i', 'f', 0, 0};
    // Segment after segment, each a marker and its length, up to the start of the scan. Fill bytes,
    // markers without a length, the end before a scan: all left to Exiv2's own reading.
    size_t nAt = 2;
    for (;;)
    {
        if (!readUpTo(file, rHeader, nAt + 4) || rHeader[nAt] != 0xff)
            return Exiv2::Image::AutoPtr();
        const unsigned char nMarker = rHeader[nAt + 1];
        if (nMarker < 0xc0 || nMarker == 0xff || (nMarker >= 0xd0 && nMarker <= 0xd9))
            return Exiv2::Image::AutoPtr();
        const size_t nLength = bigEndian16(rHeader.data() + nAt + 2);
        if (nLength < 2 || !readUpTo(file, rHeader, nAt + 2 + nLength))
            return Exiv2::Image::AutoPtr();
        const unsigned char* pData = rHeader.data() + nAt + 4;
        const size_t nData = nLength - 2;
        if (nMarker == 0xe1)
        {
            // An APP1 is Exif or something else (XMP among them): only plain Exif is read without the lock.
            if (nData < sizeof(c_abExif) || std::memcmp(pData, c_abExif, sizeof(c_abExif)) != 0 ||
                exifMayHoldXmp(pData + sizeof(c_abExif), nData - sizeof(c_abExif)))
                return Exiv2::Image::AutoPtr();
        }
        nAt += 2 + nLength;
        if (nMarker == 0xda)
            break;
    }
    rHeader.resize(nAt);
    g_initMetadataLibrary();
    try
    {
        return Exiv2::Image::AutoPtr(new Exiv2::JpegImage(
            Exiv2::BasicIo::AutoPtr(new Exiv2::MemIo(rHeader.data(), long(rHeader.size()))), false));
    }
    catch (const std::exception&) // Exiv2::AnyError among them
    {
    }
    return Exiv2::Image::AutoPtr();
}

int g_metadataFileType(const QString& strPath)
{
    g_initMetadataLibrary();
    try
    {
        Exiv2::WFileIo io(strPath);
        return Exiv2::ImageFactory::getType(io);
    }
    catch (const std::exception&) // Exiv2::AnyError among them
    {
    }
    return Exiv2::ImageType::none;
}

Exiv2::Image::AutoPtr g_openMetadataScratch(const QString& strPath)
{
    // Always a plain file: Exiv2 would fetch a name that looks like a URL over the network.
    return openOver(new Exiv2::FileIo(encodedPath(strPath)));
}
