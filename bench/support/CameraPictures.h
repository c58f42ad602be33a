#pragma once

// Pictures as a camera writes them, for the benchmarks: a scene of smooth light, objects with hard edges,
// fine texture and sensor noise, so that the encoder keeps a realistic amount of detail (a 12 MP picture
// is some 4 to 6 MB); 4:2:0 chroma as cameras store it; Exif with maker, model, dates, exposure and
// orientation; and, for half of a folder, an embedded 160 px thumbnail of the picture, as most cameras write.
//
// A flat or tiny picture decodes several times faster than a photograph and holds no Exif worth reading,
// so a benchmark that uses one says why.

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tz::bench
{
struct SCameraPicture
{
    QSize size{4000, 3000};
    // Scenes with another seed differ in every pixel.
    quint32 nSeed = 1;
    int nQuality = 92;
    bool bEmbeddedThumbnail = true;
    int nOrientation = 1;
    QDateTime taken = QDateTime(QDate(2019, 7, 14), QTime(10, 21, 7));
    QString strMake = QStringLiteral("Canon");
    QString strModel = QStringLiteral("Canon EOS 80D");
};

// The scene's pixels, ARGB32 (opaque).
QImage cameraScene(const QSize& size, quint32 nSeed);

// The JPEG file of one picture; true on success.
bool writeCameraPicture(const QString& strPath, const SCameraPicture& picture);

// nCount pictures "IMG_0000.JPG" ... in strFolder (made when missing), nDistinct scenes among them; every
// second one carries an embedded thumbnail, every eighth is turned (orientations 6 and 8 by turns), the
// dates step by a minute from the first. The paths in order; empty when a file could not be written.
QStringList writeCameraFolder(const QString& strFolder, int nCount, const QSize& size, int nDistinct = 8);

// The same Exif as writeCameraPicture, set on an existing JPEG (its pixels stay); true on success.
bool setCameraExif(const QString& strPath, const SCameraPicture& picture);
} // namespace tz::bench
