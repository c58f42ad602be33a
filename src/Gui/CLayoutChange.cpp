/*
 * Replaces a widget's layout entry with one that shifts, trims or resizes it as its dynamic
 * properties ask. applyMargins reads the properties once into a data record and puts a new item
 * where the old one stood. Without the popup option that item manages the widget itself. With it,
 * a stub takes the widget's place in the layout, while the real widget becomes a child of the
 * window and is centred over the stub. "low" options act on what the layout holds, "hi" options on
 * the floating widget. Event filters repeat the placement when the stub or its surroundings
 * change.
 */
#include "CLayoutChange.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QStringList>
#include <QVariant>

#include "tools/CLogger.h"

namespace
{
// The rectangle that stands for "no new rectangle: take the current geometry".
const QRect c_rcSentinel(-1, -1, -1, -1);

// A string option counts only when the property holds a string.
bool stringOption(QWidget* pw, const char* szName, QString& strValue)
{
    const QVariant val = pw->property(szName);
    if (val.metaType().id() != QMetaType::QString)
        return false;
    strValue = val.toString();
    return true;
}

QList<int> numbers(const QString& strValue)
{
    QList<int> listNumbers;
    // Empty parts are dropped and a part that is no number counts as 0, so "1,,2" gives two
    // numbers and "a,2" gives 0 and 2.
    for (const QString& strPart : strValue.split(QLatin1Char(','), Qt::SkipEmptyParts))
        listNumbers << strPart.trimmed().toInt(nullptr, 10);
    return listNumbers;
}

QRect insets(const QList<int>& n)
{
    QRect rc;
    // Not a real rectangle but four edge shifts, right and bottom negated so that positive margins
    // shrink. "4,2,6,3" becomes (4, 2, -6, -3), and applyInsets turns 100 x 30 at (10, 10) into 90
    // x 25 at (14, 12). A default QRect shifts nothing.
    rc.setRect(n[0], n[1], -n[2], -n[3]);
    return rc;
}

QRect applyInsets(const QRect& rc, const QRect& rcInsets)
{
    return rc.adjusted(rcInsets.left(), rcInsets.top(), rcInsets.width(), rcInsets.height());
}

// Puts the new item where the old one stood, keeping the entry's cell, stretch and alignment; every other
// entry of the layout stays as it was.
void replaceEntry(QLayout* pLayout, int nIndex, const CLayoutWidgetItem::sData& data)
{
    if (auto* pBox = qobject_cast<QBoxLayout*>(pLayout))
    {
        // Stretch and alignment go with the old entry, so both are read before it is lost. takeAt
        // hands over ownership of the item; deleting it leaves its widget alive.
        const int nStretch = pBox->stretch(nIndex);
        QLayoutItem* pOld = pBox->takeAt(nIndex);
        const Qt::Alignment alignment = pOld->alignment();
        delete pOld;
        // Made only after the old entry is out: in popup mode the constructor reparents the
        // target, and a layout drops its own entry for a child that leaves.
        auto* pItem = new CLayoutWidgetItem(data);
        pItem->setAlignment(alignment);
        pBox->insertItem(nIndex, pItem);
        pBox->setStretch(nIndex, nStretch);
        return;
    }
    if (auto* pGrid = qobject_cast<QGridLayout*>(pLayout))
    {
        int nRow = 0, nColumn = 0, nRowSpan = 1, nColumnSpan = 1;
        // The cell can be asked only while the entry is still in the grid.
        pGrid->getItemPosition(nIndex, &nRow, &nColumn, &nRowSpan, &nColumnSpan);
        QLayoutItem* pOld = pGrid->takeAt(nIndex);
        const Qt::Alignment alignment = pOld->alignment();
        delete pOld;
        pGrid->addItem(new CLayoutWidgetItem(data), nRow, nColumn, nRowSpan, nColumnSpan, alignment);
        return;
    }
    if (auto* pForm = qobject_cast<QFormLayout*>(pLayout))
    {
        int nRow = 0;
        QFormLayout::ItemRole role = QFormLayout::FieldRole;
        pForm->getItemPosition(nIndex, &nRow, &role);
        // takeAt empties the cell but keeps the form's row, so the same row and role can be filled
        // again.
        delete pForm->takeAt(nIndex);
        pForm->setItem(nRow, role, new CLayoutWidgetItem(data));
        return;
    }
    // Any other layout: every entry out and back in its order, the target's replaced.
    QList<QLayoutItem*> listItems;
    bool bReplaced = false;
    // A null in the list marks the target's place: A, target, C becomes A, null, C and goes back
    // as A, new item, C. The new item is built only in the second loop, when the layout is empty.
    while (pLayout->count() > 0)
    {
        QLayoutItem* pTaken = pLayout->takeAt(0);
        if (!bReplaced && pTaken->widget() == data.pwTarget)
        {
            delete pTaken;
            listItems << nullptr;
            bReplaced = true;
        }
        else
            listItems << pTaken;
    }
    if (!bReplaced)
        ASSERT(0);
    for (QLayoutItem* pItem : listItems)
        pLayout->addItem(pItem ? pItem : new CLayoutWidgetItem(data));
}
} // namespace

