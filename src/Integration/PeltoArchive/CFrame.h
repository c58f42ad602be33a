#pragma once

// Frame 9: the history of the archives uploaded to the file-hosting service. The archives on the left are
// the catalogue's type-7 folders, which the frame's own client mirrors from the service's file list right
// after the frame is built; the pictures packed into the chosen archives are on the right, the first one's
// download link below them. A plain frame, not a main window: it holds no data of its own, hosts no filter
// and shows no progress of its own. GUI thread.

#include <QFrame>
#include <QVariant>

#include <functional>

class CTarvikImzelProcess;

namespace Ui
{
class CPeltoArchiveFrameClass;
}

namespace INTEGRATION::PELTO_ARCHIVE
{
class CFrame : public QFrame
{
    Q_OBJECT

public:
    // Makes the frame's client for an operation code; tests replace it (null restores the plain client).
    using FClientFactory = std::function<CTarvikImzelProcess*(int nOperation)>;
    static void setClientFactory(FClientFactory fnFactory);

    explicit CFrame(QWidget* pParent = nullptr);
    ~CFrame() override;

    CTarvikImzelProcess* client() const { return m_proc; }

private slots:
    void on_pb_Copy_clicked();
    void slot_Auth(bool bOk);
    // Reached through the form's connection from the tree, 200 ms after the last selection change.
    void slot_putFolders2List(QVariant folders);
    void slot_archiveSynced(bool bHasArchives);

private:
    Ui::CPeltoArchiveFrameClass* m_pui = nullptr;
    CTarvikImzelProcess* m_proc = nullptr;
};
} // namespace INTEGRATION::PELTO_ARCHIVE
