#pragma once

// The date navigator of the browser window: a header with the title of the period on display, an arrow on
// each side of it and one page of cells below. The arrows slide to the previous or next period, a double
// click on a cell zooms into it and a click on the header zooms out (decade, year, month); every page
// change is a 400 ms animation on the shared animation clock, with the old and the new header
// cross-fading. The keyboard moves a current cell and turns pages. Clicks build a selection of dates
// whose calendar folders are announced as a FoldersList 100 ms after the last change. GUI thread only.

#include <QDate>
#include <QGraphicsView>
#include <QList>
#include <QRectF>
#include <QTimer>
#include <QVariant>

#include "Provider/CCalendarDate.h"
#include "Trees/CTreeNavigator.h"

class CCalendarBody;
class CCalendarButton;
class CCalendarScene;
class CTimeLine;

class CCalendar : public QGraphicsView, public CTreeNavigator
{
    Q_OBJECT

public:
    // The running page change.
    enum ANIM_TYPE
    {
        ANIM_BACK = 0,
        ANIM_FORWARD = 1,
        ANIM_ZOOM_IN = 2,
        ANIM_ZOOM_OUT = 3,
    };

    explicit CCalendar(QWidget* pParent = nullptr);
    ~CCalendar() override;

    // Where "today" comes from, so that the start page can be tested; null restores the system's date.
    static void setTodaySource(QDate (*pToday)());

    bool selectFolder(const FolderItemContainer& folder, bool bReplace, bool bEdit, bool bReload) override;
    int folderType() override;
    void clearSelection() override;
    void refresh() override;
    bool restoreState(const QVariant& state) override;
    QVariant saveState() override;
    bool isVisible() override;

    // What the view shows, for the browser's status and for tests.
    const CCalendarDate& pageDate() const { return m_date; }
    QLM::CALENDAR_STATE zoomLevel() const { return m_eState; }
    const CCalendarDate& currentDate() const { return m_dateCurrent; }
    const QList<CCalendarDate>& selectedDates() const { return m_listSelectedDates; }
    CCalendarBody* body() const { return m_pBody; }
    CCalendarBody* incomingBody() const { return m_pBodyNext; }
    CCalendarButton* header() const { return m_pHeader; }
    CCalendarButton* incomingHeader() const { return m_pHeaderNext; }
    CCalendarButton* leftArrow() const { return m_pLeft; }
    CCalendarButton* rightArrow() const { return m_pRight; }
    CTimeLine* timeLine() const { return m_pTimeLine; }
    int animationType() const { return m_nAnimType; }
    bool isEmissionPending() const { return m_timerEmitter.isActive(); }

signals:
    void signal_foldersSelected(QVariant folders);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private slots:
    void slot_clickedLeftButton();
    void slot_clickedRightButton();
    void slot_clickedHeader();
    void slot_ItemClicked();
    void slot_Animation(qreal dValue);
    void slot_AnimFinished();
    void slot_ZoomIn(QRectF rect, CCalendarDate date, bool bZoomIn);
    void slot_NeedEmitSlected();
    void slot_resetSelection();

private:
    void _rebuildItems();
    void makeNewBody();
    void _connectItems();
    void _updateHints(CCalendarButton* pHeader);
    void _startAnimLeftRight(int nDirection);
    // The incoming header of a page change, over the header shown and still invisible.
    void _makeNextHeader();
    // The page the keyboard and the clicks work on: the incoming one while a page changes.
    CCalendarBody* _activeBody() const { return m_pBodyNext ? m_pBodyNext : m_pBody; }
    void _deleteItem(CCalendarButton*& pItem);
    void _deleteBody(CCalendarBody*& pBody);

    CCalendarScene* m_pScene = nullptr;
    CCalendarButton* m_pLeft = nullptr;
    CCalendarButton* m_pRight = nullptr;
    CCalendarButton* m_pHeader = nullptr;
    CCalendarButton* m_pHeaderNext = nullptr;
    CCalendarBody* m_pBody = nullptr;
    CCalendarBody* m_pBodyNext = nullptr;
    QLM::CALENDAR_STATE m_eState = QLM::CS_DECADE;
    CTimeLine* m_pTimeLine = nullptr;
    int m_nAnimType = ANIM_BACK;
    int m_nBodyWidth = 0;
    int m_nBodyHeight = 0;
    int m_nBodyLeft = 0;
    int m_nBodyTop = 0;
    QRectF m_rectZoom;
    CCalendarDate m_date;
    CCalendarDate m_dateCurrent;
    QList<CCalendarDate> m_listSelectedDates;
    QTimer m_timerEmitter;
    bool m_bNeedRebuild = false;
};
