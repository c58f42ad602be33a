/*
 * Builds a camera-like JPEG in stages on disk: the plain picture is saved first, then the Exif
 * values and the thumbnail are written into that same file. Each stage needs the one before it,
 * and the first failure ends the work with false.
 */
#include "support/ImportFixtures.h"

#include <QFile>
#include <QList>
#include <QPair>

#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"

namespace tz::test
{
bool writeCameraJpeg(const QString& strPath, const SCameraJpeg& spec)
{
    const QImage picture = quadrantImage(spec.size, Qt::gray, Qt::white, Qt::black, Qt::darkGray);
    if (!writePicture(picture, strPath, FIF_JPEG, 90))
        return false;
    QList<QPair<QByteArray, QByteArray>> lstValues;
    if (!spec.baDateTaken.isEmpty())
        lstValues << qMakePair(QByteArray("Exif.Photo.DateTimeOriginal"), spec.baDateTaken);
    if (!spec.baModel.isEmpty())
        lstValues << qMakePair(QByteArray("Exif.Image.Model"), spec.baModel);
    if (spec.nOrientation != 0)
        lstValues << qMakePair(QByteArray("Exif.Image.Orientation"), QByteArray::number(spec.nOrientation));
    // With no values asked for, the file is not reopened and rewritten.
    if (!lstValues.isEmpty() && !setExifValues(strPath, lstValues))
        return false;
    if (spec.thumbSize.isEmpty())
        return true;
    const QString strThumb = strPath + QStringLiteral(".thumb.jpg");
    const QImage thumb =
        quadrantImage(spec.thumbSize, c_thumbTopLeft, c_thumbTopRight, c_thumbBottomLeft, c_thumbBottomRight);
    if (!writePicture(thumb, strThumb, FIF_JPEG, 95))
        return false;
    // The bytes are taken before the temporary file goes; an empty read counts as failure.
    const QByteArray baThumb = fileBytes(strThumb);
    QFile::remove(strThumb);
    return !baThumb.isEmpty() && setExifThumbnail(strPath, baThumb);
}
} // namespace tz::test
