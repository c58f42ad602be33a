/*
 * Shows beside a label of comma-separated tags how many of them do not fit, as "+N". A resize of
 * the tags label recounts at once and again through a queued signal, with m_bRefreshQueued keeping
 * a burst of resizes to one queued pass. The count label also follows the tags label's showing and
 * hiding.
 */
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include "Viewer/Frame/CFrame.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace VIEWER
{
namespace
{
const QString c_strSeparator = QStringLiteral(", ");
}

// The count label is the parent, so this object is deleted with it.
CTagsCalculator::CTagsCalculator(QLabel* pTags, QLabel* pCount)
    : QObject(pCount), m_pLabelTags(pTags), m_pLabelCount(pCount)
{
    if (!m_pLabelTags || !m_pLabelCount)
    {
        ASSERT(m_pLabelTags && m_pLabelCount);
        return;
    }
    m_pLabelTags->installEventFilter(this);
    VERIFY(g_connect(this, SIGNAL(_signal_refresh()), this, SLOT(_slot_refresh()), Qt::QueuedConnection));
    _slot_refresh(true);
}

bool CTagsCalculator::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pObject != m_pLabelTags || !pEvent)
        return false;
    switch (pEvent->type())
    {
    case QEvent::Resize:
        _slot_refresh(false);
        // Once more after the layout has settled.
        if (!m_bRefreshQueued)
        {
            m_bRefreshQueued = true;
            emit _signal_refresh();
        }
        break;
    case QEvent::Show:
        if (!m_pLabelCount->text().isEmpty())
            m_pLabelCount->show();
        break;
    case QEvent::Hide:
        m_pLabelCount->hide();
        break;
    default:
        break;
    }
    return false;
}

void CTagsCalculator::_slot_refresh()
{
    _slot_refresh(true);
}

void CTagsCalculator::_slot_refresh(bool bFromQueue)
{
    if (!m_pLabelTags || !m_pLabelCount)
        return;
    // Only the queued pass clears the flag; the direct call from a resize must leave a pending one
    // marked.
    if (bFromQueue)
        m_bRefreshQueued = false;
    const int nWidth = m_pLabelTags->width();
    int nHidden = 0;
    if (nWidth < m_pLabelTags->sizeHint().width())
    {
        // The label's own text is measured: the same plain text that it shows.
        const QStringList lstTags = m_pLabelTags->text().split(c_strSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
        const QFontMetrics metrics(m_pLabelTags->font());
        const int nSeparator = metrics.boundingRect(c_strSeparator).width();
        int nRunning = 0;
        for (int i = 0; i < lstTags.size(); ++i)
        {
            // Tested before tag i is added, so a tag cut by the edge counts as shown. With a width
            // of 100 and five tags of 40 plus 5 for the separator, the sum reaches 135 at i = 3,
            // and 2 are hidden.
            if (nRunning > nWidth)
            {
                nHidden = int(lstTags.size()) - i;
                break;
            }
            nRunning += metrics.boundingRect(lstTags.at(i)).width() + nSeparator;
        }
    }
    if (nHidden > 0)
    {
        m_pLabelCount->setText(QStringLiteral("+%1").arg(nHidden));
        if (m_pLabelCount->isHidden())
            m_pLabelCount->show();
    }
    else
    {
        // The text must go too: the Show event brings the label back whenever it has text.
        m_pLabelCount->clear();
        m_pLabelCount->hide();
    }
}
} // namespace VIEWER
