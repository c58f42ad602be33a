#pragma once

// The base of the two export frames: the pictures to send to the photo-hosting service (mode 0) or to the
// file-hosting service (mode 1). It signals signal_Exported() when it closes after its export. GUI thread.

#include <QList>

#include "CMainWindow.h"
#include "FrameInterfaces.h"
#include "Items/CImageItem.h"

namespace INTEGRATION
{
class CFrame_Base : public CMainWindow, public IExportFrame
{
    Q_OBJECT
    Q_INTERFACES(IExportFrame)

public:
    enum MODE
    {
        MODE_IMZEL = 0, // photo-hosting export
        MODE_PELTO = 1, // file-hosting export
    };

    CFrame_Base(MODE eMode, QWidget* pParent = nullptr);

    MODE mode() const { return m_eMode; }
    // Takes the pictures to export and shows them.
    void loadImages(QList<ImageItemContainer> lstImages) override;
    QList<ImageItemContainer> images() const { return m_lstImages; }

signals:
    void signal_Exported();

protected:
    MODE m_eMode;
    QList<ImageItemContainer> m_lstImages;
};
} // namespace INTEGRATION
