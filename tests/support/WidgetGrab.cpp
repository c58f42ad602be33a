#include "support/WidgetGrab.h"

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace tz::test
{
QString grabFolder()
{
    return qEnvironmentVariable("TZ_GRAB_DIR");
}

bool grabWidget(QWidget* pWidget, const QString& strName)
{
    const QString strFolder = grabFolder();
    if (!pWidget || strFolder.isEmpty())
        return false;
    if (!pWidget->isVisible())
        pWidget->show();
    QWidget* pWindow = pWidget->window();
    if (!QTest::qWaitForWindowExposed(pWindow, 5000))
        return false;
    QTest::qWait(50); // let queued paints and layouts settle
    if (!QDir().mkpath(strFolder))
        return false;
    return pWidget->grab().save(QDir(strFolder).filePath(strName + ".png"), "PNG");
}
} // namespace tz::test
