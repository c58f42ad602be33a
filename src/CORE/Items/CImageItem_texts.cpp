// The display texts of a picture's metadata (the EXIF view and the properties frame) and the sorting of
// picture lists. The catalogue keeps the raw texts: Exif rationals as "numerator/denominator", integers
// and FILETIME numbers. Numbers are written with '.' whatever the locale.

#include "Items/CImageItem.h"

#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Provider/CContentProvider.h"
#include "tools/Utils.h"

namespace
{
// The unit carries its own leading space, so callers append it straight to the number.
const QString g_strMillimetres = QStringLiteral(" мм");
const QString g_strSeconds = QStringLiteral(" сек");

qint64 toInteger(const QString& strText)
{
    // Text that is not a whole number becomes 0: an empty text, but also "1.5". The conversions
    // below rely on this instead of reporting an error.
    return strText.trimmed().toLongLong();
}

// "n/d" as n / d (both integers, 0 for a zero denominator); one part as a floating-point number.
double rationalValue(const QString& strText)
{
    // A text without a slash gives one part, so an empty text ends up as 0 too. "28/10" gives 2.8,
    // and a plain "2.8" gives the same.
    const QStringList lstParts = strText.split(QLatin1Char('/'));
    if (lstParts.size() == 1)
        return lstParts.first().trimmed().toDouble();
    if (lstParts.size() == 2)
    {
        const qint64 nDenominator = toInteger(lstParts.at(1));
        return nDenominator == 0 ? 0.0 : double(toInteger(lstParts.at(0))) / double(nDenominator);
    }
    return 0.0;
}

// The same in integers: "n/d" as n / d rounded towards zero.
qint64 integerRationalValue(const QString& strText)
{
    const QStringList lstParts = strText.split(QLatin1Char('/'));
    if (lstParts.size() == 1)
        return toInteger(lstParts.first());
    if (lstParts.size() == 2)
    {
        const qint64 nDenominator = toInteger(lstParts.at(1));
        // Integer division drops the fraction: "35/2" gives 17, where rationalValue() gives 17.5.
        return nDenominator == 0 ? 0 : toInteger(lstParts.at(0)) / nDenominator;
    }
    return 0;
}

// A sensor side in millimetres from the stored resolution: pixels per inch in the denominator.
double sensorDimension(const QString& strText)
{
    if (strText.isEmpty())
        return 0.0;
    const QStringList lstParts = strText.split(QLatin1Char('/'));
    // Only the denominator counts: with 914 the side is 914 * 25.4 / 1000 = 23.2156 mm. Any text
    // without exactly one slash gives 0, which metadataText() takes as an unknown side.
    if (lstParts.size() == 2)
        return double(toInteger(lstParts.at(1))) * 25.4 / 1000.0;
    return 0.0;
}

QString meteringName(qint64 nMode)
{
    switch (nMode)
    {
    // Also reached by a field that is not stored, since its empty text converts to 0.
    case 0:
        return QStringLiteral("Не определено");
    case 1:
        return QStringLiteral("Усредненный");
    case 2:
        return QStringLiteral("Центрально-взвешенный");
    case 3:
        return QStringLiteral("Точечный");
    case 4:
        return QStringLiteral("Мультиточечный");
    case 5:
        return QStringLiteral("Мультисегментный");
    case 6:
        return QStringLiteral("Частичный");
    default:
        return QStringLiteral("Неизвестен");
    }
}

QString orientationName(qint64 nOrientation)
{
    switch (nOrientation)
    {
    case 3:
        return QStringLiteral("повернуто на 180 градусов");
    case 6:
        return QStringLiteral("повернуто на 270 градусов");
    case 8:
        return QStringLiteral("повернуто на 90 градусов");
    // Every value other than 3, 6 and 8 lands here, including the 0 that an empty text converts
    // to.
    default:
        return QStringLiteral("нормальный");
    }
}

// Sorts by one key read once per picture, so that the order stays consistent while items change.
template <class TKey, class FKey> void sortByKey(QList<ImageItemContainer>& lstImages, bool bAscending, FKey fnKey)
{
    std::vector<std::pair<TKey, ImageItemContainer>> vecKeyed;
    vecKeyed.reserve(size_t(lstImages.size()));
    for (const ImageItemContainer& item : lstImages)
        vecKeyed.emplace_back(fnKey(item), item);
    // Descending order swaps the operands instead of negating the result: equal keys must compare
    // false both ways, or the sort has no valid ordering. Being stable, it leaves pictures with
    // equal keys in their previous order in both directions.
    std::stable_sort(vecKeyed.begin(), vecKeyed.end(),
                     [bAscending](const auto& left, const auto& right)
                     { return bAscending ? left.first < right.first : right.first < left.first; });
    lstImages.clear();
    for (auto& keyed : vecKeyed)
        lstImages.append(std::move(keyed.second));
}
} // namespace

