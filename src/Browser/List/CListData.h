#pragma once

// The description of one thumbnail list: which pictures (a meta folder's description), how its thumbnails
// look, which frame owns it, whether it groups, the thumbnail size and the pictures to select as soon as
// their thumbnails are placed. The view keeps one and builds every scene from it; the scene keeps its own
// copy, so later changes of the view's description never reach a scene already built.

#include <QSet>

#include "Items/CMetaFolder.h"
#include "QLM.h"

namespace LIST
{
struct SData
{
    SMetaFolderData stcMetaFolderData;
    // Every owner sets the mode and the frame before it builds a scene; until then the list is one whose
    // frame chose nothing (mode 1) in no frame.
    QLM::THUMBNAIL_MODE eThumbnailMode = QLM::THUMB_UNDEFINED;
    QLM::FRAMEID eFrameId = QLM::FRAME_INVALID;
    // One headed group per sort key; otherwise one headerless group.
    bool bShowCategories = false;
    // From 0 (100 px) to 1 (300 px).
    double dThumbSize = 0.25;
    QSet<qint64> setAutoselectIds;
};
} // namespace LIST
