/*
 * Collects one picture's size, keywords, embedded thumbnail and wanted Exif values into an
 * SImageMetadata, and writes IPTC keywords back. g_readImageMetadata clears the result and stores
 * the raw pixel size before the Exif readers run, because readValues may swap the two sides. Text
 * is taken as UTF-8 or the ANSI code page, decided per value for Exif and once for the whole set
 * for IPTC. The only state kept between calls is a per-thread index from Exif keys to catalogue
 * fields.
 */
#include "DB/ImageMetadata.h"

#include <QStringDecoder>

#include <exiv2/jpgimage.hpp>
#include <exiv2/value.hpp>

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <cstdlib>
#include <vector>

#include "DB/ImageHeaders.h"
#include "Image/CFIBitmap.h"
#include "Image/ThumbnailMaker.h"
#include "tools/WinUtils.h"

namespace
{
const char* const c_szKeywordsKey = "Iptc.Application2.Keywords";
const char* const c_szCharacterSetKey = "Iptc.Envelope.CharacterSet";
// ISO 2022 escape for UTF-8, the value of the IPTC character set that says "UTF-8".
const char* const c_szUtf8Marker = "\033%G";

// The decoded text is thrown away; decoding is needed because the decoder raises its error flag
// only while it works. Plain ASCII passes too.
bool isValidUtf8(const QByteArray& baText)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString strIgnored = decoder(baText);
    Q_UNUSED(strIgnored);
    return !decoder.hasError();
}

// Exif ASCII texts are meant to be UTF-8 (or plain ASCII); cameras and old Windows tools wrote their own
// code page, read here as the ANSI one.
QByteArray exifTextAsUtf8(const std::string& strText)
{
    const QByteArray baText = QByteArray::fromStdString(strText);
    return isValidUtf8(baText) ? baText : g_ansiToWide(baText).toUtf8();
}

// At least one byte above 31 that is not a blank: keywords of blanks and control characters are noise.
bool hasVisibleByte(const std::string& strBytes)
{
    // Without the unsigned cast, bytes from 128 up would be negative where char is signed, and
    // keywords in Cyrillic letters would count as invisible.
    return std::any_of(strBytes.begin(), strBytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 31 && c != ' '; });
}

void readThumbnail(const Exiv2::ExifData& exif, SImageMetadata& out)
{
    Exiv2::ExifThumbC thumb(exif);
    // mimeType() returns a C string; the std::string makes this compare the text and not the
    // pointers.
    if (thumb.mimeType() != std::string("image/jpeg"))
        return;
    const Exiv2::DataBuf data = thumb.copy();
    if (data.size_ <= 0)
        return;
    int nWidth = 0;
    int nHeight = 0;
    if (!g_readJpegSize(data.pData_, static_cast<unsigned long>(data.size_), &nWidth, &nHeight))
        return;
    // Stays 0 when the picture has no orientation value, and that 0 is what g_embeddedThumbOption
    // then receives.
    int nOrientation = 0;
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it != exif.end() && it->count() > 0)
        nOrientation = int(it->toLong());
    // The fields are filled only after every check has passed, so an early return leaves the
    // thumbnail empty. QByteArray copies the bytes here, as the buffer of data is freed when the
    // function ends.
    out.baThumbnail = QByteArray(reinterpret_cast<const char*>(data.pData_), int(data.size_));
    out.nThumbWidth = nWidth;
    out.nThumbHeight = nHeight;
    out.nThumbOption = g_embeddedThumbOption(nOrientation);
}

