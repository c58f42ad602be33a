// The list's grouping: pictures go into groups by the first character of the name, by a class of file
// sizes or by runs of dates taken, following the sort order of the meta folder. Putting a picture reuses
// the thumbnail the list already had for it, so that a changed listing is merged without rebuilding the
// thumbnails that stay.

#include <QDateTime>

#include <limits>

#include "List/CImageViewer.h"
#include "List/CListScene.h"
#include "QLM.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace LIST
{
namespace
{
// The calendar fields of a date taken as one time spec, so that a difference never crosses a daylight
// saving change or a zone.
QDateTime asUtc(const QDateTime& dateTime)
{
    return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
}

constexpr qint64 c_nRunSeconds = 86400;

// a * b, or the largest value when it overflows.
quint64 saturatedProduct(quint64 a, quint64 b)
{
    quint64 nResult = 0;
    if (__builtin_mul_overflow(a, b, &nResult))
        return std::numeric_limits<quint64>::max();
    return nResult;
}
} // namespace

quint64 g_szbyIdx(int nClass)
{
    if (nClass < 0)
    {
        ASSERT(0);
        return 0;
    }
    // The mantissas 1, 2.5 and 5, doubled so that they stay whole.
    static constexpr quint64 c_aDoubleMantissa[] = {2, 5, 10};
    quint64 nValue = c_aDoubleMantissa[nClass % 3];
    for (int i = 0; i < (nClass / 3) % 3; ++i)
        nValue = saturatedProduct(nValue, 10);
    for (int i = 0; i < nClass / 9; ++i)
        nValue = saturatedProduct(nValue, 1024);
    nValue = saturatedProduct(nValue, 1024);
    return nValue == std::numeric_limits<quint64>::max() ? nValue : nValue / 2;
}

int g_idxbySz(quint64 nSize)
{
    if (nSize < 1024)
        return 0;
    // Whole units first: 3000 bytes are 2 KiB, in the class of 1 to 2.5 KiB.
    quint64 q = nSize / 1024;
    int e = 0;
    while (q >= 1024)
    {
        q /= 1024;
        ++e;
    }
    ASSERT(q < 1024);
    const int d = q < 10 ? 0 : (q < 100 ? 1 : 2);
    const quint64 p = d == 0 ? 1 : (d == 1 ? 10 : 100);
    int m = 3;
    if (q < p)
        m = 0;
    else if (2 * q < 5 * p)
        m = 1;
    else if (q < 5 * p)
        m = 2;
    return 9 * e + 3 * d + m;
}

CItem_Category* CListScene::_categoryByName(QString& strTitle)
{
    if (!m_pstcData->bShowCategories)
        strTitle = CItem_Category::noCategoryTitle();
    const auto it = m_hashCategoryIndex.constFind(strTitle);
    if (it != m_hashCategoryIndex.cend())
        return m_listCategories.value(it.value());
    const int nNumber = m_listCategories.count();
    CItem_Category* pCategory = new CItem_Category(nNumber, strTitle, nullptr, m_pstcData);
    m_listCategories.append(pCategory);
    pCategory->setIdx(MAKEIDX(-1, nNumber));
    m_hashCategoryIndex.insert(strTitle, nNumber);
    return pCategory;
}

bool CListScene::_putToCategory(TIfaceContainer<CImageItem>& picture, QHash<qint64, CItem*>& existing)
{
    if (picture.isEmpty() || m_metaFolder.isEmpty())
    {
        ASSERT(0);
        return false;
    }
    CImageItem* pPicture = picture.getIface();
    CItem_Category* pCategory = nullptr;
    switch (m_metaFolder->data().eSortType)
    {
    case QLM::SORT_BY_NAME:
    {
        const QString strName = pPicture->name(false);
        const QChar c = strName.isEmpty() ? QChar() : strName.at(0).toUpper();
        QString strTitle;
        if (c.isDigit())
            strTitle = tr("0-9");
        else if (c.isLetter())
            strTitle = QString(c);
        else
            strTitle = tr("Специальные символы");
        pCategory = _categoryByName(strTitle);
        break;
    }
    case QLM::SORT_BY_SIZE:
    {
        const qint64 nFileSize = pPicture->fileSize();
        const int k = g_idxbySz(nFileSize < 0 ? 0 : static_cast<quint64>(nFileSize));
        const quint64 nLower = k == 0 ? 0 : g_szbyIdx(k - 1);
        const quint64 nUpper = g_szbyIdx(k);
        QString strTitle =
            tr("«%1–%2»").arg(g_sizeToString(static_cast<qint64>(nLower)), g_sizeToString(static_cast<qint64>(nUpper)));
        pCategory = _categoryByName(strTitle);
        break;
    }
    case QLM::SORT_BY_DATE:
    {
        const QDateTime taken = pPicture->dateTaken();
        if (taken.date() == QDate(1601, 1, 1))
        {
            QString strTitle = tr("Неизвестная дата");
            pCategory = _categoryByName(strTitle);
            break;
        }
        CItem_Category* pLast = m_listCategories.isEmpty() ? nullptr : m_listCategories.last();
        if (pLast)
        {
            // A run anchors on its first picture and takes what lies within a day of it.
            const QDateTime anchor = pLast->categoryValue().toDateTime();
            if (anchor.isValid() && qAbs(asUtc(anchor).secsTo(asUtc(taken))) < c_nRunSeconds)
            {
                pCategory = pLast;
                if (anchor.date() != taken.date() && pLast->title() != CItem_Category::noCategoryTitle())
                    pLast->setTitle(g_dateRangeToString(anchor.date(), taken.date()));
            }
        }
        if (!pCategory)
        {
            // The run left behind loses its anchor: no later picture can join it.
            if (pLast)
                pLast->setCategoryValue(QVariant());
            QString strTitle = g_dateToString(taken);
            pCategory = _categoryByName(strTitle);
            pCategory->setCategoryValue(taken);
        }
        break;
    }
    default:
        break;
    }
    if (!pCategory)
    {
        ASSERT(0);
        return false;
    }

    const qint64 nId = static_cast<qint64>(pPicture->id());
    const auto it = existing.find(nId);
    if (it != existing.end())
    {
        CItem* pThumb = it.value();
        existing.erase(it);
        pCategory->addChild(pThumb);
    }
    else
    {
        CImageViewer* pThumb = new CImageViewer(picture, nullptr, m_pstcData->eThumbnailMode, nullptr);
        pThumb->setPaintAware(true);
        pCategory->addChild(pThumb);
    }
    return true;
}

void CListScene::_clearCategories()
{
    for (CItem_Category* pCategory : std::as_const(m_listCategories))
        delete pCategory;
    m_listCategories.clear();
    m_hashCategoryIndex.clear();
}

void CListScene::_regroup(const QList<TIfaceContainer<CImageItem>>& lstPictures)
{
    QHash<qint64, CItem*> existing;
    for (CItem_Category* pCategory : std::as_const(m_listCategories))
    {
        if (!pCategory)
            continue;
        for (CItem* pItem : *pCategory->childs())
        {
            const TIfaceContainer<CImageItem> picture = pItem ? pItem->image() : TIfaceContainer<CImageItem>();
            if (picture.isEmpty())
            {
                ASSERT(0);
                continue;
            }
            existing.insert(static_cast<qint64>(picture.getIface()->id()), pItem);
        }
    }
    // The headers and the thumbnails of pictures gone are deleted below; the placement draws anew.
    _undrawAll();
    _clearCategories();
    for (TIfaceContainer<CImageItem> picture : lstPictures)
    {
        if (picture.isEmpty())
        {
            ASSERT(0);
            continue;
        }
        _putToCategory(picture, existing);
    }
    qDeleteAll(existing);
    existing.clear();
    _placeAll();
}
} // namespace LIST
