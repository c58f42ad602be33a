#include "Cache/CacheHooks.h"

#include <QMutex>
#include <QMutexLocker>

namespace
{
QMutex s_hooksMutex;
FImageChangedHook s_imageChangedHook;
FExtractionRequestHook s_extractionRequestHook;

// The hooks run on a copy taken under the lock, so that no lock of ours is held while they run.
template <class THook> THook copyOf(const THook& hook)
{
    QMutexLocker locker(&s_hooksMutex);
    return hook;
}

template <class THook> void store(THook& target, THook hook)
{
    QMutexLocker locker(&s_hooksMutex);
    target = std::move(hook);
}
} // namespace

void g_setImageChangedHook(FImageChangedHook hook)
{
    store(s_imageChangedHook, std::move(hook));
}

void g_notifyImageChanged(quint64 nImageId)
{
    if (const FImageChangedHook hook = copyOf(s_imageChangedHook))
        hook(nImageId);
}

void g_setExtractionRequestHook(FExtractionRequestHook hook)
{
    store(s_extractionRequestHook, std::move(hook));
}

void g_requestEmptyExtraction(const QSize& size)
{
    if (const FExtractionRequestHook hook = copyOf(s_extractionRequestHook))
        hook(size);
}
