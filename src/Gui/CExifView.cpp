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
bool isDerived(int nField)
{
    return nField == QLM::MF_FOCAL_LENGTH_35MM || nField == QLM::MF_CCD_SIZE;
}

QString fieldText(CImageItem& image, int nField)
{
    if (!isDerived(nField) && image.metadata(nField).isEmpty())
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
    // A field's text follows from stored values alone: its own, and for the two worked out from others, those
    // of the focal lengths and the sensor. A picture with the first one's stored values needs no text of its
    // own, so a large selection is compared picture by picture over the stored values, without making thousands
    // of date texts.
    const auto inputsEqual = [](const QMap<int, QString>& a, const QMap<int, QString>& b, int nField)
    {
        if (!isDerived(nField))
            return a.value(nField) == b.value(nField);
        for (const int nInput : {int(QLM::MF_FOCAL_LENGTH), int(QLM::MF_FOCAL_LENGTH_35MM), int(QLM::MF_CCD_WIDTH),
                                 int(QLM::MF_CCD_HEIGHT)})
            if (a.value(nInput) != b.value(nInput))
                return false;
        return true;
    };
    QList<QString> lstValues(c_nListedFields);
    QList<bool> lstDiffer(c_nListedFields, false);
    QMap<int, QString> mapFirst;
    bool bFirst = true;
    int nStillAlike = c_nListedFields;
    for (TIfaceContainer<CImageItem>& image : images)
    {
        if (image.isEmpty())
            continue;
        CImageItem& item = *image.getIface();
        const QMap<int, QString> mapFields = item.metadataFields();
        if (bFirst)
        {
            mapFirst = mapFields;
            for (int nField = 0; nField < c_nListedFields; ++nField)
                lstValues[nField] = fieldText(item, nField);
            bFirst = false;
            continue;
        }
        for (int nField = 0; nField < c_nListedFields; ++nField)
        {
            if (lstDiffer.at(nField) || inputsEqual(mapFields, mapFirst, nField) ||
                fieldText(item, nField) == lstValues.at(nField))
                continue;
            lstDiffer[nField] = true;
            lstValues[nField] = QCoreApplication::translate("QTreeWidget", "Разные значения");
            --nStillAlike;
        }
        if (nStillAlike == 0)
            break;
    }
    for (int nField = 0; nField < c_nListedFields; ++nField)
        _addRow(nField, lstValues.at(nField));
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
