// A process of its own: the pictures are unregistered here, and the store keeps what it loaded (null
// pictures too) until the process ends.

#include <gtest/gtest.h>

#include "Settings/CSettings.h"
#include "support/TestEnvironment.h"
#include "tools/CLogger.h"

TEST(MissingPicture, OnlyTheFilmStripShadowIsReportedWhenMissing)
{
    CSettings& settings = TSingleton<CSettings>::getInstance();
    Q_CLEANUP_RESOURCE(pictures);
    const bool bOld = g_bLogging;
    g_bLogging = true;
    {
        tz::test::CMessageCapture capture;
        EXPECT_TRUE(settings.pixmap(CSettings::IMG_VIEWER_FILM_STRIP_SHADOW_BOTTOM).isNull());
        EXPECT_FALSE(capture.contains("!pix.isNull()"));
        EXPECT_TRUE(settings.pixmap(CSettings::IMG_VIEWER_FILM_STRIP_SHADOW_TOP).isNull());
        EXPECT_TRUE(capture.contains("ASSERT(!pix.isNull()) == 0"));
        // reported once: the null picture is what was loaded
        capture.clear();
        EXPECT_TRUE(settings.pixmap(CSettings::IMG_VIEWER_FILM_STRIP_SHADOW_TOP).isNull());
        EXPECT_FALSE(capture.contains("!pix.isNull()"));
    }
    g_bLogging = bOld;
    Q_INIT_RESOURCE(pictures);
    EXPECT_FALSE(settings.pixmap(CSettings::IMG_CTX_MENU_ALBUM_ADD).isNull());
}
