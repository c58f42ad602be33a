#pragma once

// The program's top-level frames by number (QLM::FRAMEID): each is made on first use, found again by its
// number, shown and brought to the front, and forgotten once it has closed; when the frame the user was
// working in closes, the one that was current before it comes back. The manager follows the keyboard focus
// to know the current frame, and names the current frame to the single-instance application as the window
// whose closing it watches. The command manager owns it and is its only user. GUI thread only.
//
// CORE links no frame folder: the frames are made by creators that the main frame library registers, one
// per number. Every frame sets its number as the property "__CFrameManager_QLM::FRAMEID".
//
// A close is booked on the next pass of the event loop, and only when the frame is then hidden or gone: a
// frame that refused its close stays in the table and is reused. The editor has no close watch at all; it
// leaves the table when its object goes.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "QLM.h"

class QtSingleApplication;

class CFrameManager : public QObject
{
    Q_OBJECT

public:
    // Makes a new top-level frame (no parent) that carries its number.
    using FCreator = std::function<QWidget*()>;

    explicit CFrameManager(QObject* pParent = nullptr);
    // Deletes the frames still open, without bringing any back.
    ~CFrameManager() override;

    // The creator of a number for every manager made afterwards and for those without their own; an empty
    // function removes it. The main frame library registers them at start-up.
    static void setDefaultCreator(QLM::FRAMEID eId, FCreator fnCreate);
    // This manager's own creator of a number, before the default one (tests use it); empty removes it.
    void setCreator(QLM::FRAMEID eId, FCreator fnCreate);

    // Makes the frame when there is none yet and shows it; with bShow brings it to the front and makes it
    // the current frame. Drops the picture loads queued for the views left behind. False for a number
    // without a frame class or a frame that does not carry its number (nothing is kept then).
    bool activate(QLM::FRAMEID eId, bool bShow);

    // The open frame of that number (0: the current frame) as a T; null when there is none or it is
    // another class.
    template <class T> T* frame(QLM::FRAMEID eId = QLM::FRAME_INVALID) const
    {
        const QLM::FRAMEID eKey = eId == QLM::FRAME_INVALID ? m_eCurrentView : eId;
        return qobject_cast<T*>(m_mapFrames.value(eKey, nullptr));
    }

    QLM::FRAMEID currentView() const { return m_eCurrentView; }
    QLM::FRAMEID lastActive() const { return m_eLastActive; }
    // The number of open frames.
    int count() const { return int(m_mapFrames.size()); }

    // The close watch; always false, so the frame still gets its close event.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private slots:
    void _slot_frameDestroyed(QObject* pObject);
    void _slot_focusChanged(QWidget* pOld, QWidget* pNow);

private:
    QWidget* _createFrame(QLM::FRAMEID eId) const;
    // The bookkeeping after a frame closed or went.
    void _onClosed(QObject* pFrame, QLM::FRAMEID eId);
    // Books a close on the next pass, when the frame is then hidden or gone.
    void _checkClosedLater(QWidget* pFrame, QLM::FRAMEID eId);
    void _nameActivationWindow(QWidget* pFrame);
    static QLM::FRAMEID frameIdOf(const QObject* pObject);

    QLM::FRAMEID m_eLastActive = QLM::FRAME_INVALID;
    QLM::FRAMEID m_eCurrentView = QLM::FRAME_INVALID;
    QtSingleApplication* m_pApplication = nullptr;
    QMap<QLM::FRAMEID, QWidget*> m_mapFrames;
    QMap<QLM::FRAMEID, FCreator> m_mapCreators;
};
