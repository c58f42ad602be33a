#pragma once

// The browser window's back and forward history. Each time the browser shows catalogue folders or the
// result of a search it wraps them in a step and registers it; the manager keeps the steps in order, the
// enabled state and tool tips of the two buttons, and asks the browser to show the neighbouring step when
// a button is pressed. Steps watch the parents of their folders: a folder that left the catalogue is
// dropped from its step, and a step left with nothing to show leaves the history. GUI thread only.

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "Frame/SearchData.h"
#include "Items/CFolderItem.h"
#include "tools/CAbstract.h"
#include "tools/TIfaceContainer.h"

class QAbstractButton;

namespace HISTORY
{
// One recorded step: a list of folders or a search, never both. A new step carries its creator's one
// reference, which its first handle takes over (TIfaceContainer(pStep, false)); the last handle frees it.
class CStep : public QObject, public CAbstract
{
    Q_OBJECT

public:
    explicit CStep(const QList<TIfaceContainer<CFolderItem>>& lstFolders);
    explicit CStep(const tSearchData& mapSearchData);
    ~CStep() override;

    bool isValid() const;
    bool isEqual(const CStep* pOther) const;
    // Replaces the folders and watches the parents of the new ones instead of the old ones.
    void setFolders(const QList<TIfaceContainer<CFolderItem>>& lstFolders);

    tSearchData m_mapSearchData;
    QList<TIfaceContainer<CFolderItem>> m_listFolders;

signals:
    void signal_killInvalidSteps();

public slots:
    // Drops the folders that left the catalogue; announces the step's end when nothing is left.
    void slot_update();

private:
    void _watchParents();
    void _unwatchParents();

    QList<QPointer<QObject>> m_lstWatched;
};
} // namespace HISTORY

using HistoryStepContainer = TIfaceContainer<HISTORY::CStep>;
Q_DECLARE_METATYPE(HistoryStepContainer)

namespace HISTORY
{
class CManager : public QObject
{
    Q_OBJECT

public:
    CManager(QAbstractButton* pbtNext, QAbstractButton* pbtPrev, QObject* pParent);
    ~CManager() override;

    // true when the step was appended as the new current one.
    bool registerCurrent(const HistoryStepContainer& stcNow);
    // Re-checks every step now.
    void forceValidate();

    bool hasNext() const;
    bool hasPrev() const;
    bool currentStep(HistoryStepContainer& step) const;
    int count() const { return m_listSteps.size(); }
    int currentIndex() const { return m_nCurrent; }

signals:
    // The browser is to show the step inside ("HISTORY::STEP"); an empty handle when none is left.
    void signal_switchTo(QVariant step);

public slots:
    void slot_switchToNext();
    void slot_switchToPrev();

private slots:
    void _slot_killInvalidSteps();

private:
    void _swtichToStep(bool bForward);
    void _refreshButtons();
    QString _genTooltip(bool bBack) const;
    QString _genTooltipTail(int nIndex) const;
    void _dumpState() const;

    QAbstractButton* m_pbtNext = nullptr;
    QAbstractButton* m_pbtPrev = nullptr;
    QList<HistoryStepContainer> m_listSteps;
    int m_nCurrent = -1;
};
} // namespace HISTORY

// Registers the name "HISTORY::STEP" once; idempotent, GUI thread.
void g_registerHistoryStepType();
