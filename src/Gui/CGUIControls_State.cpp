/*
 * Writes the state of a window and its flagged child controls into one settings value and puts it
 * back later. The saving object is a map: callers may add values of their own while it lives, and
 * its destructor gathers the control values and stores the whole. The restoring object does its
 * work in the constructor and then holds the map it read. Both sides must agree on keys, stream
 * version and control types. A stored window rectangle passes through g_frameRectCorrected, which
 * brings it onto a present screen.
 */
#include "CGUIControls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>

#include "CPaneSplitter.h"
#include "CRollPane.h"
#include "tools/CLogger.h"

namespace
{
// These keys are part of the stored form: with a changed spelling, states saved before are no
// longer found. They share one map with the controls' object names.
const char* const c_szGroup = "__CGuiStateSave__CSettings::SETTING_ID";
const char* const c_szParent = "__CGuiStateSave__ParentWidget";
const char* const c_szWindowState = "__CGuiStateSave__WindowState";
const char* const c_szGeometry = "__CGuiStateSave__Geometry";
const char* const c_szPaneSuffix = "__PANESPLITTER";

// Every object below the window, breadth-first, children in creation order.
QList<QObject*> breadthFirst(QObject* pRoot)
{
    QList<QObject*> list;
    QList<QObject*> queue = pRoot->children();
    while (!queue.isEmpty())
    {
        QObject* pObject = queue.takeFirst();
        list << pObject;
        queue += pObject->children();
    }
    return list;
}

bool isTrue(const QObject* pObject, const char* szName)
{
    const QVariant val = pObject->property(szName);
    return val.isValid() && val.toBool();
}

// Shrinks before it moves, so that pulling in one edge cannot push the opposite one out. In a
// 1920x1080 area at 0,0 a rectangle 400 wide at left 1800 ends at 2199; moveRight(1919) puts its
// left edge at 1520.
QRect fitInto(QRect r, const QRect& rcArea)
{
    if (r.width() > rcArea.width())
        r.setWidth(rcArea.width());
    if (r.height() > rcArea.height())
        r.setHeight(rcArea.height());
    if (r.left() < rcArea.left())
        r.moveLeft(rcArea.left());
    if (r.top() < rcArea.top())
        r.moveTop(rcArea.top());
    if (r.right() > rcArea.right())
        r.moveRight(rcArea.right());
    if (r.bottom() > rcArea.bottom())
        r.moveBottom(rcArea.bottom());
    return r;
}
} // namespace

CGuiStateSave::CGuiStateSave(QWidget* parent, CSettings::SETTING_ID id) : m_pWindow(parent)
{
    insert(c_szGroup, int(id));
    // Kept for the stored form only: the window is found through m_pWindow, never through this number.
    insert(c_szParent, int(quintptr(parent) & 0xffffffffu));
}

// The first value of a key stays; a second one is refused with false. If the key equals a saved
// control's object name, the destructor replaces the value with the control's.
bool CGuiStateSave::add(const QString& strKey, const QVariant& value)
{
    if (contains(strKey))
    {
        ASSERT(0);
        return false;
    }
    insert(strKey, value);
    return true;
}

// Reads the controls as they are at this moment, so the object must end while they still exist.
// Without a window or with group 0 nothing is stored.
CGuiStateSave::~CGuiStateSave()
{
    QWidget* pWindow = m_pWindow;
    const int nGroup = value(c_szGroup).toInt();
    if (!pWindow || nGroup == 0)
        return;
    if (isTrue(pWindow, "save"))
    {
        const int nState = pWindow->isFullScreen() ? 3 : pWindow->isMaximized() ? 2 : pWindow->isMinimized() ? 1 : 0;
        insert(c_szWindowState, nState);
        insert(c_szGeometry, pWindow->normalGeometry());
    }
    for (QObject* pObject : breadthFirst(pWindow))
    {
        const QString strObj = pObject->objectName();
        // The mere presence of the property selects a child; its value is not read. The window
        // itself needs a true one.
        if (!pObject->property("save").isValid() || strObj.isEmpty())
            continue;
        if (contains(strObj))
            ASSERT(!contains(strObj));
        // The type tests must match those in CGuiStateRestore; a flagged control of another type,
        // such as QDoubleSpinBox, ends in the assert. Combo boxes are stored by index, so a
        // changed item order brings back another item.
        if (auto* pButton = qobject_cast<QAbstractButton*>(pObject))
            insert(strObj, pButton->isChecked());
        else if (auto* pSpin = qobject_cast<QSpinBox*>(pObject))
            insert(strObj, pSpin->value());
        else if (auto* pSlider = qobject_cast<QAbstractSlider*>(pObject))
            insert(strObj, pSlider->value());
        else if (auto* pCombo = qobject_cast<QComboBox*>(pObject))
            insert(strObj, pCombo->currentIndex());
        else if (auto* pSplitter = qobject_cast<QSplitter*>(pObject))
        {
            insert(strObj, pSplitter->saveState());
            if (auto* pPanes = qobject_cast<PANESPLITTER::CFrame*>(pObject))
                insert(strObj + c_szPaneSuffix, pPanes->savePaneStates());
        }
        else if (auto* pRoll = qobject_cast<ROLLPANE::CFrame*>(pObject))
            insert(strObj, pRoll->saveState());
        else
            ASSERT(0);
    }
    QByteArray baState;
    {
        // The fixed version, the same as in CGuiStateRestore, keeps the bytes readable across Qt
        // releases. The cast picks QMap's stream operator.
        QDataStream stream(&baState, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_5);
        stream << static_cast<const QMap<QString, QVariant>&>(*this);
    }
    CSettings::getInstance().setValue(CSettings::SETTING_ID(nGroup), QString(), baState);
}

