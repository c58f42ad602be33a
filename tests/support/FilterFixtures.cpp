#include "support/FilterFixtures.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QWidget>

#include <cstring>

#include "CUILoader.h"
#include "Cache/CCache.h"
#include "Image/CFIBitmap.h"
#include "Undo/CUndoRedo.h"

namespace tz::test
{
TIfaceContainer<CFIBitmap> bitmapOf(const QImage& image)
{
    TIfaceContainer<CFIBitmap> bitmap(new CFIBitmap(image.size()), false);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Rows are copied one at a time because the bitmap's pitch and the image's line length may
    // differ through padding. The offset is widened to 64 bits before the multiplication, so a
    // large picture cannot overflow int.
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(bitmap->bits() + qint64(y) * bitmap->pitch(), argb.constScanLine(y), size_t(argb.width()) * 4);
    return bitmap;
}

bool samePixels(CFIBitmap* pFirst, CFIBitmap* pSecond)
{
    // Two null bitmaps do not count as equal: either one missing gives false.
    if (!pFirst || !pSecond || pFirst->size() != pSecond->size() || pFirst->bpp() != pSecond->bpp())
        return false;
    // Only the pixel bytes of a row are compared, since padding up to the pitch may hold anything.
    // At 32 bits and 10 pixels that is 40 bytes, whatever the pitch.
    const size_t nLine = size_t(pFirst->width()) * size_t(pFirst->bpp() / 8);
    for (int y = 0; y < pFirst->height(); ++y)
        if (std::memcmp(pFirst->bits() + qint64(y) * pFirst->pitch(), pSecond->bits() + qint64(y) * pSecond->pitch(),
                        nLine))
            return false;
    return true;
}

// The recorded "filter:" and "preview:" entries are built from this text, so a change of format
// also changes what tests must compare with: QRect(0, 64, 128, 32) gives "0,64,128,32".
QString rectText(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

namespace
{
QString sizeText(const CFIBitmap* pBitmap)
{
    if (!pBitmap)
        return QStringLiteral("null");
    return QStringLiteral("%1x%2").arg(pBitmap->width()).arg(pBitmap->height());
}
} // namespace

// ---- CRecordingFrame -----------------------------------------------------------------------------------

void CRecordingFrame::add(const QString& strCall)
{
    // Takes the mutex itself, and a QMutex is not recursive, so a method already holding m_oMutex
    // must append to m_lstCalls directly, as setPreviewImage does.
    QMutexLocker locker(&m_oMutex);
    m_lstCalls << strCall;
}

QList<TIfaceContainer<CImageItem>> CRecordingFrame::selectedImages()
{
    QMutexLocker locker(&m_oMutex);
    return m_lstSelection;
}

void CRecordingFrame::setSelection(const QList<TIfaceContainer<CImageItem>>& list)
{
    QMutexLocker locker(&m_oMutex);
    m_lstSelection = list;
}

void CRecordingFrame::connectFilter(QObject* pFilter)
{
    add(QStringLiteral("connect"));
}

void CRecordingFrame::disconnectFilter(QObject* pFilter)
{
    add(QStringLiteral("disconnect"));
}

void CRecordingFrame::showFilterGUI(QLM::CMD_IDS id, QWidget* pPanel)
{
    // A null panel means hide. The entry still carries the id passed in, while the widget hidden
    // below is the one shown last, if it still exists.
    add((pPanel ? QStringLiteral("show:") : QStringLiteral("hide:")) + QString::number(int(id)));
    if (pPanel)
    {
        m_pPanel = pPanel;
        pPanel->show();
    }
    else if (m_pPanel)
        m_pPanel->hide();
}

QImage CRecordingFrame::previewImage(QRectF* pRect)
{
    // The frame lock comes first and the own mutex second, here and in setPreviewImage; taking
    // them in opposite orders on two threads could deadlock.
    QMutexLocker locker(&frameLock());
    QMutexLocker own(&m_oMutex);
    if (pRect)
        *pRect = m_oSectionRect;
    return m_oSection;
}

void CRecordingFrame::setPreviewImage(QImage image, QRectF rect)
{
    QMutexLocker locker(&frameLock());
    QMutexLocker own(&m_oMutex);
    // The picture and its "preview" entry are added under one lock, so no reader sees one without
    // the other.
    m_lstPreviews.append({image, rect});
    m_lstCalls << QStringLiteral("preview");
}

void CRecordingFrame::filterFinished()
{
    add(QStringLiteral("finished"));
}

void CRecordingFrame::updateProgress(double dProgress)
{
    QMutexLocker locker(&m_oMutex);
    // Progress values go into a list of their own and leave no entry in calls().
    m_lstProgress << dProgress;
}

void CRecordingFrame::slot_disableCancelProgress(bool bDisable)
{
    CMainWindow::slot_disableCancelProgress(bDisable);
    add(QStringLiteral("cancel-off:") + QString::number(int(bDisable)));
}

void CRecordingFrame::slot_setProgressLabel(QString strText)
{
    add(QStringLiteral("label:") + strText);
}

void CRecordingFrame::slot_RemoteCommand(QLM::CMD_REMOTE_IDS id, QVariant payload)
{
    QMutexLocker locker(&m_oMutex);
    m_lstCommands.append({id, payload});
}

void CRecordingFrame::slot_FilterDone(CMainWindow* pFrame)
{
    QMutexLocker locker(&m_oMutex);
    ++m_nDone;
    m_lstCalls << QStringLiteral("done");
}

void CRecordingFrame::setSection(const QImage& image, const QRectF& rect)
{
    QMutexLocker locker(&m_oMutex);
    // Image and rectangle change together under the lock, so previewImage cannot pair a new image
    // with an old rectangle.
    m_oSection = image;
    m_oSectionRect = rect;
}

QStringList CRecordingFrame::calls() const
{
    QMutexLocker locker(&m_oMutex);
    // A copy of its own: a shared list would be detached by the next call's append on another thread,
    // reading the reference count without ordering.
    QStringList lstCopy = m_lstCalls;
    lstCopy.detach();
    return lstCopy;
}

QList<double> CRecordingFrame::progress() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstProgress;
}

QList<QPair<QImage, QRectF>> CRecordingFrame::previews() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstPreviews;
}

