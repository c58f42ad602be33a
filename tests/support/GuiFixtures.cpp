#include "support/GuiFixtures.h"

#include <QFile>
#include <QFontDatabase>
#include <QMetaObject>
#include <QStringList>

#include <atomic>

#include "Gui/CAnimationTimer.h"
#include "support/UndoFixtures.h"
#include "tools/FileTime.h"

namespace tz::test
{
namespace
{
// Read by the catalogue's rotate worker as well as by the GUI thread.
std::atomic<quint32> s_nManualNow{0};
quint32 manualClock()
{
    return s_nManualNow.load();
}
} // namespace

bool prepareSettingsServices()
{
    return prepareUndoServices();
}

CRussianLocale::CRussianLocale() : m_oldLocale(QLocale())
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

CRussianLocale::~CRussianLocale()
{
    QLocale::setDefault(m_oldLocale);
}

CManualTickClock::CManualTickClock(quint32 nStart)
{
    s_nManualNow = nStart;
    g_setTickCountClock(manualClock);
}

CManualTickClock::~CManualTickClock()
{
    g_setTickCountClock(nullptr);
}

void CManualTickClock::advance(quint32 nMs)
{
    s_nManualNow += nMs;
}

quint32 CManualTickClock::now() const
{
    return s_nManualNow.load();
}

void tickAnimationClock()
{
    // The clock's signal is private to QTimer; invoked through the meta-object it reaches the connected
    // slots exactly as a tick does, with the clock as the sender.
    QMetaObject::invokeMethod(&CAnimationTimer::getInstance(), "timeout", Qt::DirectConnection);
}

void advanceAndTick(CManualTickClock& clock, quint32 nMs)
{
    clock.advance(nMs);
    tickAnimationClock();
}

QString loadTestFont()
{
    static const QString s_strFamily = []
    {
        for (const char* szPath : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
        {
            if (!QFile::exists(szPath))
                continue;
            const int nId = QFontDatabase::addApplicationFont(szPath);
            const QStringList listFamilies = QFontDatabase::applicationFontFamilies(nId);
            if (!listFamilies.isEmpty())
                return listFamilies.first();
        }
        return QString();
    }();
    return s_strFamily;
}
} // namespace tz::test
