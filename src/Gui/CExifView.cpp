#include "CExifView.h"

#include <QCoreApplication>
#include <QTreeWidgetItem>

#include "DB/COvideraDB.h"
#include "QLM.h"
#include "tools/TSingleton.h"

namespace
{
// The modification date (the last field) is the catalogue's own bookkeeping and never listed.
constexpr int c_nListedFields = QLM::MF_MODIFIED;

COvideraDB& catalogue()
{
    return TWindowsSingleton<COvideraDB>::getInstance();
}

// The picture's display text of a field, or nothing when the catalogue has no value for it. The display texts of
// dates, resolutions and the flash turn a missing value into a default ("01-01-1601", "0 dpi", "со вспышкой"),
// which would read as facts about the picture. The 35 mm focal length and the sensor size are worked out from
// other fields when they have no value of their own, so they are always asked.
QString fieldText(CImageItem& image, int nField)
{
    const bool bDerived = nField == QLM::MF_FOCAL_LENGTH_35MM || nField == QLM::MF_CCD_SIZE;
    if (!bDerived && image.metadata(nField).isEmpty())
        return QString();
    return image.metadataText(nField);
}
} // namespace

CExifView::CExifView(QWidget* pParent) : QTreeWidget(pParent) {}

CExifView::~CExifView() = default;

void CExifView::setImage(TIfaceContainer<CImageItem>& image)
{
    clear();
    if (image.isEmpty())
        return;
    for (int nField = 0; nField < c_nListedFields; ++nField)
        _addRow(nField, fieldText(*image.getIface(), nField));
}

void CExifView::setImages(QList<TIfaceContainer<CImageItem>>& images)
{
    clear();
    // Nobody passes an empty selection; it would have no first picture to compare with.
    if (images.isEmpty())
        return;
    for (int nField = 0; nField < c_nListedFields; ++nField)
    {
        QString strValue;
        bool bFirst = true;
        for (TIfaceContainer<CImageItem>& image : images)
        {
            if (image.isEmpty())
                continue;
            const QString strText = fieldText(*image.getIface(), nField);
            if (bFirst)
            {
                strValue = strText;
                bFirst = false;
            }
            else if (strText != strValue)
            {
                strValue = QCoreApplication::translate("QTreeWidget", "Разные значения");
                break;
            }
        }
        _addRow(nField, strValue);
    }
}

void CExifView::_addRow(int nField, const QString& strValue)
{
    // The name is asked for every field, listed or not, so that a renamed field shows at the next call.
    const QString strName = catalogue().metadataName(QLM::METADATA_FIELDS(nField));
    if (strValue.isEmpty())
        return;
    QString strShown = strValue;
    // One row holds one line: a value written with line breaks runs on with spaces.
    strShown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    strShown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    strShown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    auto* pItem = new QTreeWidgetItem(this);
    pItem->setText(0, strName);
    pItem->setText(1, strShown);
}
