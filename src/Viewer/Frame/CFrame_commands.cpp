// The viewer's commands of the current picture: the tool buttons, the shortcuts and the right-click
// menu's entries hand their work to the command bus, never asynchronously.

#include <QAction>
#include <QApplication>

#include "CCmdManager.h"
#include "CmdRequests.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Viewer/Frame/CFrame.h"
#include "tools/CLogger.h"

namespace VIEWER
{
namespace
{
CCmdManager& bus()
{
    return CCmdManager::getInstance();
}
} // namespace

// Holds one picture or none, which lets the commands below share one payload type whether or not a
// picture is shown.
QList<ImageItemContainer> CFrame::_currentList()
{
    QList<ImageItemContainer> lstImages;
    const ImageItemContainer current = currentImage();
    if (!current.isEmpty())
        lstImages << current;
    return lstImages;
}

// The command receives the address of a local list, so it has to finish before this returns; the
// last argument, false, keeps it synchronous. Without a picture the command still runs, with an
// empty list.
void CFrame::_runOnCurrent(QLM::CMD_IDS eCmd, bool bChecked)
{
    QList<ImageItemContainer> lstImages = _currentList();
    bus().runCommand(eCmd, bChecked, &lstImages, false);
}

void CFrame::slot_backToBrowser()
{
    setProperty("__skipWndRestore", false);
    // The command works on a local copy, so whatever it does to the request leaves m_stcData as it
    // was.
    VIEWER::OPEN_DATA data = m_stcData;
    bus().runCommand(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, true, &data, false);
    close();
}

void CFrame::slot_runEditor()
{
    VIEWER::OPEN_DATA data = m_stcData;
    // An empty list starts no editor, but the viewer closes in both cases.
    if (!data.lstImages.isEmpty())
        bus().runCommand(QLM::CMD_SWITCH_TO_FRAME_EDITOR, true, &data, false);
    close();
}

void CFrame::slot_playSlideShow()
{
    VIEWER::OPEN_DATA data = m_stcData;
    // Unlike the browser and editor commands, this one leaves the viewer open behind it.
    if (!data.lstImages.isEmpty())
        bus().runCommand(QLM::CMD_SWITCH_TO_FRAME_SLIDESHOW, true, &data, false);
}

void CFrame::slot_runPrinter()
{
    _runOnCurrent(QLM::CMD_SHOW_PRINT);
}

void CFrame::slot_rotateCW()
{
    _runOnCurrent(QLM::CMD_ROTATE_90);
}

void CFrame::slot_rotateCCW()
{
    _runOnCurrent(QLM::CMD_ROTATE_270);
}

// The payload is the frame itself, not a picture list as in the two rotations above. Ctrl is read
// at the moment of the call and picks between the two command numbers.
void CFrame::slot_rotateXW()
{
    const bool bCtrl = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    bus().runCommand(QLM::CMD_IDS(bCtrl ? 1030 : 1029), true, this, false);
}

void CFrame::slot_kolvant()
{
    _runOnCurrent(QLM::CMD_APPLY_KOLVANT);
}

// Brings the bars back before looking at the picture, so they appear even when there is none;
// slot_Favour sends the same command without touching them.
void CFrame::slot_FavorClicked(bool bChecked)
{
    _showAutohidedBars(true);
    if (currentImage().isEmpty())
    {
        ASSERT(!currentImage().isEmpty());
        return;
    }
    _runOnCurrent(QLM::CMD_TOGGLE_FAVOURITE, bChecked);
}

void CFrame::slot_Cancel()
{
    _runOnCurrent(QLM::CMD_UNDO_ALL);
}

void CFrame::slot_Favour(bool bChecked)
{
    _runOnCurrent(QLM::CMD_TOGGLE_FAVOURITE, bChecked);
}

void CFrame::slot_AddTags()
{
    _runOnCurrent(QLM::CMD_ADD_TAGS);
}

void CFrame::slot_Open()
{
    _runOnCurrent(QLM::CMD_OPEN_DEFAULT);
}

void CFrame::slot_OpenWith()
{
    _runOnCurrent(QLM::CMD_OPEN_WITH);
}

void CFrame::slot_Explorer()
{
    _runOnCurrent(QLM::CMD_SHOW_IN_EXPLORER);
}

// The kind picks the service: slot_tvImzel passes 0 and slot_tvPelto 1. Without a picture no
// command is sent.
void CFrame::_runUpload(int nKind)
{
    SServicesRequest request;
    request.lstImages = _currentList();
    request.nKind = nKind;
    if (request.lstImages.isEmpty())
        return;
    bus().runCommand(QLM::CMD_TARVIK_SERVICES, true, &request, false);
}

void CFrame::slot_tvImzel()
{
    _runUpload(0);
}

void CFrame::slot_tvPelto()
{
    _runUpload(1);
}

void CFrame::slot_Properties()
{
    _runOnCurrent(QLM::CMD_SHOW_PROPERTIES);
}

void CFrame::slot_newAlbum()
{
    _runOnCurrent(QLM::CMD_CREATE_ALBUM);
}

// Works only as the slot of an album entry: _createContextMenu stores the album id in the action's
// data, and sender() leads back to it. A direct call has no sender and ends at the assertion.
void CFrame::slot_addImagesToAlbum()
{
    auto* pAction = qobject_cast<QAction*>(sender());
    if (!pAction)
    {
        ASSERT(pAction);
        return;
    }
    bool bOk = false;
    const quint64 nAlbum = pAction->data().toULongLong(&bOk);
    // Data that is not a number, or an id of 0, is ignored silently.
    if (!bOk || nAlbum == 0)
        return;
    const ImageItemContainer current = currentImage();
    // A list that failed to load has no picture to add.
    if (current.isEmpty())
        return;
    CContentProvider::getInstance().addToAlbum(nAlbum, {current->id()});
}

void CFrame::slot_Wallpaper()
{
    _runOnCurrent(QLM::CMD_SET_WALLPAPER);
}

void CFrame::slot_Delete()
{
    _runOnCurrent(QLM::CMD_DELETE_IMAGES, false);
}
} // namespace VIEWER