void readXpKeywords(const Exiv2::ExifData& exif, SImageMetadata& out)
{
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.XPKeywords"));
    if (it == exif.end() || it->size() <= 0)
        return;
    // The raw bytes: toString() of this byte value would give the numbers of the bytes.
    std::vector<Exiv2::byte> bytes(size_t(it->size()));
    it->copy(bytes.data(), Exiv2::littleEndian);
    out.lstXpKeywords = g_splitXpKeywords(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
}

// The fields of the key map by the metadata library's own spelling of their keys, made once per thread
// for a given map (the catalogue's never changes).
const std::map<std::string, std::vector<int>>& fieldsByKey(const QMap<int, QByteArray>& keys)
{
    thread_local QMap<int, QByteArray> t_keys;
    thread_local std::map<std::string, std::vector<int>> t_fields;
    thread_local bool t_bMade = false;
    // The index is rebuilt only when a different key map comes in. The returned reference points
    // into this thread's storage, so a later call with another map changes what it shows.
    if (!t_bMade || t_keys != keys)
    {
        t_fields.clear();
        for (auto itKey = keys.cbegin(); itKey != keys.cend(); ++itKey)
        {
            // The size comes from the image itself, not from Exif texts.
            if (itKey.key() == QLM::MF_WIDTH || itKey.key() == QLM::MF_HEIGHT)
                continue;
            try
            {
                // Several fields may name the same Exif key, hence a list of fields for each key.
                // The key is passed through ExifKey so that its spelling matches what datum.key()
                // returns later.
                t_fields[Exiv2::ExifKey(itKey.value().toStdString()).key()].push_back(itKey.key());
            }
            catch (const std::exception&) // a key the library does not know matches no datum
            {
            }
        }
        t_keys = keys;
        t_bMade = true;
    }
    return t_fields;
}

void readValues(const Exiv2::ExifData& exif, const QMap<int, QByteArray>& keys, SImageMetadata& out)
{
    // One pass over the data: the first datum of each wanted key, as a look-up by key would find it.
    const std::map<std::string, std::vector<int>>& mapFields = fieldsByKey(keys);
    // Sorted by field number, which gives lstValues its ascending order. emplace ignores a field
    // already present, so the first datum wins over later duplicates. The pointers stay valid
    // because exif is not changed here.
    std::map<int, const Exiv2::Exifdatum*> mapFound;
    for (const Exiv2::Exifdatum& datum : exif)
    {
        const auto itFields = mapFields.find(datum.key());
        if (itFields != mapFields.end())
            for (const int nField : itFields->second)
                mapFound.emplace(nField, &datum);
    }
    for (const auto& [nField, pDatum] : mapFound)
    {
        const auto eField = static_cast<QLM::METADATA_FIELDS>(nField);
        const Exiv2::Exifdatum* const it = pDatum;
        QByteArray baValue;
        quint64 nSortingValue = 0;
        if (eField == QLM::MF_COMMENT)
        {
            // The comment without its character-set prefix, converted to UTF-8 by Exiv2.
            if (const auto* pComment = dynamic_cast<const Exiv2::CommentValue*>(&it->value()))
                baValue = exifTextAsUtf8(pComment->comment());
        }
        else
            baValue = exifTextAsUtf8(it->toString());

        // A date that parses is stored as its FILETIME number in decimal, with the same number for
        // sorting; one that does not keeps its text and sorts as 0. An orientation with a quarter
        // turn swaps the sides, so 4000 x 3000 with orientation 6 becomes 3000 x 4000. That
        // happens only if the key map contains the orientation field.
        if (eField == QLM::MF_DATE_TAKEN || eField == QLM::MF_DATE)
        {
            FILETIME time{0, 0};
            if (g_exifDateToFileTime(baValue.toStdString(), &time))
            {
                const qint64 nTime = g_fileTimeToInt64(&time);
                baValue = QByteArray::number(nTime);
                nSortingValue = quint64(nTime);
                (eField == QLM::MF_DATE_TAKEN ? out.bDateTakenParsed : out.bDateParsed) = true;
            }
        }
        else if (eField == QLM::MF_ORIENTATION && g_isQuarterTurnOrientation(baValue.toInt()))
            std::swap(out.nWidth, out.nHeight);

        // A comment that is not an Exiv2 CommentValue is still empty here and so is left out.
        if (!baValue.isEmpty())
            out.lstValues.append({eField, baValue, nSortingValue});
    }
}
} // namespace

