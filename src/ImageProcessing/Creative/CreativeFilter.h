#pragma once

// What the creative filters share: the argument checks their filter() begins with, and the small lock
// over the parameters the panel writes on the GUI thread while a worker previews or applies.

#include <QColor>
#include <QMutex>
#include <QMutexLocker>
#include <QRect>
#include <QString>

#include <exception>
#include <functional>

#include "QLM.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

class CFIBitmap;
class QWidget;

// Disconnects the filter (this) from every direct child of the closing panel; a failure is logged under
// the call's own text.
#define TZ_DISCONNECT_FROM_PANEL(pPanel)                                                                       \
    do                                                                                                         \
    {                                                                                                          \
        if (QWidget* pClosing = (pPanel))                                                                      \
            for (QObject* item : pClosing->children())                                                         \
                VERIFY(g_disconnect(this, 0, item, 0));                                                        \
    } while (false)

// Bad argument or rectangle, and wrong pixel format, as filter() answers them.
constexpr QLM::RESULTS REZ_FILTER_BAD_ARGUMENT = 9;
constexpr QLM::RESULTS REZ_FILTER_BAD_FORMAT = 10;

// The checks, in this order: a null bitmap (9); a depth other than 32 bits (10); rows wider than four
// bytes a pixel (10), which the filters' pointer arithmetic cannot follow; a rectangle not wholly inside
// both bitmaps, an empty one included (9). REZ_OK when all pass. A failure logs "ASSERT(0) == 0" with the
// calling filter's place in the log (pass them through TZ_CHECK_FILTER_ARGUMENTS).
QLM::RESULTS g_checkFilterArguments(CFIBitmap* pSource, CFIBitmap* pDestination, const QRect& rect,
                                    const char* file, int nLine, const char* function);

#define TZ_CHECK_FILTER_ARGUMENTS(source, destination, rect)                                                  \
    g_checkFilterArguments((source), (destination), (rect), __FILE__, __LINE__, Q_FUNC_INFO)

// Logs an exception caught at a filter's boundary, with the filter's function.
void g_logFilterException(const char* szWhere, const char* szWhat);

// Runs fn, which answers a QLM::RESULTS, at the boundary where a filter calls OpenCV: an exception thrown
// inside (cv::Exception is a std::exception) is logged and answered with 1, which the processor reports as
// a failed picture and saves nothing.
template <typename Fn>
QLM::RESULTS g_guardedFilterCall(const char* szWhere, Fn&& fn)
{
    try
    {
        return fn();
    }
    catch (const std::exception& e)
    {
        g_logFilterException(szWhere, e.what());
        return 1;
    }
}

// The parameters a filter shares between the panel (GUI thread) and its worker calls: the GUI side writes
// under the lock, the worker takes a copy at the entry of prepare, makePreview or filter and works on that,
// so neither side ever waits for the other's work.
template <typename T>
class TGuardedParams
{
public:
    TGuardedParams() = default;
    explicit TGuardedParams(const T& value) : m_value(value) {}

    T copy() const
    {
        QMutexLocker locker(&m_oLock);
        return m_value;
    }
    // Runs fn(T&) under the lock and answers what it answers.
    template <typename Fn>
    auto update(Fn fn)
    {
        QMutexLocker locker(&m_oLock);
        return fn(m_value);
    }

private:
    mutable QMutex m_oLock;
    T m_value{};
};

// The modal dialogs the panels open, replaceable so that tests answer them. GUI thread.
// The colour dialog opened with initial, parented to pParent; an invalid colour when it was cancelled.
using FColourChooser = std::function<QColor(const QColor& initial, QWidget* pParent)>;
// The open-file dialog; an empty path when it was cancelled.
using FFileChooser = std::function<QString(QWidget* pParent, const QString& strCaption, const QString& strFolder,
                                           const QString& strFilter)>;

QColor g_chooseColour(const QColor& initial, QWidget* pParent);
QString g_chooseOpenFile(QWidget* pParent, const QString& strCaption, const QString& strFolder,
                         const QString& strFilter);
// An empty function gives back Qt's own dialog.
void g_setColourChooser(FColourChooser fnChooser);
void g_setFileChooser(FFileChooser fnChooser);
