// How a picture file enters the catalogue: its Images row, folder links, file attributes, what its Exif,
// IPTC and XP keyword data say, its tags, calendar entry, embedded thumbnail and duplicate key. Also the
// header branch for files the metadata library does not know, and the metadata refill of a refresh.

#include "DB/COvideraDB.h"

#include <QFileInfo>

#include <exiv2/exiv2.hpp>

#include <exception>

#include "DB/ICatalogNotifier.h"
#include "DB/ImageHeaders.h"
#include "DB/ImageMetadata.h"
#include "Image/PictureProblems.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

quint64 COvideraDB::addImage(bool* pbExisted, const QList<quint64>& lstFolders, const QString& strShortName,
                             const QString& strFullPath, bool bFillMetadata, bool bNoTagsAndCalendar,
                             _SImageCalendar* pCalendar, bool bMakeThumbnail)
{
    if (pbExisted)
        *pbExisted = false;
    qint64 nCreated = 0;
    qint64 nModified = 0;
    const QFileInfo info(strFullPath);
    if (strFullPath.isEmpty() || !info.isFile() || !g_fileTimes(strFullPath, &nCreated, &nModified))
        return 0;
    const qint64 nSize = info.size();

    // A known path costs one look-up and no file read.
    if (const quint64 nKnown = imageID(strFullPath))
    {
        if (pbExisted)
            *pbExisted = true;
        return nKnown;
    }
    // Type detection reads the file, so it runs outside the lock; the path is looked up again under it.
    const FREE_IMAGE_FORMAT eFormat = imageFormat(strFullPath);
    quint64 nId = 0;
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        if (const quint64 nKnown = imageID(strFullPath))
        {
            if (pbExisted)
                *pbExisted = true;
            return nKnown;
        }
        if (eFormat == FIF_UNKNOWN)
        {
            g_logPictureProblem(strFullPath, picture_problem::notPicture());
            return 0;
        }
        nId = quint64(insertW(DBC_MAIN,
                              QStringLiteral("INSERT INTO Images (OrigFormat, Hash, ShortName, FullPath) "
                                             "VALUES(?1, '', ?2, ?3)"),
                              {int(eFormat), strShortName, strFullPath}));
        if (nId == 0)
        {
            // Another program's insert of the same path won; the unique index refused ours.
            if (const quint64 nKnown = imageID(strFullPath))
            {
                if (pbExisted)
                    *pbExisted = true;
                return nKnown;
            }
            return 0;
        }
    }

    for (const quint64 nFolder : lstFolders)
        addToFolder(nFolder, nId, 1);
    setMetadataW(nId, DBI_IMAGE, QLM::MF_CREATED, QString::number(nCreated), quint64(nCreated));
    setMetadataW(nId, DBI_IMAGE, QLM::MF_FILE_SIZE, QString::number(nSize), quint64(nSize));

    bool bThumbnailStored = false;
    if (bFillMetadata)
    {
        setMetadataW(nId, DBI_IMAGE, QLM::MF_MODIFIED, QString::number(nModified), quint64(nModified));
        if (!fillMetadata(nId, strFullPath, bNoTagsAndCalendar, pCalendar, &bThumbnailStored))
        {
            // A file the program cannot show never stays in the catalogue.
            removeImage(nId);
            return 0;
        }
        setImageHash(nId, strShortName, nSize);
    }
    if (bMakeThumbnail && !bThumbnailStored)
        createThumbnail(nId, nullptr, nullptr, strFullPath);
    return nId;
}

bool COvideraDB::fillMetadata(quint64 nId, const QString& strPath, bool bNoTagsAndCalendar, _SImageCalendar* pCalendar,
                              bool* pbThumbnailStored)
{
    if (pbThumbnailStored)
        *pbThumbnailStored = false;
    // ImageFactory::open throws for a type it does not know: that case is the header branch, not an error.
    if (g_metadataFileType(strPath) == Exiv2::ImageType::none)
        return fillHeaderMetadata(imageFormat(strPath), nId, strPath, bNoTagsAndCalendar, pCalendar);
    try
    {
        Exiv2::Image::AutoPtr pImage = g_openMetadataFile(strPath);
        if (!pImage.get())
        {
            g_logPictureProblem(strPath, picture_problem::unreadable(QStringLiteral("cannot be opened")));
            return false;
        }
        g_readMetadata(*pImage);
        return fillMetadataFromImage(nId, *pImage, bNoTagsAndCalendar, pCalendar, pbThumbnailStored, strPath);
    }
    catch (const std::exception& e) // Exiv2::AnyError among them
    {
        g_logPictureProblem(strPath, picture_problem::unreadable(QString::fromUtf8(e.what())));
    }
    return false;
}

namespace
{
// Logs why a picture of that size is not taken; true when it is.
bool checkPictureSize(const QString& strPath, int nWidth, int nHeight, FREE_IMAGE_FORMAT eFormat)
{
    if (g_isImageSizeSupported(nWidth, nHeight, eFormat))
        return true;
    if (nWidth <= 0 || nHeight <= 0)
        g_logPictureProblem(strPath, picture_problem::unreadable(QStringLiteral("no pixel size")));
    else
        g_logPictureProblem(strPath, picture_problem::tooLarge(QSize(nWidth, nHeight)));
    return false;
}
} // namespace

