// A picture's tags copied into its JPEG file as IPTC keywords, so that other programs (and a catalogue
// rebuilt from the files) see them.

#include "DB/COvideraDB.h"

#include <QFileInfo>

#include <exiv2/exiv2.hpp>

#include <exception>
#include <stack>

#include "DB/ImageMetadata.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"

void COvideraDB::writeKeywords(quint64 nId)
{
    // The picture's own lock keeps loading, saving and undo of this file out while it is rewritten.
    CCriticalSectionLocker pictureLocker(imageLock(nId));
    std::stack<QString> stkNames;
    keywordNames(nId, stkNames);
    // Pushed in name order: popping gives the later name first, the order the keywords are written in.
    QStringList lstNames;
    for (; !stkNames.empty(); stkNames.pop())
        lstNames << stkNames.top();
    const QString strPath = fullPath(nId, DBI_IMAGE);
    // The mark comes first: the folder watcher takes the coming change of the file for the program's own.
    // Without it the file is not touched.
    if (!addRotateImage(nId))
    {
        LOG(1, "%s: no rewrite mark, the file keeps its keywords", qPrintable(strPath));
        return;
    }
    if (strPath.isEmpty() || g_metadataFileType(strPath) == Exiv2::ImageType::none)
        return;
    try
    {
        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
        if (!pImage.get())
            return;
        g_readMetadata(*pImage);
        if (pImage->mimeType() != "image/jpeg")
            return;
        Exiv2::IptcData iptc = pImage->iptcData();
        g_replaceIptcKeywords(iptc, lstNames);
        pImage->setIptcData(iptc);
        g_writeMetadata(*pImage);
        storeWrittenFileState(nId, strPath);
    }
    catch (const std::exception& e) // Exiv2::AnyError among them: the file stays as it was
    {
        LOG(2, "%s: %s", qPrintable(strPath), e.what());
    }
}

bool COvideraDB::fileKeywords(quint64 nId, QStringList& lstNames)
{
    CCriticalSectionLocker pictureLocker(imageLock(nId));
    const QString strPath = fullPath(nId, DBI_IMAGE);
    if (strPath.isEmpty() || g_metadataFileType(strPath) == Exiv2::ImageType::none)
        return false;
    try
    {
        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
        if (!pImage.get())
            return false;
        g_readMetadata(*pImage);
        if (pImage->mimeType() != "image/jpeg")
            return false;
        SImageMetadata metadata;
        g_readImageMetadata(*pImage, metadataKeys(), metadata);
        lstNames = metadata.lstIptcKeywords + metadata.lstXpKeywords;
        lstNames.removeDuplicates();
        return true;
    }
    catch (const std::exception& e) // Exiv2::AnyError among them
    {
        LOG(2, "%s: %s", qPrintable(strPath), e.what());
        return false;
    }
}

void COvideraDB::storeWrittenFileState(quint64 nId, const QString& strPath)
{
    qint64 nLastWrite = 0;
    const QFileInfo info(strPath);
    if (!info.exists() || !g_fileTimes(strPath, nullptr, &nLastWrite))
        return;
    const qint64 nSize = info.size();
    setMetadataW(nId, DBI_IMAGE, QLM::MF_MODIFIED, QString::number(nLastWrite), quint64(nLastWrite));
    setMetadataW(nId, DBI_IMAGE, QLM::MF_FILE_SIZE, QString::number(nSize), quint64(nSize));
    setImageHash(nId, QString(), nSize);
}
