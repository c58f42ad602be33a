/*
 * Tracks live QObjects by pointer; the destroyed signal drops each one, so destroy() counts the
 * survivors.
 */
#include "tools/CObjectsRegistrator.h"

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

void CObjectsRegistrator::registerObject(QObject* pObject)
{
    m_setObjects.insert(pObject);
    VERIFY(g_connect(pObject, SIGNAL(destroyed(QObject*)), this, SLOT(slot_ObjectDestroyed(QObject*))));
}

void CObjectsRegistrator::slot_ObjectDestroyed(QObject* pObject)
{
    // QObject emits destroyed from its destructor, so the pointer is only a key here.
    if (!m_setObjects.remove(pObject))
        LOG(1, "Unreferenced object(%llX) has been deleted!\n", static_cast<unsigned long long>(quintptr(pObject)));
}

void CObjectsRegistrator::destroy()
{
    LOG(1, "Found %d live objects!\n", int(m_setObjects.size()));
}
