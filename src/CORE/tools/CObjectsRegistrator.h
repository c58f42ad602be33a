#pragma once

// Debugging registry of live QObjects; main destroys it last and it reports what is still alive.
// GUI thread only.

#include <QObject>
#include <QSet>

#include "tools/TSingleton.h"

class CObjectsRegistrator : public QObject, public TSingleton<CObjectsRegistrator>
{
    Q_OBJECT
    friend class TSingleton<CObjectsRegistrator>;

public:
    void registerObject(QObject* pObject);
    int count() const { return m_setObjects.size(); }
    void destroy() override;

public slots:
    void slot_ObjectDestroyed(QObject* pObject);

private:
    CObjectsRegistrator() = default;
    QSet<QObject*> m_setObjects;
};
