/*
 * Records what the browser showed as a list of steps with an index to the current one, and moves
 * that index for the two buttons. registerCurrent() adds a step, merges it into the current one or
 * ignores it; the switch slots move the index and emit signal_switchTo. In the other direction, a
 * parent folder's update reaches CStep::slot_update(), which prunes the step's folders and, if
 * nothing is left, signals the manager to sweep the list. The index is -1 exactly while the list
 * is empty, and code that changes the list must keep that true.
 */
#include "Frame/CHistoryMgr.h"

#include <QAbstractButton>
#include <QDebug>

#include "Provider/CContentProvider.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

void g_registerHistoryStepType()
{
    // A function-local static is initialised once, so later calls do not register the name again.
    static const int s_nId = qRegisterMetaType<HistoryStepContainer>("HISTORY::STEP");
    Q_UNUSED(s_nId);
}

namespace HISTORY
{
// ---- CStep ----

CStep::CStep(const QList<TIfaceContainer<CFolderItem>>& lstFolders) : m_listFolders(lstFolders)
{
    ASSERT(!m_listFolders.isEmpty());
    _watchParents();
}

// A search has no parents to watch, so no folder update reaches it and it stays valid until it is
// cut off as a forward step.
CStep::CStep(const tSearchData& mapSearchData) : m_mapSearchData(mapSearchData) {}

CStep::~CStep() = default;

bool CStep::isValid() const
{
    // True when exactly one of the two is filled. Both empty means a step with nothing to show,
    // both filled a step of no clear kind; either way the two sides are equal and the result is
    // false.
    return m_listFolders.isEmpty() != m_mapSearchData.isEmpty();
}

// The folder lists are compared in order, so A, B and B, A are different steps here;
// registerCurrent() still merges them because they share a folder.
bool CStep::isEqual(const CStep* pOther) const
{
    if (!pOther)
        return false;
    return m_mapSearchData == pOther->m_mapSearchData && m_listFolders == pOther->m_listFolders;
}

// Replaces the content in place, so the step keeps its position in the history and its connection
// to the manager.
void CStep::setFolders(const QList<TIfaceContainer<CFolderItem>>& lstFolders)
{
    // The watches follow the folders: a parent of the old list alone would never tell of a folder of the
    // new list that left the catalogue.
    _unwatchParents();
    m_listFolders = lstFolders;
    _watchParents();
}

void CStep::_watchParents()
{
    // A folder without a parent gets no watch; its disappearance is noticed when another folder's
    // parent reports or when CManager::forceValidate() runs.
    for (const TIfaceContainer<CFolderItem>& folder : std::as_const(m_listFolders))
    {
        if (folder.isEmpty())
        {
            ASSERT(!folder.isEmpty());
            continue;
        }
        const TIfaceContainer<CFolderItem> parent = folder.getIface()->parent();
        if (parent.isEmpty())
            continue;
        CFolderItem* pParent = parent.getIface();
        // One connection per parent, however many folders of the step share it.
        VERIFY(g_connect(pParent, SIGNAL(signal_ItemUpdated()), this, SLOT(slot_update()),
                         Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection)));
        if (!m_lstWatched.contains(pParent))
            m_lstWatched << pParent;
    }
}

void CStep::_unwatchParents()
{
    // A parent may have been destroyed since it was recorded. The QPointer is then null, and Qt
    // has already dropped the connection.
    for (const QPointer<QObject>& pParent : std::as_const(m_lstWatched))
    {
        if (pParent)
            g_disconnect(pParent, SIGNAL(signal_ItemUpdated()), this, SLOT(slot_update()));
    }
    m_lstWatched.clear();
}

void CStep::slot_update()
{
    if (!isValid())
        ASSERT(isValid());
    CContentProvider& provider = CContentProvider::getInstance();
    // The index advances only past folders that stay. After a removal the next folder has moved
    // into the same position and must be looked at there.
    for (int i = 0; i < m_listFolders.size();)
    {
        const TIfaceContainer<CFolderItem>& folder = m_listFolders.at(i);
        if (!folder.isEmpty() && provider.folderExists(folder))
            ++i;
        else
            m_listFolders.removeAt(i);
    }
    // Folders that remain, or a search, keep the step in the history; the change then stays inside
    // the step.
    if (isValid())
        return;
    // The manager may drop its handle while it handles the signal: this one keeps the step alive until
    // the emission is over.
    const HistoryStepContainer self(this);
    emit signal_killInvalidSteps();
}

// ---- CManager ----

