#pragma once

// The one interface behind every image operation of the editor and the viewer. The image processor drives
// a filter through it alone: it hands over the pictures, asks for previews of the section a frame shows and
// applies the filter picture by picture (in tiles where the filter allows). Concrete filters derive from
// CQAbstractImageFilter, which gives them their QObject side and the lifetime protocol.
//
// Threads: created, set up and deleted on the GUI thread; prepare, filter, makePreview and finish run on
// the task runner's workers, so a filter guards the parameters both sides share itself.

#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <atomic>

#include "Items/CImageItem.h"
#include "QLM.h"
#include "tools/IAbstract.h"
#include "tools/TIfaceContainer.h"

class CFIBitmap;
class QIODevice;
namespace cv
{
class Mat;
}
class QObject;
class QWidget;

// The reference counting comes from the Qt-side base (one counter per object); this side only names the
// interface, so that a TIfaceContainer<CAbstractImageFilter> holds any filter.
class CAbstractImageFilter : public virtual IAbstract
{
public:
    explicit CAbstractImageFilter(QLM::CMD_IDS id);
    ~CAbstractImageFilter() override;
    CAbstractImageFilter(const CAbstractImageFilter&) = delete;
    CAbstractImageFilter& operator=(const CAbstractImageFilter&) = delete;

    // The filter has a settings panel.
    virtual bool hasGUI() = 0;
    // The filter may be applied in 500 x 500 tiles, each independently.
    virtual bool isTileable() = 0;
    // The result's size or shape differs from the source: the processor filters whole pictures.
    virtual bool changesGeometry() = 0;
    // The filter transforms the picture's file itself; filter is then called without bitmaps.
    virtual bool worksOnFile() { return false; }
    // The current settings would change the picture; false stops the processor without work.
    virtual bool hasChanges() { return true; }
    // The display name, also the name of the undo step.
    virtual QString name();
    // Writes the filtered pixels of rect of pSource into pDestination.
    virtual QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) = 0;
    // Renders a preview of the frame's displayed section; the base has none (a null image).
    virtual void makePreview(QImage* pSource, QImage* pDestination, QRectF rect);
    // Called with the full-size source (null for file-level filters) before previews or filtering of it.
    virtual int prepare(CFIBitmap* pPicture) = 0;
    // After a picture was filtered (with the result), and on cancel (with null, after setCanceled(true)).
    virtual void finish(CFIBitmap* pResult) = 0;
    // The panel's Designer form, owned by the filter; null without a panel.
    virtual QIODevice* uiFile() = 0;
    // The panel is built, connected and handed over; true asks for an immediate preview.
    virtual bool setupGUI() { return false; }
    // The panel control whose object name the filter asked for through signal_WantSetupControll.
    virtual void setGUISettings(QObject* pControl) {}
    // OK or Cancel was pressed: end interaction on the view.
    virtual void deactivate() {}
    virtual bool reportProgress(double dProgress) { return false; }
    // A panel control named strName changed; true when the preview must be recomputed.
    virtual bool changeParam(QString strName, QVariant value) = 0;
    // The filter's QObject, the side every signal connection is made on.
    virtual QObject* getQObject() = 0;
    // The built panel, or null when it goes away.
    virtual void setQWidget(QWidget* pPanel) {}

    QLM::CMD_IDS cmdId() const { return m_eCmdId; }

    // Copies blue, green and red of every pixel of src into dst (each a region, possibly a sub-view), with
    // each side's own channel count and row stride: a 4-channel destination keeps its alpha. Regions of
    // different sizes, or with fewer than 3 channels, copy nothing (logged).
    static void copyImage(const cv::Mat& src, cv::Mat& dst);
    // The same between two rectangles of two bitmaps, each clipped to its bitmap first.
    static void copyImage(CFIBitmap* pSource, const QRect& srcRect, CFIBitmap* pDestination, const QRect& dstRect);

    // Set by the image processor only.
    void setImages(const QList<TIfaceContainer<CImageItem>>& images);
    QList<TIfaceContainer<CImageItem>> images() const;
    void setPreviewMode(bool bPreview) { m_bPreviewMode.store(bPreview); }
    bool isPreviewMode() const { return m_bPreviewMode.load(); }
    void setItemIndex(int nIndex) { m_nItemIndex.store(nIndex); }
    int itemIndex() const { return m_nItemIndex.load(); }
    // Written by the GUI thread when the user cancels, read by the worker that filters.
    void setCanceled(bool bCanceled) { m_bCanceled.store(bCanceled); }
    bool isCanceled() const { return m_bCanceled.load(); }

private:
    QLM::CMD_IDS m_eCmdId;
    QList<TIfaceContainer<CImageItem>> m_lstImages;
    std::atomic<bool> m_bPreviewMode{false};
    std::atomic<int> m_nItemIndex{-1};
    std::atomic<bool> m_bCanceled{false};
};

// Registers the frame-filter vocabularies and the pointer payloads with Qt's meta-type system under their
// names ("QLM::CMD_REMOTE_IDS", "QLM::REMOTE_EVENTS", "QLM::ROTATION_ANGLE"), once per process.
void g_registerFilterMetaTypes();

// The REMOTE_EVENTS payloads: pointers travel as registered pointer types, never as int.
Q_DECLARE_METATYPE(QPainter*)
Q_DECLARE_METATYPE(QGraphicsSceneMouseEvent*)
Q_DECLARE_METATYPE(QKeyEvent*)