CGuiStateRestore::CGuiStateRestore(QWidget* parent, CSettings::SETTING_ID id)
{
    if (!parent || id == 0)
        return;
    const QByteArray baState = CSettings::getInstance().value(id, QString()).toByteArray();
    if (baState.isEmpty())
        return;
    // Read whole or not at all: a garbled value changes nothing.
    QMap<QString, QVariant> mapRead;
    QDataStream stream(baState);
    stream.setVersion(QDataStream::Qt_4_5);
    stream >> mapRead;
    if (stream.status() != QDataStream::Ok)
        return;
    QMap<QString, QVariant>::operator=(mapRead);

    // The setters emit their usual signals, so connected slots run while later controls still hold
    // their old values.
    for (QObject* pObject : breadthFirst(parent))
    {
        const QString strObj = pObject->objectName();
        if (!pObject->property("save").isValid() || strObj.isEmpty() || !contains(strObj))
            continue;
        const QVariant val = value(strObj);
        if (auto* pButton = qobject_cast<QAbstractButton*>(pObject))
            pButton->setChecked(val.toBool());
        else if (auto* pSpin = qobject_cast<QSpinBox*>(pObject))
            pSpin->setValue(val.toInt());
        else if (auto* pSlider = qobject_cast<QAbstractSlider*>(pObject))
            pSlider->setValue(val.toInt());
        else if (auto* pCombo = qobject_cast<QComboBox*>(pObject))
            pCombo->setCurrentIndex(val.toInt());
        else if (auto* pSplitter = qobject_cast<QSplitter*>(pObject))
        {
            // The panes' own states first: the splitter's sizes are only right for them.
            if (auto* pPanes = qobject_cast<PANESPLITTER::CFrame*>(pObject))
                pPanes->restorePaneStates(value(strObj + c_szPaneSuffix));
            pSplitter->restoreState(val.toByteArray());
        }
        else if (auto* pRoll = qobject_cast<ROLLPANE::CFrame*>(pObject))
            pRoll->restoreState(val);
        else
            ASSERT(0);
    }

    if (isTrue(parent, "save") && contains(c_szGeometry))
    {
        // The normal rectangle is set before the window is maximized or made full screen, so it
        // has a size to return to. Each branch of the switch also makes the window visible.
        parent->setGeometry(g_frameRectCorrected(value(c_szGeometry).toRect()));
        switch (value(c_szWindowState, 0).toInt())
        {
        case 3:
            parent->showFullScreen();
            break;
        case 2:
            parent->showMaximized();
            break;
        case 1:
            parent->showMinimized();
            break;
        default:
            parent->showNormal();
        }
    }
}

QRect g_frameRectCorrected(const QRect& rc)
{
    QList<QRect> listAreas;
    int nPrimary = 0;
    const QList<QScreen*> listScreens = QGuiApplication::screens();
    for (int i = 0; i < listScreens.size(); ++i)
    {
        listAreas << listScreens[i]->availableGeometry();
        if (listScreens[i] == QGuiApplication::primaryScreen())
            nPrimary = i;
    }
    return g_frameRectCorrected(rc, listAreas, nPrimary);
}

QRect g_frameRectCorrected(const QRect& rc, const QList<QRect>& listAreas, int nPrimary)
{
    const QRect rcPrimary =
        (nPrimary >= 0 && nPrimary < listAreas.size()) ? listAreas[nPrimary] : QRect(0, 0, 800, 600);
    // An empty rectangle becomes 800x600 in the middle of the primary area: with 1920x1080 at 0,0
    // that is left 560, top 240.
    if (rc.isEmpty())
    {
        QRect r(rc.topLeft(), QSize(800, 600));
        r.moveCenter(rcPrimary.center());
        return r;
    }
    // The first area touched wins, not the one with the largest overlap. A window 800 wide at left
    // 1900 touches a first area ending at 1919 and is pulled back to left 1120.
    for (const QRect& rcArea : listAreas)
        if (rcArea.intersects(rc))
            return fitInto(rc, rcArea);
    QRect r = rc;
    r.moveCenter(rcPrimary.center());
    if (rcPrimary.intersects(r))
        return fitInto(r, rcPrimary);
    ASSERT(0);
    return r;
}
