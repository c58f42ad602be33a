#pragma once

// Frame 9: what the user stores on the file-hosting service. A plain frame, not a main window: it hosts no
// filter and shows no progress of its own. GUI thread.

#include <QFrame>

namespace INTEGRATION::PELTO_ARCHIVE
{
class CFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CFrame(QWidget* pParent = nullptr);
};
} // namespace INTEGRATION::PELTO_ARCHIVE