// Checks all options first and touches the layout last, so a false return leaves the widget and
// its layout as they were. The widget must already have its parent, and the widgets named in the
// filter option must already be in its window.
bool CLayoutWidgetItem::applyMargins(QWidget* pw)
{
    if (!pw)
    {
        ASSERT(0);
        return false;
    }
    const QVariant valPopup = pw->property("layoutOption_popup");
    const QVariant valAutoHide = pw->property("layoutOption_autoHideDisable");
    const bool bPopup = valPopup.isValid() && valPopup.toBool();
    const bool bAutoHideDisable = valAutoHide.isValid() && valAutoHide.toBool();

    struct SOption
    {
        const char* szName;
        int nParts;
        QString strValue;
        bool bGiven = false;
    } options[] = {{"layoutOption_hiMargin", 4, {}}, {"layoutOption_lowMargin", 4, {}},
                   {"layoutOption_hiOffset", 2, {}}, {"layoutOption_lowOffset", 2, {}},
                   {"layoutOption_hiResize", 2, {}}, {"layoutOption_lowResize", 2, {}}};
    bool bAnyString = false;
    for (SOption& option : options)
    {
        option.bGiven = stringOption(pw, option.szName, option.strValue);
        bAnyString = bAnyString || option.bGiven;
    }
    // At least one switch must be on or one margin, offset or resize string be given; a filter
    // list alone is not enough.
    if (!bPopup && !bAutoHideDisable && !bAnyString)
    {
        ASSERT(0);
        return false;
    }

    sData data;
    data.pwTarget = pw;
    data.bPopup = bPopup;
    data.bAutoHideDisable = bAutoHideDisable;
    for (const SOption& option : options)
    {
        if (!option.bGiven)
            continue;
        const QList<int> n = numbers(option.strValue);
        // Margins need exactly four numbers, offsets and resizes two; one malformed option rejects
        // the whole set.
        if (n.size() != option.nParts)
        {
            ASSERT(0);
            return false;
        }
        const QString strName = QString::fromLatin1(option.szName);
        if (strName == "layoutOption_hiMargin")
            data.rcHiMargins = insets(n);
        else if (strName == "layoutOption_lowMargin")
            data.rcLowMargins = insets(n);
        else if (strName == "layoutOption_hiOffset")
            data.ptHiOffset = QPoint(n[0], n[1]);
        else if (strName == "layoutOption_lowOffset")
            data.ptLowOffset = QPoint(n[0], n[1]);
        else if (strName == "layoutOption_hiResize")
            data.szHiResize = QSize(n[0], n[1]);
        else
            data.szLowResize = QSize(n[0], n[1]);
    }

    QString strFilter;
    if (stringOption(pw, "layoutOption_filterEvent", strFilter))
    {
        QWidget* pWindow = pw->window();
        if (!pWindow)
        {
            ASSERT(0);
            return false;
        }
        for (const QString& strName : strFilter.split(QLatin1Char(','), Qt::SkipEmptyParts))
        {
            // Looked up by object name among the window's descendants. An unknown name is asserted
            // and skipped, and the others still count.
            if (QWidget* pFound = pWindow->findChild<QWidget*>(strName.trimmed()))
                data.lstFilterWidgets << pFound;
            else
                ASSERT(0);
        }
    }

    QWidget* pParent = pw->parentWidget();
    if (!pParent)
    {
        ASSERT(0);
        return false;
    }
    // Breadth-first over the parent's layout and the layouts nested in it.
    QList<QLayout*> listLayouts{pParent->layout()};
    // The list grows while it is walked: nested layouts are appended, so each level is searched
    // before the next deeper one. The walk ends at the first layout holding the widget.
    for (int i = 0; i < listLayouts.size(); ++i)
    {
        QLayout* pLayout = listLayouts[i];
        if (!pLayout)
        {
            ASSERT(0);
            return true;
        }
        const int nIndex = pLayout->indexOf(pw);
        if (nIndex >= 0)
        {
            replaceEntry(pLayout, nIndex, data);
            return true;
        }
        for (int j = 0; j < pLayout->count(); ++j)
            if (QLayout* pNested = pLayout->itemAt(j)->layout())
                listLayouts << pNested;
    }
    return true;
}

