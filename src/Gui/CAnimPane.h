#pragma once

// The page that stands in for a pane of the pane splitter while it expands or collapses: snapshots of the
// pane's two pages, painted as the body sliding under the header with a growing vertical blur, the two
// headers cross-fading, one marked widget turning by 90 degrees, and marked floating widgets kept visible
// as labels that follow the page. The splitter feeds it the animation value and deletes it at the end.

#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace GUITOOLS
{
class CEventFilter;
}

namespace PANESPLITTER
{
class CAnimPane : public QWidget
{
    Q_OBJECT

public:
    CAnimPane(QStackedWidget* psw, bool bExpand, const int nNewHeight, const int nOldHeight);
    ~CAnimPane() override;

    qreal value() const { return m_dValue; }
    const QList<QLabel*>& popups() const { return m_listPopups; }
    bool hasTurningPicture() const { return !m_pixRotate.isNull(); }

public slots:
    void slot_doAnimation(qreal dValue);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    QPixmap m_pixBody;
    QPixmap m_pixHeaderTo;
    QPixmap m_pixHeaderFrom;
    QPixmap m_pixRotate;
    QRectF m_rcRotate;
    bool m_bExpand = false;
    qreal m_dValue = 0;
    int m_nHeaderH = 0;
    QList<QLabel*> m_listPopups;
    GUITOOLS::CEventFilter* m_pFilter = nullptr;
};
} // namespace PANESPLITTER
