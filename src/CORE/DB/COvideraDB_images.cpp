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
#include "DB/PictureFileReader.h"
#include "Image/PictureProblems.h"
#include "tools/CLogger.h"
#include "tools/CMetadataFile.h"
#include "tools/FileTime.h"
#include "tools/Utils.h"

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

SImageMetadata::SValue numberRow(QLM::METADATA_FIELDS eField, qint64 nValue)
{
    return {eField, QByteArray::number(nValue), quint64(nValue)};
}

const SImageMetadata::SValue* findRow(const QList<SImageMetadata::SValue>& lstRows, QLM::METADATA_FIELDS eField)
{
    for (const SImageMetadata::SValue& row : lstRows)
        if (row.eField == eField)
            return &row;
    return nullptr;
}
// The date taken as field 25 will hold it: the date taken, else the date (each only when it parsed), else
// the creation time.
qint64 dateTakenOf(const SImageMetadata& metadata, bool bHeader, qint64 nCreated)
{
    if (!bHeader)
    {
        for (const QLM::METADATA_FIELDS eField : {QLM::MF_DATE_TAKEN, QLM::MF_DATE})
            if (eField == QLM::MF_DATE_TAKEN ? metadata.bDateTakenParsed : metadata.bDateParsed)
                if (const SImageMetadata::SValue* pRow = findRow(metadata.lstValues, eField))
                    return qint64(pRow->nSortingValue);
    }
    return nCreated;
}
} // namespace

