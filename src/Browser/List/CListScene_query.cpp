// The scene's answers about its items: ranges of indexes and the selected pictures, both in display order.

#include <QtGlobal>

#include <algorithm>
#include <utility>

#include "List/CListScene.h"
#include "tools/CLogger.h"

namespace LIST
{
// Both ends pack a group number and a position inside the group, where position -1 stands for the
// header. From group 1 position 3 to group 3 position -1, the result is group 1 from its position
// 3 on, group 2 whole with its header, and the header of group 3 alone.
QList<CItem*> CListScene::itemsByRangeIdx(qint64 nFrom, qint64 nTo)
{
    int nStartGroup = HIIDX(nFrom);
    int nStartPosition = LOIDX(nFrom);
    int nEndGroup = HIIDX(nTo);
    int nEndPosition = LOIDX(nTo);
    if (nStartGroup > nEndGroup)
    {
        std::swap(nStartGroup, nEndGroup);
        std::swap(nStartPosition, nEndPosition);
    }
    if (nStartGroup < 0 || nEndGroup < 0)
    {
        ASSERT(0);
        return {};
    }

    QList<CItem*> lstItems;
    // An end group past the last one is cut off here, yet nEndGroup keeps its value: with three
    // groups and an end in group 7, no group equals nEndGroup, so group 2 is taken whole.
    const int nLastGroup = std::min(nEndGroup, int(m_listCategories.count()) - 1);
    for (int nGroup = nStartGroup; nGroup <= nLastGroup; ++nGroup)
    {
        CItem_Category* pHeader = m_listCategories.at(nGroup);
        if (!pHeader)
        {
            ASSERT(0);
            continue;
        }
        if (nGroup > nStartGroup || nStartPosition == -1)
            lstItems.append(pHeader);
        const QList<CItem*>& lstChilds = *pHeader->childs();
        const int nFirst = nGroup == nStartGroup ? std::max(nStartPosition, 0) : 0;
        const int nLast =
            nGroup == nEndGroup ? std::min(nEndPosition, int(lstChilds.count()) - 1) : int(lstChilds.count()) - 1;
        for (int nPosition = nFirst; nPosition <= nLast; ++nPosition)
        {
            CItem* pItem = lstChilds.at(nPosition);
            if (!pItem)
            {
                ASSERT(0);
                continue;
            }
            lstItems.append(pItem);
        }
    }
    return lstItems;
}

// Walks the children group by group, so headers add nothing. A selected item without a picture is
// left out, so callers get no empty container.
QList<TIfaceContainer<CImageItem>> CListScene::selectedImages()
{
    QList<TIfaceContainer<CImageItem>> lstPictures;
    for (CItem_Category* pHeader : std::as_const(m_listCategories))
    {
        if (!pHeader)
            continue;
        for (CItem* pItem : std::as_const(*pHeader->childs()))
        {
            if (!pItem || !pItem->isSelected())
                continue;
            TIfaceContainer<CImageItem> picture = pItem->image();
            if (picture.isEmpty())
            {
                ASSERT(0);
                continue;
            }
            lstPictures.append(picture);
        }
    }
    return lstPictures;
}
} // namespace LIST
