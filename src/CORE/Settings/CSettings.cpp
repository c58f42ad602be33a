#include "Settings/CSettings.h"

#include "platform/ScreenSaverInhibitor.h"

// The stored values, their defaults and the saved form join here; so far the store serves only the
// pictures and the display services (CSettings_Pictures.cpp).

CSettings::CSettings()
{
    _initPictures();
}

CSettings::~CSettings()
{
    _freePictures();
}

void CSettings::destroy() {}
