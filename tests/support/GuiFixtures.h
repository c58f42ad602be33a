#pragma once

// What the widget kit's tests need around them: the settings store (fonts, pictures and bound controls
// answer only once it is initialised), the Russian number format the forms were drawn for, a clock the
// test moves by hand and a tick of the shared animation clock on demand.

#include <QLocale>

class QFont;
class QString;

namespace tz::test
{
// Opens the catalogue singleton and initialises the settings store, once per process.
bool prepareSettingsServices();

// The default locale is Russian while alive (the decimal comma of "0,00").
class CRussianLocale
{
public:
    CRussianLocale();
    ~CRussianLocale();
    CRussianLocale(const CRussianLocale&) = delete;
    CRussianLocale& operator=(const CRussianLocale&) = delete;

private:
    QLocale m_oldLocale;
};

// Puts a hand-moved clock behind g_tickCount while alive, starting at a value near the 32-bit wrap.
class CManualTickClock
{
public:
    explicit CManualTickClock(quint32 nStart = 0xFFFFFF00u);
    ~CManualTickClock();
    CManualTickClock(const CManualTickClock&) = delete;
    CManualTickClock& operator=(const CManualTickClock&) = delete;

    void advance(quint32 nMs);
    quint32 now() const;
};

// One tick of the shared animation clock, delivered as the clock itself delivers it.
void tickAnimationClock();
// Moves the clock by nMs and ticks once.
void advanceAndTick(CManualTickClock& clock, quint32 nMs);

// A DejaVu family loaded from the system's fonts, so that pixel measures do not depend on fontconfig's
// choice; the family name, empty when the file is missing.
QString loadTestFont();
} // namespace tz::test
