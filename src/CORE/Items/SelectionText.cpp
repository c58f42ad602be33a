#include "Items/SelectionText.h"

#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "tools/Utils.h"

namespace
{
qint64 fileSize(const ImageItemContainer& image)
{
    bool bNumber = false;
    const qint64 nSize = image.getIface()->metadata(QLM::MF_FILE_SIZE).toLongLong(&bNumber);
    return bNumber ? nSize : 0;
}
} // namespace

void g_describeSelection(const QList<ImageItemContainer>& lstImages, QString& strText, QString& strSize)
{
    if (lstImages.isEmpty())
        return;
    const int nCount = int(lstImages.size());
    if (nCount == 1)
    {
        const ImageItemContainer& image = lstImages.first();
        if (image.isEmpty())
            return;
        // File names may hold "<" or "&": the label reads this text as markup.
        strText = image.getIface()->name(false).toHtmlEscaped() + QStringLiteral(", ");
        strSize = g_sizeToString(fileSize(image));
        return;
    }
    // A first look at a large selection would otherwise read each picture's rows from the catalogue.
    CContentProvider::getInstance().seedFileSizes(lstImages);
    qint64 nTotal = 0;
    for (const ImageItemContainer& image : lstImages)
    {
        if (!image.isEmpty())
            nTotal += fileSize(image);
    }
    strText =
        g_pluralForm(nCount, QStringLiteral("Выбрано"), QStringLiteral("Выбрана"), QStringLiteral("Выбрано")) +
        QStringLiteral(" %1 ").arg(nCount) +
        g_pluralForm(nCount, QStringLiteral("фотографий"), QStringLiteral("фотография"), QStringLiteral("фотографии")) +
        QStringLiteral(", ");
    strSize = g_sizeToString(nTotal);
}
