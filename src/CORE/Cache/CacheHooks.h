#pragma once

// The two places where the caches reach code of later layers. Each hook is set once by its owner when
// that is created (the content provider, the thumbnail extractor) and may run on any thread; until it is
// set, the call does nothing.

#include <QSize>
#include <QtGlobal>

#include <functional>

// Set by the content provider: looks its cached picture item of the id up, never creating one, and makes
// it emit signal_ItemUpdated; a picture without a cached item is skipped.
using FImageChangedHook = std::function<void(quint64 nImageId)>;
void g_setImageChangedHook(FImageChangedHook hook);
// A picture's decoded bitmap has left the decoded-picture cache: views that show it must ask again. Runs
// under the cache's lock; the hook then takes the provider's cache lock and the item's lock.
void g_notifyImageChanged(quint64 nImageId);

// Set by the thumbnail extractor: its request with an empty list of items and the size, which drops all
// pending extraction.
using FExtractionRequestHook = std::function<void(const QSize& size)>;
void g_setExtractionRequestHook(FExtractionRequestHook hook);
void g_requestEmptyExtraction(const QSize& size);
