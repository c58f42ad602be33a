#pragma once

// The one implementation of IAbstract. A new object carries its creator's reference (count 1); the
// release that brings the count to 0 deletes it. An extra release on a dead count is a logged soft
// assertion and never deletes twice.

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "tools/CLogger.h"
#include "tools/IAbstract.h"

class CAbstract : public virtual IAbstract
{
public:
    CAbstract() : m_oLifeCounter(1) {}
    virtual ~CAbstract() = default;
    CAbstract(const CAbstract&) = delete;
    CAbstract& operator=(const CAbstract&) = delete;

    void addRef() override;
    void release() override;
    int ref() override { return m_oLifeCounter.loadRelaxed(); }
    int queryInterface(int nInterface, void** ppOut) override;

protected:
    // Drops one reference without deleting when the count would reach nMinimum; returns the new count,
    // or -1 when nothing was dropped because the count was already at nMinimum.
    int releaseAbove(int nMinimum);
    // Adds one reference only while the count is above nMinimum (for a weak link: an object whose last
    // handle went is not brought back); false when nothing was added.
    bool addRefAbove(int nMinimum);

private:
    QMutex m_oMutex;
    QAtomicInt m_oLifeCounter;
};

// The self-reference protocol of objects that are both a QObject and reference-counted (items,
// meta-folders, filters, undo states): the object keeps one reference on itself (count 2 after
// construction), lives on the GUI thread, and is deleted there through deleteLater() once only the
// self-reference is left, whatever thread dropped the last handle. TAbstractBase is CAbstract or a class
// derived from it (CAbstractTask for the items and meta-folders, which are background tasks as well).
template <class TQBase, class TAbstractBase = CAbstract>
class TQSelfReferenced : public TQBase, public TAbstractBase
{
public:
    using TAbstractBase::ref;

    TQSelfReferenced() : TQBase() { adoptSelf(); }
    template <class TFirst, class... TArgs>
        requires(!std::is_base_of_v<TQSelfReferenced, std::decay_t<TFirst>>)
    explicit TQSelfReferenced(TFirst&& first, TArgs&&... args)
        : TQBase(std::forward<TFirst>(first), std::forward<TArgs>(args)...)
    {
        adoptSelf();
    }

    void release() override
    {
        ASSERT(ref() > 1);
#if defined(__SANITIZE_THREAD__)
        // Whatever this thread did with the object comes before its deletion on the GUI thread: the two
        // are ordered by the event queue's lock inside Qt, which the thread sanitizer cannot see.
        __tsan_release(this);
#endif
        // The self-reference is never dropped: a handle released once too often only logs.
        if (TAbstractBase::releaseAbove(1) == 1)
            TQBase::deleteLater();
    }

protected:
#if defined(__SANITIZE_THREAD__)
    bool event(QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::DeferredDelete)
            __tsan_acquire(this);
        return TQBase::event(pEvent);
    }
#endif

private:
    void adoptSelf()
    {
        TAbstractBase::addRef();
        ASSERT(ref() == 2);
        if (QCoreApplication* pApp = QCoreApplication::instance())
        {
            if (TQBase::thread() != pApp->thread())
                TQBase::moveToThread(pApp->thread());
        }
    }

};

