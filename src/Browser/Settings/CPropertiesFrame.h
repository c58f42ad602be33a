#pragma once

// The properties dialog of the pictures selected in a view, run modally over the current frame. As yet it
// is the window over its pictures: the fields it shows and edits come with the properties dialog's own
// work. GUI thread.

#include <QDialog>
#include <QList>

#include "Items/CImageItem.h"

class CPropertiesFrame : public QDialog
{
    Q_OBJECT

public:
    // The list must hold at least one picture; the dialog keeps its own copy.
    CPropertiesFrame(QList<ImageItemContainer>* pImages, QWidget* parent);

    const QList<ImageItemContainer>& images() const { return m_lstImages; }

private:
    QList<ImageItemContainer> m_lstImages;
};