QString CImageItem::metadataText(int nKey)
{
    // The raw text is only read, never replaced. Code that calculates or sorts must use
    // metadata(), because the result here carries units and rounding.
    const QString strText = metadata(nKey);
    switch (nKey)
    {
    case QLM::MF_DATE:
    case QLM::MF_DATE_TAKEN:
    case QLM::MF_CREATED:
    case QLM::MF_MODIFIED:
        return fileTimeToDateTime(toInteger(strText)).toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
    case QLM::MF_XRESOLUTION:
    case QLM::MF_YRESOLUTION:
        return QString::number(integerRationalValue(strText)) + QStringLiteral(" dpi");
    case QLM::MF_FLASH:
        return strText == QStringLiteral("0") ? QStringLiteral("без вспышки") : QStringLiteral("со вспышкой");
    case QLM::MF_FOCAL_LENGTH:
        return QString::number(integerRationalValue(strText)) + g_strMillimetres;
    case QLM::MF_FOCAL_LENGTH_35MM:
    {
        // A stored value wins; the calculation below serves only pictures without one.
        if (!strText.isEmpty())
            return QString::number(integerRationalValue(strText)) + g_strMillimetres;
        const double dWidth = sensorDimension(metadata(QLM::MF_CCD_WIDTH));
        const double dHeight = sensorDimension(metadata(QLM::MF_CCD_HEIGHT));
        // Both sides must be known, although only the width enters the formula. The test also
        // keeps the division away from zero.
        if (std::fabs(dWidth) < 1e-7 || std::fabs(dHeight) < 1e-7)
            return QString();
        // Scales the focal length by the ratio of a 36 mm wide frame to the sensor's width: 50 mm
        // on a 23.2156 mm sensor gives 77.53, shown as 78.
        return QString::number(36.0 * rationalValue(metadata(QLM::MF_FOCAL_LENGTH)) / dWidth, 'f', 0) +
               g_strMillimetres;
    }
    case QLM::MF_METERING_MODE:
        return meteringName(integerRationalValue(strText));
    case QLM::MF_CCD_SIZE:
    {
        const double dWidth = sensorDimension(metadata(QLM::MF_CCD_WIDTH));
        const double dHeight = sensorDimension(metadata(QLM::MF_CCD_HEIGHT));
        if (std::fabs(dWidth) >= 1e-7 && std::fabs(dHeight) >= 1e-7)
            return QString::number(std::sqrt(dWidth * dWidth + dHeight * dHeight), 'f', 2) + g_strMillimetres;
        // With a side unknown, the diagonal is derived from the two focal lengths. These are the
        // raw fields: asking metadataText() for the 35 mm value would bring in its own calculation
        // from the sensor's width.
        const QString strFocal35 = metadata(QLM::MF_FOCAL_LENGTH_35MM);
        const QString strFocal = metadata(QLM::MF_FOCAL_LENGTH);
        if (strFocal35.isEmpty() || strFocal.isEmpty())
            return QString();
        const double dFocal35 = rationalValue(strFocal35);
        const double dFocal = rationalValue(strFocal);
        if (std::fabs(dFocal35) < 1e-7 || std::fabs(dFocal) < 1e-8)
            return QString();
        // 1872 is the squared diagonal of a 36 x 24 mm frame.
        return QString::number(std::sqrt(1872.0) * dFocal / dFocal35, 'f', 2) + g_strMillimetres;
    }
    case QLM::MF_CCD_WIDTH:
    case QLM::MF_CCD_HEIGHT:
    {
        const double dSide = sensorDimension(strText);
        if (dSide < 1e-8)
            return QString();
        return QString::number(dSide, 'f', 2) + g_strMillimetres;
    }
    case QLM::MF_EXPOSURE_TIME:
    {
        const double dTime = rationalValue(strText);
        // Short times are shown as a fraction: "10/1250" is 0.008 and becomes 1/125. Adding 0.5
        // before the cut to an integer rounds to the nearest denominator. The lower bound keeps
        // zero out of the division, so a missing time is shown as 0.0.
        if (dTime > 1e-5 && dTime < 0.3)
            return QStringLiteral("1/") + QString::number(qint64(1.0 / dTime + 0.5)) + g_strSeconds;
        return QString::number(dTime, 'f', 1) + g_strSeconds;
    }
    case QLM::MF_FNUMBER:
        return QString::number(rationalValue(strText), 'f', 1);
    case QLM::MF_ORIENTATION:
        return orientationName(integerRationalValue(strText));
    case QLM::MF_FILE_SIZE:
        return g_sizeToString(integerRationalValue(strText));
    default:
        return strText;
    }
}

void g_sortImages(QList<ImageItemContainer>& lstImages, int nKind, int nOrder)
{
    const bool bAscending = nOrder == 1;
    switch (nKind)
    {
    case QLM::SORT_BY_DATE:
        // The raw number is compared, not the displayed date, whose text starts with the day. A
        // picture without a date has key 0 and comes before later dates in ascending order.
        sortByKey<qint64>(lstImages, bAscending,
                          [](const ImageItemContainer& item)
                          { return item.getIface()->metadata(QLM::MF_DATE_TAKEN).toLongLong(); });
        break;
    case QLM::SORT_BY_NAME:
        // Lower case makes the order ignore case. The comparison goes character by character, so
        // "img10" comes before "img2".
        sortByKey<QString>(lstImages, bAscending,
                           [](const ImageItemContainer& item) { return item.getIface()->name(false).toLower(); });
        break;
    case QLM::SORT_BY_SIZE:
        // Compared as numbers: as texts, "1000" would come before "900".
        sortByKey<qint64>(lstImages, bAscending,
                          [](const ImageItemContainer& item)
                          { return item.getIface()->metadata(QLM::MF_FILE_SIZE).toLongLong(); });
        break;
    default:
        break;
    }
}

QStringList CImageItem::tags()
{
    // The lock is recursive, so a caller already holding it may call this. The names are not kept
    // in the item: each call asks the provider again.
    QMutexLocker locker(&m_oItemLock);
    return CContentProvider::getInstance().imageKeywords(id());
}
