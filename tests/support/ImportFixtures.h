#pragma once

// Camera-like JPEG files for the import list and its benchmark: a picture with Exif date, model and
// orientation and an embedded thumbnail of four coloured quadrants, whose corners tell how it was turned.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace tz::test
{
// The thumbnail's quadrants as stored (not turned).
inline const QColor c_thumbTopLeft{220, 30, 30};
inline const QColor c_thumbTopRight{30, 200, 30};
inline const QColor c_thumbBottomLeft{30, 30, 220};
inline const QColor c_thumbBottomRight{230, 220, 30};

struct SCameraJpeg
{
    QSize size{400, 300};
    QByteArray baDateTaken; // "2009:05:12 14:03:59"; empty: none
    QByteArray baModel;     // empty: none
    int nOrientation = 0;   // 0: no tag
    QSize thumbSize{160, 120};
};

// Writes the picture with its metadata and thumbnail; true on success.
bool writeCameraJpeg(const QString& strPath, const SCameraJpeg& spec);
} // namespace tz::test
