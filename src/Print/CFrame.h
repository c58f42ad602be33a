#pragma once

// The print frame (frame 4): page layout and sizes of the pictures to print. GUI thread.

#include <QList>

#include "CMainWindow.h"
#include "Items/CImageItem.h"

namespace PRINT
{
class CFrame : public CMainWindow
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);

    // Hands the pictures to the page preview; always true.
    virtual bool loadImages(QList<ImageItemContainer> lstImages);
    QList<ImageItemContainer> images() const { return m_lstImages; }

protected:
    QList<ImageItemContainer> m_lstImages;
};
} // namespace PRINT
