#pragma once

// Camera pictures written for a benchmark and catalogued in the fake catalogue with their pixel size, as
// the slide-show benchmarks show them.

#include <QList>
#include <QSize>
#include <QString>

#include "Provider/CContentProvider.h"
#include "support/CameraPictures.h"
#include "support/FakeProviderCatalog.h"

namespace tz::bench
{
// nCount pictures "IMG_<n>.JPG" of that size in the folder (scenes with the seeds 1, 2, ...), catalogued with
// the ids from nFirstId on; the provider's items in order, empty when a file could not be written.
inline QList<ImageItemContainer> writeCataloguedPictures(tz::test::CFakeProviderCatalog& catalog,
                                                         const QString& strFolder, int nCount, const QSize& size,
                                                         quint64 nFirstId = 100)
{
    QList<ImageItemContainer> lstItems;
    for (int i = 0; i < nCount; ++i)
    {
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(i);
        const QString strPath = strFolder + QLatin1Char('/') + strName;
        SCameraPicture picture;
        picture.size = size;
        picture.nSeed = quint32(i + 1);
        if (!writeCameraPicture(strPath, picture))
            return {};
        const quint64 nId = nFirstId + quint64(i);
        catalog.addImage(nId, strName, strPath, 1);
        catalog.setSortValue(nId, QLM::MF_WIDTH, size.width());
        catalog.setSortValue(nId, QLM::MF_HEIGHT, size.height());
        lstItems << CContentProvider::getInstance().imageItem(nId);
    }
    return lstItems;
}
} // namespace tz::bench
