/*
 * Checks reference counting through handles, for plain objects and for QObjects that hold a
 * reference to themselves. A plain object starts at one reference and is deleted by the last
 * release. The QObject kind starts at two; dropping to one only queues its deletion, which happens
 * when deferred deletes are processed on the GUI thread. Deletions are observed through counters
 * in destructors and through QPointer, which turns null when its object dies. The counters are
 * global, so tests reset them before use.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include <gtest/gtest.h>

#include <thread>

#include "support/TestEnvironment.h"
#include "tools/CAbstract.h"
#include "tools/TIfaceContainer.h"
#include "tools/TPointerToIface.h"

namespace
{
int g_nPlainDeleted = 0;

class CPlain : public CAbstract
{
public:
    ~CPlain() override { ++g_nPlainDeleted; }
};

// Q_OBJECT in a source file needs the generated .moc included at the end of that same file.
class CSelfReferenced : public TQSelfReferenced<QObject>
{
    Q_OBJECT
public:
    CSelfReferenced() = default;
};

struct CArrayCounter
{
    static inline int s_nDeleted = 0;
    ~CArrayCounter() { ++s_nDeleted; }
};

// Delivers only the queued deleteLater requests, so the tests need no running event loop. It is
// called from the main thread, where the objects live.
void pumpDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

TEST(ObjectModel, HandleWithoutAddRefOwnsTheCreatorsReference)
{
    g_nPlainDeleted = 0;
    {
        // false means that the handle takes over the reference the object was created with. Adding
        // another would leave the count at 2 and the object would never be deleted.
        TIfaceContainer<CPlain> h(new CPlain, false);
        EXPECT_EQ(h->ref(), 1);
    }
    EXPECT_EQ(g_nPlainDeleted, 1);
}

TEST(ObjectModel, CopiesAndAssignmentsKeepTheCountExact)
{
    g_nPlainDeleted = 0;
    TIfaceContainer<CPlain> a(new CPlain, false);
    {
        TIfaceContainer<CPlain> b(a);
        EXPECT_EQ(a->ref(), 2);
        TIfaceContainer<CPlain> c;
        c = b;
        EXPECT_EQ(a->ref(), 3);
        // Releasing the old pointer before adding to the new one is harmless only while other
        // handles exist; the count must come out unchanged either way.
        c = c; // self-assignment must not delete
        EXPECT_EQ(a->ref(), 3);
        // Assigning the raw pointer adds a reference just as a handle does, while the one c held
        // is dropped: 3 stays 3.
        c = a.getIface();
        EXPECT_EQ(a->ref(), 3);
    }
    EXPECT_EQ(a->ref(), 1);
    TIfaceContainer<CPlain> other(new CPlain, false);
    a = other; // the old object goes
    EXPECT_EQ(g_nPlainDeleted, 1);
    EXPECT_EQ(other->ref(), 2);
}

TEST(ObjectModel, EmptyHandlesAreNeutral)
{
    tz::test::CMessageCapture capture;
    g_bLogging = true;
    TIfaceContainer<CPlain> empty;
    TIfaceContainer<CPlain> copy(empty);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(copy.getIface(), nullptr);
    EXPECT_EQ(copy.operator->(), nullptr);
    g_bLogging = false;
    // Creating, copying and querying an empty handle is silent; the single line comes from
    // operator->.
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().startsWith("LOG:  \"ASSERT(m_pIface) == 0\t (logged from "));
}

TEST(ObjectModel, QueryInterface)
{
    TIfaceContainer<CPlain> h(new CPlain, false);
    // A marker address that is never dereferenced; an unknown id must leave it in place.
    void* pOut = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(h->queryInterface(1, &pOut), 1);
    EXPECT_EQ(pOut, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(h->queryInterface(0, &pOut), 0);
    EXPECT_EQ(pOut, static_cast<IAbstract*>(h.getIface()));
    // The successful query added no reference, so the caller has none to release.
    EXPECT_EQ(h->ref(), 1);
}

TEST(ObjectModel, ExtraReleaseIsASoftAssertionNotADoubleDelete)
{
    g_nPlainDeleted = 0;
    tz::test::CMessageCapture capture;
    g_bLogging = true;
    // An object kept alive by an outer reference; one release too many on the QObject kind must not
    // drop the self-reference.
    auto* pObject = new CSelfReferenced;
    QPointer<CSelfReferenced> guard(pObject);
    pObject->release(); // 2 -> 1: deleteLater queued
    pObject->release(); // extra: logged, nothing dropped
    // The count stays at 1, the object's own reference, which goes only with the queued deletion.
    EXPECT_EQ(pObject->ref(), 1);
    g_bLogging = false;
    EXPECT_TRUE(capture.contains("ASSERT(ref() > 1) == 0"));
    pumpDeferredDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST(ObjectModel, QObjectStartsAtTwoAndDiesOnTheGuiThread)
{
    QPointer<CSelfReferenced> guard;
    {
        TIfaceContainer<CSelfReferenced> h(new CSelfReferenced, false);
        guard = h.getIface();
        EXPECT_EQ(h->ref(), 2);
        EXPECT_EQ(h->thread(), QCoreApplication::instance()->thread());
    }
    // Leaving the block took the count from 2 to 1, which queues the deletion but does not carry
    // it out.
    EXPECT_FALSE(guard.isNull()) << "deleted before the event loop ran";
    pumpDeferredDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST(ObjectModel, QObjectReleasedOnAWorkerIsDeletedOnTheGuiThread)
{
    QPointer<CSelfReferenced> guard;
    std::thread::id deletedOn;
    {
        auto* pObject = new CSelfReferenced;
        guard = pObject;
        // Connected without a context object, the lambda runs directly in the thread that destroys
        // the object, so the stored id names that thread.
        QObject::connect(pObject, &QObject::destroyed, [&] { deletedOn = std::this_thread::get_id(); });
        TIfaceContainer<CSelfReferenced> h(pObject, false);
        std::thread worker([h]() mutable { h = nullptr; });
        // the worker's copy is released there; ours here
        worker.join();
    }
    EXPECT_FALSE(guard.isNull());
    pumpDeferredDeletes();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(deletedOn, std::this_thread::get_id());
}

TEST(ObjectModel, QObjectCreatedOnAWorkerMovesToTheGuiThread)
{
    QThread* pThread = nullptr;
    CSelfReferenced* pObject = nullptr;
    std::thread worker([&] {
        pObject = new CSelfReferenced;
        // Read on the worker right after construction: the object must already belong to the GUI
        // thread, because the worker has no event loop to deliver its deletion.
        pThread = pObject->thread();
    });
    worker.join();
    EXPECT_EQ(pThread, QCoreApplication::instance()->thread());
    QPointer<CSelfReferenced> guard(pObject);
    pObject->release();
    pumpDeferredDeletes();
    EXPECT_TRUE(guard.isNull());
}

TEST(ObjectModel, PointerToIfaceDeletesWithTheRightForm)
{
    {
        TIfaceContainer<TPointerToIface<QString>> h(new TPointerToIface<QString>(new QString("x")), false);
        EXPECT_EQ(*h->value(), "x");
        EXPECT_FALSE(h->isArray());
    }
    CArrayCounter::s_nDeleted = 0;
    {
        // true marks the pointer as an array, so it must be freed with delete[]; the count of 3
        // shows that each element's destructor ran.
        TIfaceContainer<TPointerToIface<CArrayCounter>> h(
            new TPointerToIface<CArrayCounter>(new CArrayCounter[3], true), false);
    }
    EXPECT_EQ(CArrayCounter::s_nDeleted, 3);
}

TEST(ObjectModel, ConcurrentCopiesKeepTheCount)
{
    g_nPlainDeleted = 0;
    TIfaceContainer<CPlain> h(new CPlain, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&h] {
            for (int i = 0; i < 10000; ++i)
            {
                // Each pass adds and drops one reference, 80000 pairs over 8 threads. A count that
                // was not atomic could lose updates and end at another value than 1, or reach 0
                // and delete the object early.
                TIfaceContainer<CPlain> copy(h.getIface());
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(h->ref(), 1);
    EXPECT_EQ(g_nPlainDeleted, 0);
}

#include "ObjectModel_test.moc"
