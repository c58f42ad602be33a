/*
 * Passes the scene rectangle and the parent straight to QGraphicsScene.
 */
#include "Trees/CCalendarScene.h"

CCalendarScene::CCalendarScene(qreal dLeft, qreal dTop, qreal dWidth, qreal dHeight, QObject* pParent)
    : QGraphicsScene(dLeft, dTop, dWidth, dHeight, pParent)
{
}
