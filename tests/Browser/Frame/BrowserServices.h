#pragma once

// The services the browser's menus need: the process's catalogue opened as the main program opens it (a
// catalogue search must run in full, which the monitor program's catalogue does not) and the settings
// store initialised over it; the wait for the browser's list to finish a load.

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "DB/COvideraDB.h"
#include "List/CListGraphicsView.h"
#include "Settings/CSettings.h"
#include "tools/CLogger.h"

namespace tz::test
{
inline bool prepareBrowserServices()
{
    if (!TWindowsSingleton<COvideraDB>::getInstance().isOpened())
        return false;
    CSettings& settings = CSettings::getInstance();
    if (!settings.isInitialised())
        settings.init(static_cast<unsigned long>(CTimeCalc::tickCount()));
    return settings.isInitialised();
}

// The last report of the list's load (loaded spies on its signal_itemsLoaded): a complete one, or for
// disk folders the one that stands once their folder scan has passed (the list says no more when the
// pass changes nothing). The selection of the first picture, which follows the report, is made too.
inline ::testing::AssertionResult waitListLoaded(LIST::CListGraphicsView* pList, QSignalSpy& loaded)
{
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    const auto settled = [&]
    {
        if (loaded.isEmpty())
            return false;
        if (loaded.last().at(2).toBool())
            return true;
        const QList<FolderItemContainer> lstFolders = pList->loadedFolders();
        for (const FolderItemContainer& folder : lstFolders)
            if (folder->type() != COvideraDB::FT_DESKTOP || db.isScanPending(folder->id()))
                return false;
        return !lstFolders.isEmpty();
    };
    if (!QTest::qWaitFor(settled, 10000))
    {
        auto result = ::testing::AssertionFailure() << "the list did not finish loading:";
        for (const QVariantList& report : loaded)
            result << " [" << report.at(0).toInt() << "," << report.at(1).toInt() << "," << report.at(2).toBool()
                   << "]";
        return result;
    }
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}
} // namespace tz::test