QList<QPair<QLM::CMD_REMOTE_IDS, QVariant>> CRecordingFrame::commands() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstCommands;
}

int CRecordingFrame::doneCount() const
{
    QMutexLocker locker(&m_oMutex);
    return m_nDone;
}

// ---- CRecordingFilter ----------------------------------------------------------------------------------

CRecordingFilter::CRecordingFilter(SFilterSetup* pSetup) : CQAbstractImageFilter(c_eId, nullptr), m_pSetup(pSetup)
{
    // The form is taken over at construction, so changing pSetup->form later does not change what
    // the buffer delivers. The setup itself is kept as a bare pointer and must outlive the filter.
    m_oForm.setData(pSetup->form);
}

void CRecordingFilter::add(const QString& strCall)
{
    QMutexLocker locker(&m_oMutex);
    m_lstCalls << strCall;
}

QLM::RESULTS CRecordingFilter::filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect)
{
    int nCall = 0;
    {
        QMutexLocker locker(&m_oMutex);
        // The number is drawn under the lock, so tiles filtered in parallel get distinct ones. It
        // counts calls with a null source too and is not reset between runs.
        nCall = m_nFilterCalls++;
        m_lstCalls << (pSource ? QStringLiteral("filter:") + rectText(rect) : QStringLiteral("filter:null"));
    }
    if (pSource && pDestination)
    {
        // Halving rounds down but never reaches zero: a width of 101 becomes 50, and a width of 1
        // stays 1.
        if (m_pSetup->bGeometry)
            pDestination->changeSize(QSize(std::max(1, pSource->width() / 2), pSource->height()));
        // Clipping to the destination matters after the halving: a 100 pixel wide rectangle on a
        // 50 pixel wide result covers x from 0 to 49. bottom() and right() are inclusive, hence
        // the <= in the loops, and an empty intersection runs them zero times.
        const QRect area = rect.intersected(QRect(0, 0, pDestination->width(), pDestination->height()));
        for (int y = area.top(); y <= area.bottom(); ++y)
        {
            const BYTE* pIn = pSource->bits() + y * pSource->pitch();
            BYTE* pOut = pDestination->bits() + y * pDestination->pitch();
            for (int x = area.left(); x <= area.right(); ++x)
            {
                // Assumes four bytes per pixel in both bitmaps. The first three are inverted, 200
                // becoming 55, and the fourth is copied unchanged.
                for (int c = 0; c < 3; ++c)
                    pOut[4 * x + c] = BYTE(255 - pIn[4 * x + c]);
                pOut[4 * x + 3] = pIn[4 * x + 3];
            }
        }
    }
    if (m_pSetup->dProgressInFilter >= 0)
        emit signal_Progress(m_pSetup->dProgressInFilter);
    // The mutex is free by now, so the hook may call calls() or count() or block without stalling
    // other tiles.
    if (m_pSetup->fnInFilter)
        m_pSetup->fnInFilter(nCall);
    // The failing call has already written its pixels and reported progress; only its result
    // differs. Numbers start at 0, so -1 matches no call.
    return nCall == m_pSetup->nFailingCall ? QLM::RESULTS(2) : QLM::REZ_OK;
}

void CRecordingFilter::makePreview(QImage* pSource, QImage* pDestination, QRectF rect)
{
    add(QStringLiteral("preview:") + rectText(rect.toRect()));
    // Inverts what the destination already holds and does not read pSource. Alpha stays as it is.
    if (pDestination)
        pDestination->invertPixels();
}

int CRecordingFilter::prepare(CFIBitmap* pPicture)
{
    add(QStringLiteral("prepare:") + sizeText(pPicture));
    return 0;
}

void CRecordingFilter::finish(CFIBitmap* pResult)
{
    add(QStringLiteral("finish:") + sizeText(pResult));
}

