#include "resources/Resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace; one line per .qrc of this folder.
static void initAll()
{
    Q_INIT_RESOURCE(pictures);
    Q_INIT_RESOURCE(transitions);
    Q_INIT_RESOURCE(filters_ui);
    Q_INIT_RESOURCE(slideshow);
    Q_INIT_RESOURCE(creative);
}

void g_initResources()
{
    static std::once_flag s_once;
    std::call_once(s_once, initAll);
}