CManager::CManager(QAbstractButton* pbtNext, QAbstractButton* pbtPrev, QObject* pParent)
    : QObject(pParent), m_pbtNext(pbtNext), m_pbtPrev(pbtPrev)
{
    // The steps travel inside a QVariant, so the type is registered before any signal can carry
    // one.
    g_registerHistoryStepType();
    // Without both buttons the history still records steps, but nothing is connected, and
    // _refreshButtons() returns early for the same reason.
    if (!m_pbtNext || !m_pbtPrev)
    {
        ASSERT(m_pbtNext && m_pbtPrev);
        return;
    }
    VERIFY(g_connect(m_pbtNext, SIGNAL(clicked()), this, SLOT(slot_switchToNext())));
    VERIFY(g_connect(m_pbtPrev, SIGNAL(clicked()), this, SLOT(slot_switchToPrev())));
    m_pbtNext->setEnabled(false);
    m_pbtPrev->setEnabled(false);
}

CManager::~CManager() = default;

bool CManager::hasNext() const
{
    return !m_listSteps.isEmpty() && m_nCurrent >= 0 && m_nCurrent < m_listSteps.size() - 1;
}

bool CManager::hasPrev() const
{
    return m_nCurrent > 0 && m_nCurrent < m_listSteps.size();
}

// On false the caller's handle is left untouched; _slot_killInvalidSteps() relies on this to send
// an empty one.
bool CManager::currentStep(HistoryStepContainer& step) const
{
    if (m_listSteps.isEmpty() || m_nCurrent < 0 || m_nCurrent >= m_listSteps.size())
        return false;
    step = m_listSteps.at(m_nCurrent);
    return true;
}

// Returns false in three cases: the step is invalid, it equals the current one, or it shares a
// folder with the current one and is merged into it. In the last two cases the index and the
// forward steps stay as they are.
bool CManager::registerCurrent(const HistoryStepContainer& stcNow)
{
    if (stcNow.isEmpty() || !stcNow.getIface()->isValid())
    {
        ASSERT(!stcNow.isEmpty() && stcNow.getIface()->isValid());
        return false;
    }
    CStep* pNew = stcNow.getIface();
    if (m_nCurrent >= 0 && m_nCurrent < m_listSteps.size())
    {
        const HistoryStepContainer current = m_listSteps.at(m_nCurrent);
        if (current.isEmpty())
        {
            ASSERT(!current.isEmpty());
            return false;
        }
        CStep* pCurrent = current.getIface();
        // Showing a step again, for example after a button moved to it, must not create a new
        // entry or cut off the steps ahead.
        if (pCurrent->isEqual(pNew))
            return false;
        if (!pCurrent->m_listFolders.isEmpty())
        {
            // One common folder is enough: a current step with A and a new one with A and B turn
            // the current step into A and B. A search has no folders and so never merges.
            for (const TIfaceContainer<CFolderItem>& folder : std::as_const(pNew->m_listFolders))
            {
                if (pCurrent->m_listFolders.contains(folder))
                {
                    // A widened or narrowed choice of folders stays one step.
                    pCurrent->setFolders(pNew->m_listFolders);
                    return false;
                }
            }
        }
    }
    // A new step replaces everything ahead of the current one: with A, B, C and the index on A,
    // registering D leaves A, D and the index 1.
    if (m_nCurrent >= 0)
    {
        while (m_listSteps.size() > m_nCurrent + 1)
            m_listSteps.removeLast();
    }
    m_listSteps << stcNow;
    m_nCurrent = m_listSteps.size() - 1;
    // A step that dies makes the manager sweep the whole list, so the signal need not say which
    // step sent it.
    VERIFY(g_connect(pNew, SIGNAL(signal_killInvalidSteps()), this, SLOT(_slot_killInvalidSteps()),
                     Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection)));
    _refreshButtons();
    _dumpState();
    return true;
}

// Runs the check that a parent's update would trigger, for all steps at once and without waiting
// for a signal.
void CManager::forceValidate()
{
    // The handlers of signal_killInvalidSteps edit the list: walk a copy, which keeps every step alive.
    const QList<HistoryStepContainer> lstSteps = m_listSteps;
    for (const HistoryStepContainer& step : lstSteps)
    {
        if (step.isEmpty())
        {
            ASSERT(!step.isEmpty());
            continue;
        }
        step.getIface()->slot_update();
    }
}

void CManager::slot_switchToNext()
{
    _swtichToStep(true);
}

void CManager::slot_switchToPrev()
{
    _swtichToStep(false);
}

void CManager::_swtichToStep(bool bForward)
{
    if (bForward ? !hasNext() : !hasPrev())
    {
        ASSERT(bForward ? hasNext() : hasPrev());
        return;
    }
    // The index moves before the signal goes out. A receiver that registers the step it is told to
    // show then meets it as the current one, and registerCurrent() leaves the list alone.
    m_nCurrent += bForward ? 1 : -1;
    _refreshButtons();
    HistoryStepContainer step;
    if (currentStep(step) && !step.isEmpty() && step.getIface()->isValid())
        emit signal_switchTo(QVariant::fromValue(step));
}

