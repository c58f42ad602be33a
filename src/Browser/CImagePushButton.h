#pragma once

// The favourite mark on a thumbnail: a two-state picture button that cross-fades between its hovered
// and resting pictures and, when clicked to marked, lets the mark grow from nothing past its size and
// settle. Animations step on the shared 30 ms clock; a hover never cuts a click's animation short, and a
// second click reverses it where it stands. The owner's opacity value is read by address at every paint.
// GUI thread only.

#include <QGraphicsItem>
#include <QList>
#include <QObject>

#include "QLM.h"

class CImagePushButton : public QObject, public QGraphicsItem
{
    Q_OBJECT
    Q_INTERFACES(QGraphicsItem)

public:
    enum ANIMATION_TYPE
    {
        ANIM_NONE = 0,
        ANIM_HOVER = 1,
        ANIM_PRESS = 2,
    };

    // Mode THUMB_BROWSER has the favourite pictures; the other modes have none. pdOpacity may be null
    // (full opacity).
    CImagePushButton(double* pdOpacity, QGraphicsItem* pParent, QLM::THUMBNAIL_MODE eMode);
    ~CImagePushButton() override;

    // Sets the state without animation, signal or repaint (the stored mark).
    void setState(int nState) { m_nState = nState; }
    int state() const { return m_nState; }
    void runAnimation(ANIMATION_TYPE eType);

    ANIMATION_TYPE animation() const { return m_eAnimation; }
    double progress() const { return m_dProgress; }
    bool isHovered() const { return m_bHovered; }

    QRectF boundingRect() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

signals:
    // After every click, with the new state.
    void signal_SateChanged(int nState);

public slots:
    void slot_Animation();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* pEvent) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* pEvent) override;

    // The picture of the index into m_listStates; null (after an assertion) when it is missing.
    QPixmap _picture(int nIndex) const;
    void _drawPicture(QPainter* pPainter, int nIndex) const;
    void _crossFade(QPainter* pPainter, int nFrom, int nTo, double dOpacity, double dProgress) const;

    int m_nState = 0;
    bool m_bHovered = false;
    // Picture ids (CSettings::IMAGE_ID): 0 marked and hovered, 1 not marked and hovered, 2 marked,
    // 3 not marked.
    QList<int> m_listStates;
    double* m_pdOpacity = nullptr;
    ANIMATION_TYPE m_eAnimation = ANIM_NONE;
    double m_dStep = 0.0;
    double m_dProgress = 0.0;
    bool m_bTickConnected = false;
};
