#pragma once

// The factory of the image filters: the one place that binds the filter commands 1000-1030 to filter
// classes, their construction arguments, panel forms, names and flags. The command manager asks it for a
// new filter and wraps it in an image processor with the frame's pictures. Holds no state; any thread.

#include <QList>
#include <QString>

#include "Filters/CAbstractImageFilter.h"
#include "QLM.h"
#include "tools/TSingleton.h"

class CImageFilterProvider : public TSingleton<CImageFilterProvider>
{
    friend class TSingleton<CImageFilterProvider>;

public:
    // Makes the filter of a row, parentless, from the command id and the row's argument (the angle or the
    // mode the constructor takes first, or the density gamma the colour correction is given right after
    // construction).
    using FCreate = CAbstractImageFilter* (*)(QLM::CMD_IDS id, int nArgument);

    // One command's filter as the factory builds it.
    struct SFilterRow
    {
        QLM::CMD_IDS eId;
        const char* pClassName;
        // The angle (rotations), the mode (soft focus) or the density gamma set after construction (the
        // colour correction); -1 when the class takes none.
        int nArgument;
        // The panel form's file name under ":/FiltersUI/"; empty without a panel.
        const char* pForm;
        bool bPanel;
        bool bTiles;
        bool bGeometry;
        bool bFile;
        // The display name (UTF-8), which becomes the undo step's name.
        const char* pName;
        // Makes the filter, parentless, with its command id; null while the class is not part of the program.
        FCreate fnCreate;
    };

    // A new filter with no QObject parent, or null for a command without one. The caller receives the
    // filter's first reference and adopts it into a handle.
    CAbstractImageFilter* createFilter(QLM::CMD_IDS id);

    // The row of the command, null for a command without a filter.
    static const SFilterRow* row(QLM::CMD_IDS id);
    static const QList<SFilterRow>& rows();

    void destroy() override {}

private:
    CImageFilterProvider() = default;
};
