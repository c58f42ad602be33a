#pragma once

// The scene of the date navigator: the header, the two arrows and the page shown (with the incoming page
// while the page changes). GUI thread only.

#include <QGraphicsScene>

class CCalendarScene : public QGraphicsScene
{
    Q_OBJECT

public:
    CCalendarScene(qreal dLeft, qreal dTop, qreal dWidth, qreal dHeight, QObject* pParent = nullptr);
};