// The base starts without a widget because popup mode has to create the stub first; wid is set to
// the target or the stub afterwards. A target or parent that is missing leaves the item empty.
CLayoutWidgetItem::CLayoutWidgetItem(const sData& data) : QObject(nullptr), QWidgetItem(nullptr), m_stc(data)
{
    ASSERT(m_stc.pwTarget);
    if (!m_stc.pwTarget)
        return;
    if (!m_stc.bPopup)
    {
        wid = m_stc.pwTarget;
        if (m_stc.szLowResize != QSize(-1, -1))
        {
            wid->setMaximumSize(m_stc.szLowResize);
            wid->setMinimumSize(m_stc.szLowResize);
        }
        return;
    }
    QWidget* pParent = m_stc.pwTarget->parentWidget();
    if (!pParent)
    {
        ASSERT(0);
        return;
    }
    QWidget* pwReal = m_stc.pwTarget;
    auto* pStub = new CLayoutStub(pParent, pwReal);
    pStub->setObjectName(QStringLiteral("pwStub_") + pwReal->objectName());
    // The stub copies geometry, size limits and size policy, so that the layout gives it the room
    // it would have given the real widget.
    pStub->setGeometry(pwReal->geometry());
    pStub->setMinimumSize(pwReal->minimumSize());
    pStub->setMaximumSize(pwReal->maximumSize());
    pStub->setSizePolicy(pwReal->sizePolicy());

    QWidget* pwWindow = pwReal->window();
    ASSERT(pwWindow != pwReal);
    const bool bHover = pwReal->testAttribute(Qt::WA_Hover);
    // As a child of the window, the widget is no longer clipped by its old parent. It is hidden
    // here, and _placeReal shows it together with the stub unless auto-hide is disabled. The hover
    // attribute is carried over the move.
    pwReal->setParent(pwWindow);
    pwReal->hide();
    if (bHover)
        pwReal->setAttribute(Qt::WA_Hover, true);

    // The stub's place in the window depends on all of these. Where the parent is the window
    // itself, the second call adds no second filter, since Qt keeps one entry per filter object.
    pParent->installEventFilter(this);
    pwWindow->installEventFilter(this);
    pStub->installEventFilter(this);
    for (QWidget* pFilter : std::as_const(m_stc.lstFilterWidgets))
        pFilter->installEventFilter(this);

    wid = pStub;
    if (m_stc.szHiResize != QSize(-1, -1))
    {
        // (-1, -1) leaves the size alone, (0, 0) takes the size hint, and any other value is used
        // as given. Equal minimum and maximum then fix the size.
        const QSize sz = m_stc.szHiResize == QSize(0, 0) ? pwReal->sizeHint() : m_stc.szHiResize;
        pwReal->setMaximumSize(sz);
        pwReal->setMinimumSize(pwReal->maximumSize());
    }
    if (m_stc.szLowResize != QSize(-1, -1))
    {
        const QSize sz = m_stc.szLowResize == QSize(0, 0) ? pStub->sizeHint() : m_stc.szLowResize;
        pStub->setMaximumSize(sz);
        pStub->setMinimumSize(pStub->maximumSize());
    }
}

