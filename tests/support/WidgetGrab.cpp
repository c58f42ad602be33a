/*
 * Saves pictures of widgets for a person to look at, and does nothing unless a target folder is
 * set. grabWidget shows its widget and waits for it; the popup variants take the widgets as they
 * stand and compose them into one picture by their screen positions.
 */
#include "support/WidgetGrab.h"

#include <QDir>
#include <QPainter>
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

void grabWithPopup(QWidget* pView, QWidget* pPopup, const QString& strName)
{
    grabWithPopups(pView, {pPopup}, strName);
}

void grabWithPopups(QWidget* pView, const QList<QWidget*>& lstPopups, const QString& strName)
{
    if (grabFolder().isEmpty())
        return;
    const QPixmap pixView = pView->grab();
    // The picture grows to hold popups that stick out. With a 100x50 view and an 80x60 popup at
    // (-10, 20) it becomes 110x80, the view is drawn at (10, 0) and the popup at (0, 20).
    QRect rcAll(QPoint(0, 0), pixView.size());
    QList<QPair<QPoint, QPixmap>> lstGrabs;
    for (QWidget* pPopup : lstPopups)
    {
        const QPixmap pixPopup = pPopup->grab();
        const QPoint ptPopup = pPopup->mapToGlobal(QPoint(0, 0)) - pView->mapToGlobal(QPoint(0, 0));
        rcAll = rcAll.united(QRect(ptPopup, pixPopup.size()));
        lstGrabs << qMakePair(ptPopup, pixPopup);
    }
    QPixmap pix(rcAll.size());
    pix.fill(QColor(90, 90, 90));
    {
        QPainter painter(&pix);
        painter.drawPixmap(-rcAll.topLeft(), pixView);
        for (const auto& grab : lstGrabs)
            painter.drawPixmap(grab.first - rcAll.topLeft(), grab.second);
    }
    pix.save(QDir(grabFolder()).filePath(strName + QStringLiteral(".png")), "PNG");
}
} // namespace tz::test
