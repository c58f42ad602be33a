#pragma once

// What the tests of the thumbnail text items share: a shown, active view over a scene, keys sent the way
// the keyboard sends them (to an open popup first), the frame-actions command recorded, ticks of the
// animation clock.

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QList>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "CCmdManager.h"
#include "support/GuiFixtures.h"

namespace tz::test
{
// Records every command 29 with its flag while alive; fnProbe runs inside the command, as the frame's
// handler would.
class CActionsRecorder
{
public:
    explicit CActionsRecorder(std::function<void()> fnProbe = {}) : m_fnProbe(std::move(fnProbe))
    {
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS,
                                                     [this](bool bChecked, void* pData)
                                                     {
                                                         m_lstFlags << bChecked;
                                                         m_lstData << pData;
                                                         if (m_fnProbe)
                                                             m_fnProbe();
                                                         return 0;
                                                     });
    }
    ~CActionsRecorder() { CCmdManager::getInstance().setCommandHandler(QLM::CMD_ENABLE_ACTIONS, {}); }
    CActionsRecorder(const CActionsRecorder&) = delete;
    CActionsRecorder& operator=(const CActionsRecorder&) = delete;

    QList<bool> m_lstFlags;
    QList<void*> m_lstData;

private:
    std::function<void()> m_fnProbe;
};

// A shown and active view over a scene of 600 x 400: a plain view, or the thumbnail list with no list of
// its own.
template <class TView>
struct TSceneView
{
    TSceneView()
    {
        scene.setSceneRect(0, 0, 600, 400);
        scene.setBackgroundBrush(QColor(240, 240, 240));
        view.setScene(&scene);
        view.resize(620, 420);
        view.show();
        view.activateWindow();
        active = QTest::qWaitForWindowActive(&view);
        view.setFocus();
    }

    // Where the keyboard sends keys: the open popup, else the view.
    QWidget* keyTarget() const
    {
        QWidget* pPopup = QApplication::activePopupWidget();
        return pPopup ? pPopup : const_cast<TView*>(&view);
    }
    void key(Qt::Key nKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(keyTarget(), nKey, modifiers);
    }
    // Letters outside ASCII go as text-only presses, the way an input method delivers them.
    void type(const QString& strText)
    {
        for (const QChar ch : strText)
        {
            if (ch.unicode() < 128 && ch != QLatin1Char('\n'))
            {
                QTest::keyClicks(keyTarget(), QString(ch));
                continue;
            }
            const Qt::Key nKey = ch == QLatin1Char('\n') ? Qt::Key_Return : Qt::Key_unknown;
            QKeyEvent press(QEvent::KeyPress, nKey, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(keyTarget(), &press);
            QKeyEvent release(QEvent::KeyRelease, nKey, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(keyTarget(), &release);
        }
    }
    void clickScene(const QPointF& ptScene)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.mapFromScene(ptScene));
    }

    QGraphicsScene scene;
    TView view;
    bool active = false;
};
using SSceneView = TSceneView<QGraphicsView>;

inline void tick(int nTimes)
{
    for (int i = 0; i < nTimes; ++i)
        tickAnimationClock();
}
} // namespace tz::test
