#pragma once

// What the catalogue takes from a picture's Exif and IPTC data, read in one pass without any catalogue
// lock: the pixel size, the Exif texts of the metadata-key map, the IPTC and Windows XP keywords and the
// embedded JPEG thumbnail. COvideraDB::fillMetadataFromImage stores the result. Also the one place that
// decides how IPTC keyword bytes map to text, for reading and for COvideraDB::writeKeywords.
// Any thread; the Exiv2 calls throw Exiv2::AnyError, which the caller catches.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exiv2/exif.hpp>
#include <exiv2/image.hpp>
#include <exiv2/iptc.hpp>

#include "QLM.h"

// One value of a picture's Metadata row.
struct SImageMetadataValue
{
    QLM::METADATA_FIELDS eField;
    QByteArray baValue; // UTF-8
    quint64 nSortingValue;
};

struct SImageMetadata
{
    using SValue = SImageMetadataValue;

    // Absolute values as Exiv2 reports them, swapped for orientations 5 to 8 (the picture as shown).
    int nWidth = 0;
    int nHeight = 0;
    bool bJpeg = false;
    // The fields of the key map in ascending order, without 22 and 23, only those with a text.
    QList<SValue> lstValues;
    bool bDateTakenParsed = false;
    bool bDateParsed = false;
    // The texts of every IPTC keyword with at least one visible byte, in file order.
    QStringList lstIptcKeywords;
    // The parts of "Exif.Image.XPKeywords" with their white space reduced, empty parts dropped.
    QStringList lstXpKeywords;
    // The embedded JPEG thumbnail as it is stored, with its size and the thumbnail store's option
    // (g_embeddedThumbOption of the picture's orientation); empty when there is none or its size cannot
    // be read.
    QByteArray baThumbnail;
    int nThumbWidth = 0;
    int nThumbHeight = 0;
    int nThumbOption = 0;
};

// Reads everything above from an opened image whose metadata have been read. keys is the catalogue's
// metadata-key map (field -> Exif key).
void g_readImageMetadata(const Exiv2::Image& image, const QMap<int, QByteArray>& keys, SImageMetadata& out);

// The text of one IPTC keyword: UTF-8 when the data say so (the envelope's ESC % G marker, or every value
// valid UTF-8), else the ANSI code page (Windows-1251), as earlier versions wrote them.
QString g_iptcKeywordText(const std::string& strBytes, bool bUtf8);
// Whether the IPTC data are UTF-8 by Exiv2's reading of the marker and the values.
bool g_isIptcUtf8(const Exiv2::IptcData& iptc);

// The XP keyword text of the raw UTF-16LE bytes, up to the first zero unit, split at ";" and reduced.
QStringList g_splitXpKeywords(const QByteArray& baUtf16Le);

// Replaces every "Iptc.Application2.Keywords" of iptc by the names, in the order given. The names go in
// the ANSI code page when all of them fit it and the data carry no UTF-8 marker yet; otherwise in UTF-8,
// with the envelope's character set set to UTF-8 so that readers (ours included) decode them right.
void g_replaceIptcKeywords(Exiv2::IptcData& iptc, const QStringList& lstNames);
