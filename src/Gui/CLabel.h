#pragma once

// The program's label widgets, used as promoted widgets in the forms: a container whose one label fades out
// at its right edge instead of being cut, a label that runs a second wrapped text on after its own, a frame
// shown as a faded snapshot of itself, the sign-in label, and a container that glows behind its children's
// texts. And the small filter that swallows chosen event types. GUI thread only.

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QWidget>

class CTimerContainer;

namespace GUITOOLS
{
// Swallows the events of the chosen types while enabled.
class CEventFilter : public QObject
{
public:
    explicit CEventFilter(QObject* pParent);
    void addType(int nType) { m_setTypes.insert(nType); }
    void setEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool isEnabled() const { return m_bEnabled; }
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    QSet<int> m_setTypes;
    bool m_bEnabled = true;
};
} // namespace GUITOOLS

// Holds one label and paints it from a cached snapshot, whose right end fades out when the text is too
// long ("elideHeight" limits the fade to a strip at the bottom, the last line of a wrapped text).
class CElideWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CElideWidget(QWidget* pParent = nullptr);
    // The one label below the widget, found on first use; null (asserting) unless there is exactly one.
    QLabel* label();

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QPixmap _grab(bool bElide);

    GUITOOLS::CEventFilter* m_pFilter = nullptr;
    QLabel* m_pwLabel = nullptr;
    int m_nFadeWidth = 20;
    int m_nElideHeight = -1;
};

// A label that draws its "__alter_txt" after its own text, wrapped, the last visible line faded
// ("__alter_bold" makes it bold).
class CMultiRowElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};

// A frame that shows the snapshot it took of itself at its first show, at 60 % opacity (up to 100 % as its
// fade runs).
class CFadedLabel : public QFrame
{
    Q_OBJECT

public:
    explicit CFadedLabel(QWidget* pParent = nullptr);
    const QPixmap& snapshot() const { return m_pixmap; }
    double opacity() const;

public slots:
    void slot_runFade(bool bForward);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void _slot_doAnimation(qreal dValue);

private:
    QPixmap m_pixmap;
    CTimerContainer* m_timer = nullptr;
    bool m_bGrabbing = false;
};

// The browser's sign-in label.
class CLoginLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};

// Draws a soft glow ("glowSize", "glowColor", "glowCutSrc") behind the texts of its child labels, elided
// labels and combo boxes; read at the first paint.
class CShadowWidget : public QWidget
{
public:
    struct CHILD
    {
        QWidget* pwText = nullptr;
        QWidget* pw = nullptr;
        int nType = 0; // 1 label, 2 elided label, 3 combo box
        QRect rcPadding;
    };

    explicit CShadowWidget(QWidget* pParent = nullptr);
    QPixmap _getCachedShadow(CHILD& child);
    const QList<CHILD>& childs() const { return m_lstChilds; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void _readProperties();

    QColor m_glowColor;
    QRect m_rcGlowMargin;
    int m_nGlowSize = -1;
    bool m_bGlowCutSrc = false;
    QList<CHILD> m_lstChilds;
};