void g_readImageMetadata(const Exiv2::Image& image, const QMap<int, QByteArray>& keys, SImageMetadata& out)
{
    // Drops what a reused object held from an earlier picture. If Exiv2 throws further down, out
    // stays partly filled.
    out = SImageMetadata();
    out.nWidth = std::abs(image.pixelWidth());
    out.nHeight = std::abs(image.pixelHeight());
    out.bJpeg = image.imageType() == Exiv2::ImageType::jpeg;

    const Exiv2::IptcData& iptc = image.iptcData();
    // Decided once, because the character set is judged over all the IPTC values together and not
    // keyword by keyword.
    const bool bUtf8 = g_isIptcUtf8(iptc);
    for (const Exiv2::Iptcdatum& datum : iptc)
    {
        if (datum.key() != c_szKeywordsKey)
            continue;
        const std::string strBytes = datum.toString();
        if (hasVisibleByte(strBytes))
            out.lstIptcKeywords << g_iptcKeywordText(strBytes, bUtf8);
    }

    const Exiv2::ExifData& exif = image.exifData();
    readThumbnail(exif, out);
    readXpKeywords(exif, out);
    readValues(exif, keys, out);
}

QString g_iptcKeywordText(const std::string& strBytes, bool bUtf8)
{
    const QByteArray baBytes = QByteArray::fromStdString(strBytes);
    return bUtf8 ? QString::fromUtf8(baBytes) : g_ansiToWide(baBytes);
}

bool g_isIptcUtf8(const Exiv2::IptcData& iptc)
{
    const char* szCharset = iptc.detectCharset();
    // detectCharset() gives null when it cannot tell, and a std::string must not be built from
    // that; null counts as not UTF-8.
    return szCharset && std::string(szCharset) == "UTF-8";
}

QStringList g_splitXpKeywords(const QByteArray& baUtf16Le)
{
    QString strText;
    // Takes whole pairs only, so an odd last byte is ignored. Bytes 61 00 3B 00 62 00 00 00 (hex)
    // give "a;b" and then the keywords "a" and "b".
    for (int i = 0; i + 1 < baUtf16Le.size(); i += 2)
    {
        const char16_t cUnit = char16_t(quint8(baUtf16Le[i]) | quint8(baUtf16Le[i + 1]) << 8);
        if (cUnit == 0)
            break;
        strText.append(QChar(cUnit));
    }
    QStringList lstKeywords;
    for (const QString& strPart : strText.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    {
        // A part of blanks only survives SkipEmptyParts and becomes empty here, hence the second
        // test: " red  car ; ;" yields just "red car". Duplicates are kept.
        const QString strKeyword = strPart.simplified();
        if (!strKeyword.isEmpty())
            lstKeywords << strKeyword;
    }
    return lstKeywords;
}

void g_replaceIptcKeywords(Exiv2::IptcData& iptc, const QStringList& lstNames)
{
    // erase returns the next element, so the iterator moves on only when nothing was removed. With
    // an empty lstNames this removal is the whole effect on the keywords.
    for (auto it = iptc.begin(); it != iptc.end();)
    {
        if (it->key() == c_szKeywordsKey)
            it = iptc.erase(it);
        else
            ++it;
    }
    // Looked up after the removals, since erasing invalidates iterators into the data.
    const auto itMarker = iptc.findKey(Exiv2::IptcKey(c_szCharacterSetKey));
    bool bUtf8 = itMarker != iptc.end() && itMarker->toString() == c_szUtf8Marker;
    // One name outside the ANSI code page moves all of them to UTF-8, because a single marker
    // speaks for the whole set.
    for (const QString& strName : lstNames)
        bUtf8 = bUtf8 || !g_fitsAnsi(strName);
    // Adding the marker may move the stored data, so itMarker must not be used after this.
    if (bUtf8 && itMarker == iptc.end())
        iptc[c_szCharacterSetKey] = std::string(c_szUtf8Marker);

    for (const QString& strName : lstNames)
    {
        const QByteArray baBytes = bUtf8 ? strName.toUtf8() : g_wideToAnsi(strName);
        Exiv2::StringValue value(baBytes.toStdString());
        // Keywords is a repeatable IPTC field, so each add appends another entry; add keeps its
        // own copy of the local value.
        iptc.add(Exiv2::IptcKey(c_szKeywordsKey), &value);
    }
}