// Removes all invalid steps in one pass and keeps the index on the same step if that one survives.
// With A, B, C and the index 1, losing A moves the index to 0, still on B; losing B also gives 0,
// which is now A, and the browser is told to switch.
void CManager::_slot_killInvalidSteps()
{
    bool bCurrentRemoved = false;
    for (int i = 0; i < m_listSteps.size();)
    {
        const HistoryStepContainer& step = m_listSteps.at(i);
        if (!step.isEmpty() && step.getIface()->isValid())
        {
            ++i;
            continue;
        }
        if (i == m_nCurrent)
            bCurrentRemoved = true;
        // Removing a step at or before the current one shifts the index down. Once the current
        // step itself is gone, the index lies below i and cannot match again.
        if (i <= m_nCurrent)
            --m_nCurrent;
        // The step that moves into this position is examined next.
        m_listSteps.removeAt(i);
    }
    // If the first step was current and went away, the index is -1 here and is raised to the new
    // first step. In an emptied list it stays at -1.
    if (!m_listSteps.isEmpty())
        m_nCurrent = qBound(0, m_nCurrent, int(m_listSteps.size()) - 1);
    _refreshButtons();
    if (bCurrentRemoved)
    {
        // With no steps left, currentStep() fails and the handle goes out empty.
        HistoryStepContainer step;
        currentStep(step);
        emit signal_switchTo(QVariant::fromValue(step));
    }
}

void CManager::_refreshButtons()
{
    if (!m_pbtNext || !m_pbtPrev)
        return;
    m_pbtNext->setEnabled(hasNext());
    m_pbtPrev->setEnabled(hasPrev());
    m_pbtNext->setToolTip(_genTooltip(false));
    m_pbtPrev->setToolTip(_genTooltip(true));
}

QString CManager::_genTooltip(bool bBack) const
{
    if (bBack && hasPrev())
        return tr("Вернуться к ") + _genTooltipTail(m_nCurrent - 1);
    if (!bBack && hasNext())
        return tr("Перейти к ") + _genTooltipTail(m_nCurrent + 1);
    return QString();
}

// Words one step for a tool tip: a search by its text, folders by a noun and their names in
// quotes. For a bad index, an empty handle or a step without names the text is empty.
QString CManager::_genTooltipTail(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_listSteps.size() || m_listSteps.at(nIndex).isEmpty())
    {
        ASSERT(nIndex >= 0 && nIndex < m_listSteps.size() && !m_listSteps.at(nIndex).isEmpty());
        return QString();
    }
    const CStep* pStep = m_listSteps.at(nIndex).getIface();
    // CMenu stores the same text under each key of a search, so the first value stands for all of
    // them.
    if (!pStep->m_mapSearchData.isEmpty())
        return tr("результатам поиска \"%1\"").arg(pStep->m_mapSearchData.constBegin().value());
    if (pStep->m_listFolders.isEmpty())
    {
        ASSERT(!pStep->m_listFolders.isEmpty());
        return QString();
    }
    const TIfaceContainer<CFolderItem>& first = pStep->m_listFolders.first();
    // As in the status line, the first folder decides the kind for the whole step. With an empty
    // first handle the kind is -1 and the names appear without a noun.
    const int nKind = first.isEmpty() ? -1 : first.getIface()->type();
    CContentProvider& provider = CContentProvider::getInstance();
    QStringList lstNames;
    for (const TIfaceContainer<CFolderItem>& folder : pStep->m_listFolders)
    {
        if (folder.isEmpty())
            continue;
        // Dates take their title from the provider instead of their own display name.
        if (nKind == 3)
            lstNames << provider.calendarFolderTitle(folder);
        else
            lstNames << folder.getIface()->displayName(false, false);
    }
    if (lstNames.isEmpty())
    {
        ASSERT(!lstNames.isEmpty());
        return QString();
    }
    const bool bOne = lstNames.size() == 1;
    QString strNoun;
    switch (nKind)
    {
    case 1:
        strNoun = bOne ? tr("папке ") : tr("папкам ");
        break;
    case 2:
        strNoun = bOne ? tr("альбому ") : tr("альбомам ");
        break;
    case 3:
        strNoun = bOne ? tr("дате ") : tr("датам ");
        break;
    case 4:
        strNoun = bOne ? tr("метке ") : tr("меткам ");
        break;
    default:
        break;
    }
    return strNoun + QLatin1Char('"') + lstNames.join(QStringLiteral(" + ")) + QLatin1Char('"');
}

void CManager::_dumpState() const
{
    if (!g_bLogging)
        return;
    qDebug() << "[CHistoryMgr] steps:" << m_listSteps.size() << " curidx:" << m_nCurrent << " prev:" << hasPrev()
             << " next:" << hasNext();
}
} // namespace HISTORY
