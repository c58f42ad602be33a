#pragma once

// The picture a camera would have written, for the catalogue's readers: a 64 x 48 JPEG taken
// "2009:05:12 14:03:59", turned (orientation 6), with a 16 x 12 embedded thumbnail, a Windows-1251
// artist, a Unicode comment, IPTC keywords in Windows-1251 (two words, one of blanks, one of control
// characters) and the XP keywords "a;b; ;;".

#include <QString>

#include <gtest/gtest.h>

#include "support/MetadataFixtures.h"
#include "support/PictureFixtures.h"

namespace tz::test
{
constexpr qint64 c_nCameraDateTaken = 128866106390000000; // 2009-05-12 14:03:59
constexpr qint64 c_nCameraDate = 129068750450000000;      // 2010-01-02 03:04:05

inline bool writeCameraPicture(const QString& strPath)
{
    if (!writePicture(quadrantImage(QSize(64, 48), Qt::red, Qt::green, Qt::blue, Qt::white), strPath, FIF_JPEG, 90))
        return false;
    return setExifValues(strPath, {{"Exif.Photo.DateTimeOriginal", "2009:05:12 14:03:59"},
                                   {"Exif.Image.DateTime", "2010:01:02 03:04:05"},
                                   {"Exif.Image.Orientation", "6"},
                                   {"Exif.Image.Make", "Canon"},
                                   {"Exif.Photo.ExposureTime", "1/250"},
                                   {"Exif.Image.Artist", "\xc8\xe2\xe0\xed"}, // "Иван" in Windows-1251
                                   {"Exif.Photo.UserComment", QByteArray("charset=Unicode Привет")}}) &&
           setExifThumbnail(strPath, jpegBytes(16, 12)) && setXpKeywords(strPath, QStringLiteral("a;b; ;;")) &&
           setIptcKeywords(strPath, {"\xcc\xee\xf0\xe5", "  \t ", "\x01\x02\x1f", "\xeb\xe5\xf2\xee"});
}
} // namespace tz::test
