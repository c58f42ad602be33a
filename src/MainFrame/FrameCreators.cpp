/*
 * Builds a frame widget for a frame number and gives the frame manager one creator per number.
 * Installing builds no frame; that happens when a creator runs.
 */
#include "FrameCreators.h"

#include "Browser/Frame/CBrowserFrame.h"
#include "CFrameManager.h"
#include "Editor/Frame/CFrame.h"
#include "Import/CImportImages.h"
#include "Integration/CFrameImzel.h"
#include "Integration/CFramePelto.h"
#include "Integration/PeltoArchive/CFrame.h"
#include "Print/CFrame.h"
#include "SlideShow/CFrame.h"
#include "Viewer/Frame/CFrame.h"

QWidget* g_createFrame(QLM::FRAMEID eId)
{
    switch (eId)
    {
    case QLM::FRAME_BROWSER:
        return new CBrowserFrame(nullptr);
    case QLM::FRAME_VIEWER:
        return new VIEWER::CFrame(nullptr);
    case QLM::FRAME_EDITOR:
        return new EDITOR::CFrame(nullptr);
    case QLM::FRAME_PRINTER:
        return new PRINT::CFrame(nullptr);
    case QLM::FRAME_IMPORT:
        return new CImportImages(nullptr);
    case QLM::FRAME_SLIDESHOW:
        return new SLIDESHOW::CFrame(nullptr);
    case QLM::FRAME_IMZEL:
        return new INTEGRATION::CFrameImzel(nullptr);
    case QLM::FRAME_PELTO:
        return new INTEGRATION::CFramePelto(nullptr);
    case QLM::FRAME_PELTO_FILES:
        return new INTEGRATION::PELTO_ARCHIVE::CFrame(nullptr);
    default:
        return nullptr;
    }
}

void g_installFrameCreators()
{
    // Both ends are included, so the frame numbers must stay contiguous; one without a case above
    // would get a creator that returns null.
    for (int nId = int(QLM::FRAME_FIRST); nId <= int(QLM::FRAME_LAST); ++nId)
    {
        const auto eId = QLM::FRAMEID(nId);
        // The number is captured by value, because the creator can run after this loop has ended.
        CFrameManager::setDefaultCreator(eId, [eId] { return g_createFrame(eId); });
    }
}