QIODevice* CRecordingFilter::uiFile()
{
    // The device belongs to the filter; the caller opens and closes it but must not delete it.
    return m_pSetup->form.isEmpty() ? nullptr : &m_oForm;
}

bool CRecordingFilter::changeParam(QString strName, QVariant value)
{
    {
        QMutexLocker locker(&m_oMutex);
        m_lstParams.append({strName, value});
        m_lstCalls << QStringLiteral("param:") + strName;
    }
    return m_pSetup->bChangePreview;
}

QStringList CRecordingFilter::calls() const
{
    QMutexLocker locker(&m_oMutex);
    QStringList lstCopy = m_lstCalls; // of its own, as the frame's
    lstCopy.detach();
    return lstCopy;
}

int CRecordingFilter::count(const QString& strPrefix) const
{
    QMutexLocker locker(&m_oMutex);
    int n = 0;
    // The match is by prefix, so "filter:" also counts the "filter:null" entries.
    for (const QString& strCall : m_lstCalls)
        n += strCall.startsWith(strPrefix) ? 1 : 0;
    return n;
}

QList<QPair<QString, QVariant>> CRecordingFilter::params() const
{
    QMutexLocker locker(&m_oMutex);
    return m_lstParams;
}

// ---- Forms ---------------------------------------------------------------------------------------------

QByteArray g_panelForm(const QList<SFormControl>& lstControls)
{
    QString strItems;
    QStringList lstCustom;
    for (const SFormControl& control : lstControls)
    {
        strItems +=
            QStringLiteral("<item><widget class=\"%1\" name=\"%2\"/></item>\n").arg(control.strClass, control.strName);
        // Each custom class is declared once however many controls use it: two controls of one
        // "::" class give two items and one declaration.
        if (control.strClass.contains(QLatin1String("::")) && !lstCustom.contains(control.strClass))
            lstCustom << control.strClass;
    }
    QString strCustom;
    if (!lstCustom.isEmpty())
    {
        strCustom = QStringLiteral("<customwidgets>");
        for (const QString& strClass : lstCustom)
            strCustom += QStringLiteral("<customwidget><class>%1</class><extends>QSplitter</extends>"
                                        "<header>CPaneSplitter.h</header></customwidget>")
                             .arg(strClass);
        strCustom += QStringLiteral("</customwidgets>");
    }
    // Both texts go in through a single arg call, which does not rescan inserted text, so a "%1"
    // within a control name survives. Names are inserted unescaped and must therefore be free of
    // XML markup characters.
    const QString strForm =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n<class>Frame</class>\n"
                       "<widget class=\"QFrame\" name=\"Frame\">\n"
                       "<property name=\"styleSheet\"><string>QFrame#Frame { background: #202020; }</string>"
                       "</property>\n<layout class=\"QVBoxLayout\" name=\"layout\">\n%1</layout>\n</widget>\n%2"
                       "<resources/>\n<connections/>\n</ui>\n")
            .arg(strItems, strCustom);
    return strForm.toUtf8();
}
void sendSceneMouse(QLM::REMOTE_EVENTS id, const QPointF& scene, QWidget* pWidget, const QPoint* pScreen,
                    const std::function<void(QLM::REMOTE_EVENTS, const QVariant&)>& fnSend,
                    Qt::KeyboardModifiers modifiers)
{
    // Any id other than move or press becomes a release.
    QGraphicsSceneMouseEvent event(id == QLM::RE_MOUSE_MOVE    ? QEvent::GraphicsSceneMouseMove
                                   : id == QLM::RE_MOUSE_PRESS ? QEvent::GraphicsSceneMousePress
                                                               : QEvent::GraphicsSceneMouseRelease);
    event.setScenePos(scene);
    event.setButton(Qt::LeftButton);
    event.setWidget(pWidget);
    event.setModifiers(modifiers);
    if (pScreen)
        event.setScreenPos(*pScreen);
    // The payload is a pointer to an event on this stack frame, so fnSend must deliver it
    // synchronously and not keep or queue it.
    fnSend(id, QVariant::fromValue(&event));
}

std::unique_ptr<QWidget> loadPanelForm(CAbstractImageFilter* pFilter)
{
    QIODevice* pForm = pFilter ? pFilter->uiFile() : nullptr;
    if (!pForm || !pForm->open(QIODevice::ReadOnly))
        return nullptr;
    CUILoader loader(nullptr, nullptr);
    std::unique_ptr<QWidget> pPanel(loader.load(pForm));
    // Closed again so that a later load can open the same device and read it from the start.
    pForm->close();
    return pPanel;
}

void releaseFilterTestState()
{
    // Queued calls run first, because they may still touch the history or the cache that are
    // emptied next. Only events for objects of the calling thread are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    CUndoRedo::getInstance().destroy();
    for (const quint64 nId : CCache::getInstance().imageIds())
        CCache::getInstance().remove(qint64(nId));
    // Comes last, so objects given to deleteLater during the steps above go too, without waiting
    // for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace tz::test