quint64 COvideraDB::addImage(bool* pbExisted, const QList<quint64>& lstFolders, const QString& strShortName,
                             const QString& strFullPath, bool bFillMetadata, bool bNoTagsAndCalendar,
                             _SImageCalendar* pCalendar, bool bMakeThumbnail)
{
    if (pbExisted)
        *pbExisted = false;
    SListedFile file;
    const QFileInfo info(strFullPath);
    if (strFullPath.isEmpty() || !info.isFile() || !g_fileTimes(strFullPath, &file.nCreated, &file.nModified))
        return 0;
    file.nSize = info.size();
    file.bModified = bFillMetadata;

    // A known path costs one look-up and no file read.
    if (const quint64 nKnown = imageID(strFullPath))
    {
        if (pbExisted)
            *pbExisted = true;
        return nKnown;
    }
    // The file is opened once for its type, its header and its metadata, all read without a lock and
    // before anything is written: a file that cannot be catalogued leaves no row behind.
    CPictureFileReader reader(strFullPath);
    const FREE_IMAGE_FORMAT eFormat = reader.freeImageFormat();
    if (eFormat == FIF_UNKNOWN)
    {
        g_logPictureProblem(strFullPath, picture_problem::notPicture());
        return 0;
    }
    SImageMetadata metadata;
    bool bHeader = false;
    QString strHash;
    if (bFillMetadata)
    {
        if (!readPictureMetadata(reader, strFullPath, eFormat, metadata, bHeader))
            return 0;
        strHash = imageHashText(strShortName, QString::number(file.nSize),
                                QString::number(dateTakenOf(metadata, bHeader, file.nCreated)));
    }

    quint64 nId = 0;
    {
        CCriticalSectionLocker locker(&m_aoLocks[DBC_MAIN]);
        nId = quint64(insertW(DBC_MAIN,
                              QStringLiteral("INSERT INTO Images (OrigFormat, Hash, ShortName, FullPath) "
                                             "VALUES(?1, ?2, ?3, ?4)"),
                              {int(eFormat), strHash, strShortName, strFullPath}));
        if (nId == 0)
        {
            // Another thread's or program's insert of the same path won; the unique index refused ours.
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
    bool bThumbnailStored = false;
    if (bFillMetadata)
        storePictureMetadata(nId, metadata, bHeader, bNoTagsAndCalendar, pCalendar, &bThumbnailStored, &file);
    else
        setMetadataRows(nId, {numberRow(QLM::MF_CREATED, file.nCreated), numberRow(QLM::MF_FILE_SIZE, file.nSize)});
    if (bMakeThumbnail && !bThumbnailStored)
        createThumbnail(nId, nullptr, nullptr, strFullPath);
    return nId;
}

bool COvideraDB::fillMetadata(quint64 nId, const QString& strPath, bool bNoTagsAndCalendar, _SImageCalendar* pCalendar,
                              bool* pbThumbnailStored)
{
    if (pbThumbnailStored)
        *pbThumbnailStored = false;
    CPictureFileReader reader(strPath);
    SImageMetadata metadata;
    bool bHeader = false;
    if (!readPictureMetadata(reader, strPath, reader.freeImageFormat(), metadata, bHeader))
        return false;
    storePictureMetadata(nId, metadata, bHeader, bNoTagsAndCalendar, pCalendar, pbThumbnailStored, nullptr);
    return true;
}

bool COvideraDB::readPictureMetadata(CPictureFileReader& reader, const QString& strPath, FREE_IMAGE_FORMAT eFormat,
                                     SImageMetadata& metadata, bool& bHeader)
{
    // A type Exiv2 does not know is the header branch, not an error.
    bHeader = reader.metadataType() == Exiv2::ImageType::none;
    if (bHeader)
    {
        if (!(eFormat == FIF_ICO || eFormat == FIF_PCX || eFormat == FIF_PNG || eFormat == FIF_TARGA))
        {
            g_logPictureProblem(strPath, picture_problem::notPicture());
            return false;
        }
        int nWidth = 0;
        int nHeight = 0;
        if (!g_readHeaderBytesSize(eFormat, reader.header(g_headerSizeBytes(eFormat)), &nWidth, &nHeight))
        {
            g_logPictureProblem(strPath, picture_problem::unreadable(QStringLiteral("damaged header")));
            return false;
        }
        if (!checkPictureSize(strPath, nWidth, nHeight, eFormat))
            return false;
        metadata = SImageMetadata();
        metadata.nWidth = nWidth;
        metadata.nHeight = nHeight;
        return true;
    }
    try
    {
        Exiv2::Image* pImage = reader.metadataImage();
        if (!pImage)
        {
            g_logPictureProblem(strPath, picture_problem::unreadable(QStringLiteral("cannot be opened")));
            return false;
        }
        g_readMetadata(*pImage);
        g_readImageMetadata(*pImage, metadataKeys(), metadata);
        return checkPictureSize(strPath, metadata.nWidth, metadata.nHeight, metadata.bJpeg ? FIF_JPEG : FIF_UNKNOWN);
    }
    catch (const std::exception& e) // Exiv2::AnyError among them
    {
        g_logPictureProblem(strPath, picture_problem::unreadable(QString::fromUtf8(e.what())));
    }
    return false;
}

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
    storePictureMetadata(nId, metadata, false, bNoTagsAndCalendar, pCalendar, pbThumbnailStored, nullptr);
    return true;
}

void COvideraDB::storePictureMetadata(quint64 nId, const SImageMetadata& metadata, bool bHeader,
                                      bool bNoTagsAndCalendar, _SImageCalendar* pCalendar, bool* pbThumbnailStored,
                                      const SListedFile* pFile)
{
    if (pbThumbnailStored)
        *pbThumbnailStored = false;
    if (!bHeader)
    {
        // The file's keywords become the picture's tags here, in the catalogue only: cataloguing never
        // writes a picture file. Windows keeps its own tags in the XP keywords; they count even where the
        // file's IPTC tags are not wanted.
        QStringList lstTags = metadata.lstXpKeywords;
        if (!bNoTagsAndCalendar)
            lstTags = metadata.lstIptcKeywords + lstTags;
        linkKeywords(nId, lstTags);

        if (!metadata.baThumbnail.isEmpty() &&
            writeThumb(nId, metadata.nThumbWidth, metadata.nThumbHeight,
                       reinterpret_cast<const BYTE*>(metadata.baThumbnail.constData()),
                       int(metadata.baThumbnail.size()), metadata.nThumbOption) &&
            pbThumbnailStored)
            *pbThumbnailStored = true;
    }

    // Every value in one statement: the file's attributes, the Exif texts, the date taken (or what stands
    // for it), width and height.
    QList<SImageMetadata::SValue> lstRows;
    if (pFile)
    {
        lstRows << numberRow(QLM::MF_CREATED, pFile->nCreated) << numberRow(QLM::MF_FILE_SIZE, pFile->nSize);
        if (pFile->bModified)
            lstRows << numberRow(QLM::MF_MODIFIED, pFile->nModified);
    }
    // Field 25 without a date taken that parsed: field 2's row when that one parsed, else the creation time.
    const bool bDateTakenParsed = !bHeader && metadata.bDateTakenParsed;
    const SImageMetadata::SValue* pDate =
        !bHeader && metadata.bDateParsed ? findRow(metadata.lstValues, QLM::MF_DATE) : nullptr;
    std::optional<SImageMetadata::SValue> dateTakenRow;
    bool bCopyCreated = false;
    if (!bDateTakenParsed)
    {
        if (pDate)
            dateTakenRow = SImageMetadata::SValue{QLM::MF_DATE_TAKEN, pDate->baValue, pDate->nSortingValue};
        else if (pFile)
            dateTakenRow = numberRow(QLM::MF_DATE_TAKEN, pFile->nCreated);
        else
            bCopyCreated = true; // a refill: the creation time is the one stored when the picture was added
    }
    if (!bHeader)
        for (const SImageMetadata::SValue& row : metadata.lstValues)
            if (!(row.eField == QLM::MF_DATE_TAKEN && dateTakenRow))
                lstRows << row;
    if (dateTakenRow)
        lstRows << *dateTakenRow;
    lstRows << numberRow(QLM::MF_WIDTH, metadata.nWidth) << numberRow(QLM::MF_HEIGHT, metadata.nHeight);
    setMetadataRows(nId, lstRows);
    if (bCopyCreated)
        copyMetadataRow(nId, QLM::MF_CREATED, QLM::MF_DATE_TAKEN);

    if (bNoTagsAndCalendar)
        return;
    const SImageMetadata::SValue* pDateTaken =
        bDateTakenParsed ? findRow(metadata.lstValues, QLM::MF_DATE_TAKEN) : (dateTakenRow ? &*dateTakenRow : nullptr);
    if (pDateTaken)
        fileIntoCalendar(nId, pCalendar, qint64(pDateTaken->nSortingValue));
    else
        makeCalendarEntry(nId, pCalendar);
}

bool COvideraDB::setMetadataRows(quint64 nId, const QList<SImageMetadataValue>& lstRows)
{
    if (lstRows.isEmpty())
        return true;
    QString strSql =
        QStringLiteral("INSERT OR REPLACE INTO Metadata (IDItem, IDMetaTag, SortingValue, SValue) VALUES ");
    SQL_VALUES values{nId};
    values.reserve(1 + 3 * lstRows.size());
    for (const SImageMetadata::SValue& row : lstRows)
    {
        // A zero size means the reader failed somewhere upstream; it is kept so that the picture still shows.
        ASSERT(!((row.eField == QLM::MF_WIDTH || row.eField == QLM::MF_HEIGHT) && row.baValue == "0"));
        const int nFirst = int(values.size()) + 1;
        if (nFirst > 2)
            strSql += QLatin1Char(',');
        strSql += QStringLiteral("(?1, ?%1, ?%2, ?%3)").arg(nFirst).arg(nFirst + 1).arg(nFirst + 2);
        values << int(row.eField) << row.nSortingValue << CSqlValue::utf8(row.baValue);
    }
    return execW(DBC_MAIN, strSql, values) == SQLITE_OK;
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
