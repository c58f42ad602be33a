#pragma once

// The Qt side of every filter: a QObject that lives on the GUI thread and is deleted there, after the last
// handle (the creator's, the image processor's) is gone, whatever thread dropped it. It keeps the panel's
// "ButtonOK": a filter says that its settings would change nothing by disabling that button. The processor
// asks hasChanges from its worker, so the button's state is mirrored for it as the button changes (the
// button itself is the GUI thread's alone).
//
// The base declares no signals or slots. Every concrete filter declares, in this order,
//   signals: signal_Progress(qreal), signal_WantSetupControll(QString),
//            signal_RemoteCommand(QLM::CMD_REMOTE_IDS,QVariant)
//   public slots: slot_RemoteEvent(QLM::REMOTE_EVENTS,QVariant)
// and the processor and the frames connect them by these signatures on getQObject().

#include <QAbstractButton>
#include <QObject>
#include <QPointer>

#include <atomic>

#include "Filters/CAbstractImageFilter.h"
#include "tools/CAbstract.h"

class CQAbstractImageFilter : public TQSelfReferenced<QObject>, public CAbstractImageFilter
{
public:
    // pParent must be null (as the factory gives it) when the filter is made off the GUI thread: only a
    // parentless object can move to the GUI thread.
    CQAbstractImageFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CQAbstractImageFilter() override;

    // Enables or disables the kept OK button, when there is one.
    virtual void setOKEnabled(bool bEnabled);

    // The OK button's enabled state; true without a button. Any thread.
    bool hasChanges() override;
    // Keeps the panel's descendant button "ButtonOK", or forgets it for a null panel. GUI thread.
    void setQWidget(QWidget* pPanel) override;

protected:
    QAbstractButton* okButton() const { return m_pButtonOK.data(); }
    // Follows the kept button's enabled state into the mirror.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void mirrorButton();

    // The panel belongs to the frame: it may go without setQWidget(nullptr) first.
    QPointer<QAbstractButton> m_pButtonOK;
    std::atomic<bool> m_bOKEnabled{true};
};
