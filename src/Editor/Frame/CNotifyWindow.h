#pragma once

// The short notice laid over the editor's picture view after an undo or a redo: a grey box with curved
// corners and white text, centred over its parent and kept centred when the parent is resized, which
// closes (and deletes) itself after 1.5 s. Its size is fixed at its size hint plus 5 px. GUI thread.

#include <QFrame>
#include <QString>

class QLabel;

namespace EDITOR
{
class CNotifyWindow : public QFrame
{
    // No meta-object of its own: its style sheet's ".QFrame" rule (the grey box) matches the exact class
    // QFrame only, which a class of its own would no longer be.

public:
    static constexpr int c_nLifeMs = 1500;

    CNotifyWindow(const QString& strText, QWidget* pParent);

    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    QString text() const;

private:
    void _reposition(const QSize& size);

    QLabel* m_pLabel = nullptr;
};
} // namespace EDITOR
