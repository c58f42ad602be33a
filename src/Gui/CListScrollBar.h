#pragma once

// A scroll bar that marks where the thumbnail list's categories begin, and the fading title labels shown
// beside it. The list's scene computes the markers; each is a grey line across the bar at the category's
// place on the track, and a click on a label scrolls to its category. GUI thread only.

#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QTimer>

class QEvent;
class QPaintEvent;

struct SListMarker
{
    // The bar's value at which the category's top reaches the top of the view, over the scroll range.
    double dScrollFraction = 0;
    // The category's top over the scene's height.
    double dTrackFraction = 0;
    QString strTitle;
    bool bFlag = false;
};
using tListMarkers = QList<SListMarker>;
Q_DECLARE_METATYPE(tListMarkers)

class CListScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit CListScrollBar(QWidget* pParent = nullptr);

    // Markers at the very top (scroll fraction up to 1e-6) get no line.
    void setMarkers(const tListMarkers& lstMarkers);
    const tListMarkers& markers() const { return m_lstMarkers; }

    static QColor lineColor() { return QColor(153, 153, 153); }

signals:
    // The cursor's screen position while it is over the bar; (-1, -1) when it leaves.
    void signal_Hover(QPoint ptGlobal);

public slots:
    // Scrolls to the category of the marker label that sent the click.
    void slot_MarkerClicked();

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    tListMarkers m_lstMarkers;
    int m_nReserved = 0;
};

class CScrollBarMarker : public QPushButton
{
    Q_OBJECT

public:
    enum ANIMATION
    {
        ANIM_NONE = 0,
        ANIM_FADE_IN = 3,
        ANIM_FADE_OUT = 4
    };

    // The second fraction is not kept.
    CScrollBarMarker(QWidget* pParent, CListScrollBar* pBar, double dScrollFraction, double dUnused,
                     const QString& strTitle);
    ~CScrollBarMarker() override;

    void showAnimated();
    void hideAnimated();
    void setTextPixelSize(int nPixels);

    double scrollFraction() const { return m_dScrollFraction; }
    double opacity() const { return m_dOpacity; }
    int animation() const { return m_nAnimation; }
    const QPixmap& shownPixmap() const { return m_pmShown; }
    const QFont& textFont() const { return m_font; }

signals:
    void signal_Destroy();
    void signal_Hover(QPoint ptGlobal);

private slots:
    void slot_Timer();

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    int m_nAnimation = ANIM_NONE;
    QTimer m_timer;
    double m_dScrollFraction = 0;
    double m_dOpacity = 0;
    int m_nCounter = 0;
    int m_nStep = 1;
    int m_nStepCount = 10;
    QFont m_font;
    QColor m_lineColor = QColor(153, 153, 153);
    QColor m_glowColor = QColor(Qt::transparent);
    QPixmap m_pmShown;
    QPixmap m_pmFull;
    QString m_strTitle;
    CListScrollBar* m_pBar = nullptr;
};
