#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace tz::test
{
// Shows the widget, waits until the window system has exposed it and saves its grab as
// "<name>.png" into the folder named by TZ_GRAB_DIR. Without that variable nothing is saved and
// the call answers false, so tests may call it always; a person looks at the pictures under
// `TZ_GRAB_DIR=/tmp/grabs QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/test_...`.
bool grabWidget(QWidget* pWidget, const QString& strName);

// The folder of TZ_GRAB_DIR, empty when unset.
QString grabFolder();

// Saves the view's grab with the popup drawn where it stands on the screen, as "<name>.png" into the
// folder of TZ_GRAB_DIR; nothing without that variable.
void grabWithPopup(QWidget* pView, QWidget* pPopup, const QString& strName);
// The same with several popups (a menu and its open submenu), drawn in list order.
void grabWithPopups(QWidget* pView, const QList<QWidget*>& lstPopups, const QString& strName);
} // namespace tz::test
