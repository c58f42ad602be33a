#pragma once

// Opens a page of the program's help file with the desktop's own viewer. The help file is a compiled
// archive beside the program; which program shows it is the desktop's choice (its handler for the file's
// type), so the page is passed on where the viewer can take it and otherwise only the file opens. Tests
// replace the opener and see what would be opened. GUI thread.

#include <QString>

#include <functional>

class CHelpViewer
{
public:
    // strFile is a full path, strPage the page inside it ("import.html"), possibly empty.
    using FOpener = std::function<bool(const QString& strFile, const QString& strPage)>;

    // True when the desktop took the request.
    static bool open(const QString& strFile, const QString& strPage);
    // An empty function restores the desktop's viewer.
    static void setOpener(FOpener fnOpener);
};