void CLayoutWidgetItem::setGeometry(const QRect& rc)
{
    // The base class is not called, so its handling of the alignment does not apply; the given
    // rectangle goes straight to the placement.
    _placeReal(rc);
}

void CLayoutWidgetItem::_placeReal(const QRect rc)
{
    QWidget* w = widget();
    if (!w)
    {
        ASSERT(0);
        return;
    }
    QRect rcBase = rc;
    // The rectangle is remembered as the layout gave it, before offset and margins. With an offset
    // of 5, x = 10 therefore gives 15 on every repeat; starting from the widget's current geometry
    // would give 20 the next time.
    if (rc == c_rcSentinel)
        rcBase = m_rcLastGiven.isValid() ? m_rcLastGiven : w->geometry();
    else
        m_rcLastGiven = rc;
    // This may send the stub Move and Resize events that lead back here through the filter. The
    // nested call asks for the same geometry, so it ends there.
    w->setGeometry(applyInsets(rcBase.translated(m_stc.ptLowOffset), m_stc.rcLowMargins));
    if (!m_stc.bPopup)
        return;

    QWidget* pwReal = m_stc.pwTarget;
    if (!pwReal || !pwReal->parentWidget())
    {
        ASSERT(0);
        return;
    }
    QWidget* pwWindow = pwReal->parentWidget();
    // Stub and real widget have different parents, so the stub's corner goes through global
    // coordinates into the window's.
    QRect rcPlace(pwWindow->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
    const QPoint ptCentre = rcPlace.center();
    QSize sz = pwReal->size();
    if (m_stc.szHiResize == QSize(0, 0))
        sz = pwReal->sizeHint();
    else if (m_stc.szHiResize != QSize(-1, -1))
        sz = m_stc.szHiResize;
    rcPlace.setSize(sz);
    // Centres the new size on the stub, then adds the offset. A stub of 100 x 30 at (20, 40) and a
    // size of 60 x 20 give (40, 45).
    rcPlace.translate(ptCentre - rcPlace.center() + m_stc.ptHiOffset);
    pwReal->setGeometry(applyInsets(rcPlace, m_stc.rcHiMargins));

    // The floating widget follows the stub's visibility and is raised when shown, to lie above its
    // new siblings. With auto-hide disabled its visibility is not touched here.
    if (!m_stc.bAutoHideDisable && pwReal->isVisible() != w->isVisible())
    {
        pwReal->setVisible(w->isVisible());
        if (pwReal->isVisible())
            pwReal->raise();
    }
}

bool CLayoutWidgetItem::eventFilter(QObject* pObject, QEvent* pEvent)
{
    // Lets through the event that is being sent again below; without this the filter would call
    // itself without end.
    if (m_bInFilter)
        return false;
    if (!m_stc.bPopup)
    {
        ASSERT(0);
        return false;
    }
    // The stub's first paint triggers one placement even if no watched event came before it. The
    // paint itself goes on as usual.
    if (m_bFirstPaint && pObject == widget() && pEvent->type() == QEvent::Paint)
    {
        m_bFirstPaint = false;
        _placeReal(c_rcSentinel);
        return false;
    }
    switch (pEvent->type())
    {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowActivate:
    case QEvent::LayoutRequest:
        // The watched object handles the event in full first; then the floating widget follows it.
        m_bInFilter = true;
        // Placing first would use the state from before the event. As the object has had the event
        // by now, true is returned to keep it from being handled twice.
        QCoreApplication::sendEvent(pObject, pEvent);
        m_bInFilter = false;
        _placeReal(c_rcSentinel);
        return true;
    default:
        return false;
    }
}

// The stub is a child of the target's old parent, where the layout can manage it. It does not own
// the real widget, which belongs to the window.
CLayoutStub::CLayoutStub(QWidget* pParent, QWidget* pwReal) : QWidget(pParent), m_pwReal(pwReal) {}
