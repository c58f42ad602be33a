#pragma once

// The common base of the frames that show the pictures of an open request one at a time: the viewer, the
// editor and the slide show. It keeps the request and the position of the current picture, moves through
// the list with wrap-around, lets a subclass delay the actual switch until the user stops switching, asks
// the background extractor to decode the neighbours ahead, and follows the meta folder that produced the
// list. It shows nothing itself: the subclass does in _resetCurrentImage, the base decides when.
//
// GUI thread only. The meta folder announces changes from a worker; the automatic connection queues them.

#include <QEvent>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "CMainWindow.h"
#include "CmdRequests.h"
#include "Settings/CSettings.h"

class QAction;
class QActionGroup;

namespace VIEWER
{
class CFrame_Base : public CMainWindow
{
    Q_OBJECT

public:
    // Where a pre-load request goes instead of the extractor while set (tests); empty restores the extractor.
    using FPreloadSink = std::function<void(const QList<ImageItemContainer>&, const QSize&)>;
    static void setPreloadSink(FPreloadSink fnSink);

    explicit CFrame_Base(QWidget* pParent = nullptr);

    bool event(QEvent* pEvent) override;
    bool isUndoSupported() override;
    // The current picture alone, or nothing when no picture is shown.
    QList<TIfaceContainer<CImageItem>> selectedImages() override;

    // 0 means 300 ms; a negative value switches the delay off (every switch then happens at once).
    void enableSwitchingTimeout(int nMsec);

    // Takes a new request (copied); true when taken. A negative nCurrent keeps the picture shown now when it
    // is in the new list. The request stays the caller's.
    virtual bool loadImages(const VIEWER::OPEN_DATA* pData);

    // The current picture, or an empty handle when none is shown.
    ImageItemContainer currentImage();

protected:
    // Lays out the subclass's panels; called on every resize before the base handles it.
    virtual void _placePanels();

public slots:
    // Switches to position n; true when it did.
    virtual bool slot_showImage(int n);
    virtual void slot_showNext();
    void slot_showPrev();
    void slot_showLast();
    void slot_showFirst();

protected:
    // Switches now, or (with the switching timer and unless bNow) when the user stops switching.
    virtual bool _tryReset(ImageItemContainer& next, ImageItemContainer& prev, bool bNow);
    // Shows next in place of prev; true when it did.
    virtual bool _resetCurrentImage(ImageItemContainer& next, ImageItemContainer& prev) = 0;
    // The meta folder's content changed (once per 100 ms burst).
    virtual void _onMetaFolderUpdated();

    // The neighbour of position n with wrap-around; 0 for an empty list.
    int _genNextIdx(int n, bool bForward);
    // Asks the extractor for up to m_nCacheCount pictures from nStart in the direction of travel.
    void _fillCache(int nStart, bool bForward, QSize size);

signals:
    void signal_currentImageChanged(int n);

private slots:
    void _slot_resetCurrentImage();
    void _slot_metaFolderUpdated();

protected:
    VIEWER::OPEN_DATA m_stcData;
    QSize m_szCache{-1, -1};
    int m_nCacheCount = 0;
    QString m_sFolderCaption;
    QString m_sFolderNames;
    // The same names one by one (empty with the names).
    QStringList m_lstFolderNames;
    int m_eFolderType = 9;
    ImageItemContainer m_imgPrev;
    ImageItemContainer m_imgNext;
    QTimer* m_pTimerNextImg = nullptr;
    QTimer* m_pTimerDelayUpdate = nullptr;

private:
    bool _isValidPosition(int n) const { return n >= 0 && n < m_stcData.lstImages.size(); }
};
} // namespace VIEWER

// A checkable menu entry bound to the settings entry (group id, the viewer's 25 unless given; key), added to
// the widget and, when given, to the group. The entry, owned by the widget; null without a widget.
QAction* g_addSettingAction(QWidget* pWidget, const QString& key, const QString& text, QActionGroup* pGroup,
                            CSettings::SETTING_ID id = CSettings::SETTING_WND_VIEWER);
