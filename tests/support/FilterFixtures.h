#pragma once

// A frame and a filter that record what the image processor asks of them, for the processor's tests and
// benchmarks, and panel forms written in code.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QRect>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

#include "CMainWindow.h"
#include "Image/CFIBitmap.h"
#include "Filters/CQAbstractImageFilter.h"

namespace tz::test
{
// Records every call of the frame contract; thread-safe, since the processor calls some from workers.
class CRecordingFrame : public CMainWindow
{
    Q_OBJECT

public:
    explicit CRecordingFrame(QWidget* pParent = nullptr) : CMainWindow(pParent) {}

    bool isUndoSupported() override { return m_bUndo.load(); }
    QList<TIfaceContainer<CImageItem>> selectedImages() override;
    void connectFilter(QObject* pFilter) override;
    void disconnectFilter(QObject* pFilter) override;
    void showFilterGUI(QLM::CMD_IDS id, QWidget* pPanel) override;
    QImage previewImage(QRectF* pRect) override;
    void setPreviewImage(QImage image, QRectF rect) override;
    void filterFinished() override;
    void updateProgress(double dProgress) override;

    // The section previewImage hands out, and its rectangle.
    void setSection(const QImage& image, const QRectF& rect);
    void setSelection(const QList<TIfaceContainer<CImageItem>>& list);

    // "connect", "disconnect", "show:<id>" / "hide:<id>", "preview", "finished", "label:<text>",
    // "cancel-off:<0|1>", "done" in call order.
    QStringList calls() const;
    QList<double> progress() const;
    QList<QPair<QImage, QRectF>> previews() const;
    QList<QPair<QLM::CMD_REMOTE_IDS, QVariant>> commands() const;
    int doneCount() const;
    QWidget* panel() const { return m_pPanel.data(); }

    std::atomic<bool> m_bUndo{false};

public slots:
    void slot_disableCancelProgress(bool bDisable) override;
    void slot_setProgressLabel(QString strText) override;
    void slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload) override;
    void slot_FilterDone(CMainWindow* pFrame) override;

public:
    // Lets a test emit the frame's viewport signal.
    void changeViewport(const QRectF& rect) { emit signal_ViewportChanged(rect); }

protected:
    void add(const QString& strCall);

private:
    mutable QMutex m_oMutex;
    QStringList m_lstCalls;
    QList<double> m_lstProgress;
    QList<QPair<QImage, QRectF>> m_lstPreviews;
    QList<QPair<QLM::CMD_REMOTE_IDS, QVariant>> m_lstCommands;
    QList<TIfaceContainer<CImageItem>> m_lstSelection;
    QImage m_oSection;
    QRectF m_oSectionRect;
    int m_nDone = 0;
    // Guarded: a frame that hosts the panel may let it go.
    QPointer<QWidget> m_pPanel;
};

// The filter's answers and what it was asked; every member is set before the processor runs.
struct SFilterSetup
{
    bool bGUI = false;
    bool bTileable = true;
    bool bGeometry = false;
    bool bOnFile = false;
    std::atomic<bool> bHasChanges{true};
    bool bSetupPreview = false;
    bool bChangePreview = true;
    // The form of the panel; empty: no form.
    QByteArray form;
    // The tile (by call number, from 0) whose filter call fails; -1 none.
    int nFailingCall = -1;
    // Called inside every filter call (on the worker), after the pixels were written.
    std::function<void(int nCall)> fnInFilter;
    // Reported through signal_Progress inside each filter call, when not negative.
    double dProgressInFilter = -1;
};

// A pixel filter that inverts red, green and blue inside each rectangle it is given; a whole-picture filter
// (bGeometry) writes a half-width picture. It records every call.
class CRecordingFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    static constexpr QLM::CMD_IDS c_eId = QLM::CMD_IDS(1013);

    explicit CRecordingFilter(SFilterSetup* pSetup);

    bool hasGUI() override { return m_pSetup->bGUI; }
    bool isTileable() override { return m_pSetup->bTileable; }
    bool changesGeometry() override { return m_pSetup->bGeometry; }
    bool worksOnFile() override { return m_pSetup->bOnFile; }
    bool hasChanges() override { return m_pSetup->bHasChanges.load(); }
    QString name() override { return QStringLiteral("Негатив"); }
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override;
    QIODevice* uiFile() override;
    bool setupGUI() override { return m_pSetup->bSetupPreview; }
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }

    // "prepare:<null|w x h>", "filter:<x,y,w,h>" (or "filter:null"), "finish:<null|w x h>",
    // "preview:<x,y,w,h>", "param:<name>" in call order.
    QStringList calls() const;
    int count(const QString& strPrefix) const;
    QList<QPair<QString, QVariant>> params() const;
    void sendCommand(QLM::CMD_REMOTE_IDS id) { emit signal_RemoteCommand(id, QVariant()); }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    void add(const QString& strCall);

    SFilterSetup* m_pSetup;
    mutable QMutex m_oMutex;
    QStringList m_lstCalls;
    QList<QPair<QString, QVariant>> m_lstParams;
    int m_nFilterCalls = 0;
    QBuffer m_oForm;
};

// One control of a panel form: its Designer class and object name.
struct SFormControl
{
    QString strClass;
    QString strName;
};

// A panel form: a QFrame "Frame" holding the controls in a vertical layout. Custom classes (with "::")
// are declared as custom widgets extending QSplitter.
QByteArray g_panelForm(const QList<SFormControl>& lstControls);

// The filter's own panel form built as the processor builds it, without a processor connected; null when
// the filter has no form or it does not load.
std::unique_ptr<QWidget> loadPanelForm(CAbstractImageFilter* pFilter);

// "x,y,w,h"
QString rectText(const QRect& rect);

// A bitmap with the image's pixels as ARGB32, top row first, as a loaded picture holds them.
TIfaceContainer<CFIBitmap> bitmapOf(const QImage& image);
// Both bitmaps have one size and the same bytes in every pixel.
bool samePixels(CFIBitmap* pFirst, CFIBitmap* pSecond);

// A scene mouse event of the kind the view sends (press, release or move) at the scene point, from the
// widget (may be null) and, when pScreen is given, at that screen position; handed to fnSend as the
// view's payload while it lives, with the keyboard modifiers held.
void sendSceneMouse(QLM::REMOTE_EVENTS id, const QPointF& scene, QWidget* pWidget, const QPoint* pScreen,
                    const std::function<void(QLM::REMOTE_EVENTS, const QVariant&)>& fnSend,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// What a filter panel test leaves behind: queued calls run, the undo history and the cached bitmaps
// gone, deferred deletions done.
void releaseFilterTestState();
} // namespace tz::test