bool COvideraDB::fillMetadataFromImage(quint64 nId, const Exiv2::Image& image, bool bNoTagsAndCalendar,
                                       _SImageCalendar* pCalendar, bool* pbThumbnailStored, const QString& strPath)
{
    if (pbThumbnailStored)
        *pbThumbnailStored = false;
    // Everything is read before anything is written: a reading error leaves no half-filled picture.
    SImageMetadata metadata;
    g_readImageMetadata(image, metadataKeys(), metadata);
    if (!checkPictureSize(strPath.isEmpty() ? QString::fromStdString(image.io().path()) : strPath, metadata.nWidth,
                          metadata.nHeight, metadata.bJpeg ? FIF_JPEG : FIF_UNKNOWN))
        return false;

    // The file's keywords become the picture's tags here, in the catalogue only: cataloguing never writes
    // a picture file. Windows keeps its own tags in the XP keywords; they count even where the file's IPTC
    // tags are not wanted.
    QStringList lstTags = metadata.lstXpKeywords;
    if (!bNoTagsAndCalendar)
        lstTags = metadata.lstIptcKeywords + lstTags;
    linkKeywords(nId, lstTags);

    if (!metadata.baThumbnail.isEmpty() &&
        writeThumb(nId, metadata.nThumbWidth, metadata.nThumbHeight,
                   reinterpret_cast<const BYTE*>(metadata.baThumbnail.constData()), int(metadata.baThumbnail.size()),
                   metadata.nThumbOption) &&
        pbThumbnailStored)
        *pbThumbnailStored = true;

    for (const SImageMetadata::SValue& value : metadata.lstValues)
        setMetadata(nId, DBI_IMAGE, value.eField, value.baValue, value.nSortingValue);
    if (!metadata.bDateTakenParsed)
        copyMetadataRow(nId, metadata.bDateParsed ? QLM::MF_DATE : QLM::MF_CREATED, QLM::MF_DATE_TAKEN);
    setMetadataW(nId, DBI_IMAGE, QLM::MF_WIDTH, QString::number(metadata.nWidth), quint64(metadata.nWidth));
    setMetadataW(nId, DBI_IMAGE, QLM::MF_HEIGHT, QString::number(metadata.nHeight), quint64(metadata.nHeight));

    if (!bNoTagsAndCalendar)
        makeCalendarEntry(nId, pCalendar);
    return true;
}

bool COvideraDB::fillHeaderMetadata(FREE_IMAGE_FORMAT eFormat, quint64 nId, const QString& strPath, bool bNoCalendar,
                                    _SImageCalendar* pCalendar)
{
    if (!(eFormat == FIF_ICO || eFormat == FIF_PCX || eFormat == FIF_PNG || eFormat == FIF_TARGA))
    {
        g_logPictureProblem(strPath, picture_problem::notPicture());
        return false;
    }
    copyMetadataRow(nId, QLM::MF_CREATED, QLM::MF_DATE_TAKEN);
    int nWidth = 0;
    int nHeight = 0;
    if (!g_readHeaderSize(eFormat, strPath, &nWidth, &nHeight))
    {
        g_logPictureProblem(strPath, picture_problem::unreadable(QStringLiteral("damaged header")));
        return false;
    }
    if (!checkPictureSize(strPath, nWidth, nHeight, eFormat))
        return false;
    setMetadataW(nId, DBI_IMAGE, QLM::MF_WIDTH, QString::number(nWidth), quint64(nWidth));
    setMetadataW(nId, DBI_IMAGE, QLM::MF_HEIGHT, QString::number(nHeight), quint64(nHeight));
    if (!bNoCalendar)
        makeCalendarEntry(nId, pCalendar);
    return true;
}

void COvideraDB::linkKeywords(quint64 nId, const QStringList& lstNames)
{
    bool bLinked = false;
    for (const QString& strTag : lstNames)
    {
        const quint64 nTag = keywordID(strTag, true);
        if (nTag == 0)
            continue;
        addToKeyword(nTag, nId);
        if (ICatalogNotifier* pNotifier = notifier())
            pNotifier->resetFolder(nTag);
        bLinked = true;
    }
    if (bLinked)
        tellFolder(FT_KEYWORDS);
}

void COvideraDB::copyMetadataRow(quint64 nId, QLM::METADATA_FIELDS eFrom, QLM::METADATA_FIELDS eTo)
{
    execW(DBC_MAIN,
          QStringLiteral("INSERT OR REPLACE INTO Metadata (IDItem, IDMetaTag, SortingValue, SValue) "
                         "SELECT IDItem, ?1, SortingValue, SValue FROM Metadata WHERE IDItem=?2 AND IDMetaTag=?3"),
          {int(eTo), nId, int(eFrom)});
}

bool COvideraDB::refillImageMetadata(quint64 nId, const QString& strPath, bool bNoTagsAndCalendar)
{
    if (!fillMetadata(nId, strPath, bNoTagsAndCalendar, nullptr, nullptr))
        return false;
    // The new size is stored by now; name and date taken come from the catalogue too.
    setImageHash(nId);
    return true;
}
