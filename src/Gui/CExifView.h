#pragma once

// The two-column list of a picture's catalogue metadata that the item properties dialog shows: one row per
// field the catalogue has a value for, the catalogue's name of the field and the picture's display text. For a selection a
// field on which the pictures differ shows "Разные значения". Read only; the host sets the columns, the
// headers and the look. GUI thread.

#include <QList>
#include <QTreeWidget>

#include "Items/CImageItem.h"

class CExifView : public QTreeWidget
{
public:
    explicit CExifView(QWidget* pParent = nullptr);
    ~CExifView() override;

    // Replaces the rows with the fields of one picture; an empty handle leaves the view empty.
    void setImage(TIfaceContainer<CImageItem>& image);
    // Replaces the rows with the fields of a selection, compared with the first picture.
    void setImages(QList<TIfaceContainer<CImageItem>>& images);

private:
    void _addRow(int nField, const QString& strValue);
};
