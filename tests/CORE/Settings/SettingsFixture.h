#pragma once

// A settings store over a catalogue of the test's own. Each fixture passes its own tick base, so the
// stores of one test program never share a start tick.

#include <memory>

#include "CORE/DB/CatalogFixture.h"
#include "Settings/CSettings.h"

namespace tz::test
{
template <unsigned long TICK_BASE>
class TSettingsStoreTest : public CCatalogTest
{
protected:
    void SetUp() override
    {
        CCatalogTest::SetUp();
        m_pDb = std::make_unique<COvideraDB>(options());
        m_pSettings = std::make_unique<CSettings>(m_pDb.get());
        static unsigned long s_nTick = TICK_BASE;
        m_pSettings->init(++s_nTick);
    }
    void TearDown() override
    {
        m_pSettings->destroy();
        m_pSettings.reset();
        m_pDb.reset();
        CCatalogTest::TearDown();
    }
    CSettings& s() { return *m_pSettings; }

    std::unique_ptr<COvideraDB> m_pDb;
    std::unique_ptr<CSettings> m_pSettings;
};
} // namespace tz::test
