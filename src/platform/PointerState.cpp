/*
 * Answers from the installed source function when there is one, else from Qt's cursor position and
 * mouse buttons.
 */
#include "PointerState.h"

#include <QCursor>
#include <QGuiApplication>

namespace
{
std::function<SPointerState()>& source()
{
    // Built on first use, empty.
    static std::function<SPointerState()> s_source;
    return s_source;
}
} // namespace

SPointerState g_pointerState()
{
    if (source())
        return source()();
    return {QCursor::pos(), QGuiApplication::mouseButtons()};
}

void g_setPointerStateSource(std::function<SPointerState()> sourceFn)
{
    source() = std::move(sourceFn);
}
