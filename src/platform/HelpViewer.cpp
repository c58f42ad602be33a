#include "HelpViewer.h"

#include <QDesktopServices>
#include <QUrl>

namespace
{
CHelpViewer::FOpener& opener()
{
    static CHelpViewer::FOpener s_fnOpener;
    return s_fnOpener;
}
} // namespace

bool CHelpViewer::open(const QString& strFile, const QString& strPage)
{
    if (opener())
        return opener()(strFile, strPage);
    // A generic viewer takes no page inside a help archive: the file opens at its start page.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(strFile));
}

void CHelpViewer::setOpener(FOpener fnOpener)
{
    opener() = std::move(fnOpener);
}
