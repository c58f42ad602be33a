#include "CPrintTask.h"

#include <algorithm>
#include <future>

#include <QMutexLocker>
#include <QPainter>
#include <QPrinter>

#include "CPrinter.h"
#include "Cache/CCache.h"
#include "List/CImageViewer.h"
#include "platform/PrintSpooler.h"
#include "tools/CLogger.h"

namespace PRINT
{
namespace
{
std::function<void(int)>& tickHook()
{
    static std::function<void(int)> s_fnHook;
    return s_fnHook;
}
} // namespace

void CPrintTask::setTickHook(std::function<void(int nPrinted)> fnHook)
{
    tickHook() = std::move(fnHook);
}

CPrintTask::CPrintTask(QWidget*, TIfaceContainer<CPrinter>& printer, QList<QList<SPrintImageTo>>& pages, int cnPhotos)
{
    __func_test();
    qRegisterMetaType<SPrintImageTo>("CPrintTask::SPrintImageTo");
    ASSERT(cnPhotos); // m_cnPhotos
    m_cnPhotos = cnPhotos;
    m_printer = printer;
    m_pages = pages;
}

CPrintTask::~CPrintTask()
{
    ASSERT(!m_pPainter);
    emit signal_completed(m_bCanceled);
}

void CPrintTask::slot_cancel()
{
    m_bCanceled = true;
}

bool CPrintTask::onStart(void*)
{
    if (m_pPainter || m_printer.isEmpty())
    {
        ASSERT(0);
        return false;
    }
    m_pPainter = new QPainter();
    bool bBegun = false;
    {
        QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
        QPrinter* pPrinter = m_printer->printer();
        pPrinter->setDocName(tr("Фотографии"));
        bBegun = m_pPainter->begin(pPrinter);
    }
    if (bBegun)
        return true;
    // The runner drops a task whose start failed without its end: the job ends itself, once.
    m_bFailed = true;
    onEnd(nullptr);
    return false;
}

int CPrintTask::onTick(void*)
{
    if (m_bCanceled)
        return 0;
    if (const std::function<void(int)>& fnHook = tickHook())
        fnHook(m_cnPrinted);
    bool bNewSheet = false;
    // A sheet without records is skipped: no record is ever taken from an empty list.
    while (m_currentPage.isEmpty())
    {
        if (m_pages.isEmpty())
            return 0;
        m_currentPage = m_pages.takeFirst();
        if (m_currentPage.isEmpty())
            continue;
        bNewSheet = !m_bFirstPage;
        m_bFirstPage = false;
    }
    SPrintImageTo item = m_currentPage.takeFirst();
    TIfaceContainer<CFIBitmap> bitmap;
    if (!item.image.isEmpty())
        bitmap = _takeDecode(item.image);
    // The next picture decodes while this one is drawn: a sheet then takes the longer of the two.
    _startDecodeAhead();
    _printFoto(item, bitmap, bNewSheet);
    // The full-size decode goes at once: a job holds only the picture it draws.
    if (!bitmap.isEmpty())
        bitmap->resetCache();
    bitmap = TIfaceContainer<CFIBitmap>();
    // Kept while a later cell (another copy) still prints it: a decode made again after the cache let go
    // of the picture came back transparent.
    if (!item.image.isEmpty() && !_isPrintedAgain(item.image->id()))
        CCache::getInstance().remove(qint64(item.image->id()));
    ++m_cnPrinted;
    emit signal_printProgress(m_cnPhotos ? double(m_cnPrinted) / m_cnPhotos : 0.0);
    emit signal_printedPagesStr(tr("Отправленно на печать %1 изображений из %2").arg(m_cnPrinted).arg(m_cnPhotos));
    return 1;
}

ImageItemContainer CPrintTask::_nextPicture() const
{
    for (const SPrintImageTo& record : m_currentPage)
        if (!record.image.isEmpty())
            return record.image;
    for (const QList<SPrintImageTo>& page : m_pages)
        for (const SPrintImageTo& record : page)
            if (!record.image.isEmpty())
                return record.image;
    return ImageItemContainer();
}

TIfaceContainer<CFIBitmap> CPrintTask::_takeDecode(ImageItemContainer image)
{
    if (m_ahead.valid() && m_nAheadId == image->id())
    {
        m_nAheadId = 0;
        return m_ahead.get();
    }
    _dropDecodeAhead();
    return image->image(QSize(), false);
}

void CPrintTask::_startDecodeAhead()
{
    _dropDecodeAhead();
    if (m_bCanceled)
        return;
    ImageItemContainer next = _nextPicture();
    if (next.isEmpty())
        return;
    m_nAheadId = next->id();
    m_ahead = std::async(std::launch::async, [next]() mutable { return next->image(QSize(), false); });
}

void CPrintTask::_dropDecodeAhead()
{
    if (m_ahead.valid())
    {
        TIfaceContainer<CFIBitmap> unused = m_ahead.get();
        if (!unused.isEmpty())
            unused->resetCache();
        unused = TIfaceContainer<CFIBitmap>();
        if (m_nAheadId && !_isPrintedAgain(m_nAheadId))
            CCache::getInstance().remove(qint64(m_nAheadId));
    }
    m_nAheadId = 0;
}

bool CPrintTask::_isPrintedAgain(quint64 nId) const
{
    const auto uses = [nId](const QList<SPrintImageTo>& lst)
    {
        return std::any_of(lst.begin(), lst.end(),
                           [nId](const SPrintImageTo& r) { return !r.image.isEmpty() && r.image->id() == nId; });
    };
    return uses(m_currentPage) || std::any_of(m_pages.begin(), m_pages.end(), uses);
}

void CPrintTask::_printFoto(SPrintImageTo& item, TIfaceContainer<CFIBitmap>& bitmap, bool bNewPage)
{
    QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
    if (!m_pPainter)
    {
        ASSERT(0);
        return;
    }
    if (bNewPage)
    {
        m_printer->printer()->newPage();
        ++m_nNewPages;
    }
    const QImage image = bitmap.isEmpty() ? QImage() : bitmap->toQImage(false);
    if (image.isNull())
    {
        ASSERT(0);
        return;
    }
    QRect rcImage = item.rectImage;
    int nRotation = item.rotation;
    if (rcImage.isEmpty())
    {
        double dScale = 1.0;
        if (!g_calcPrintGeometry(image.size(), item.rectPage.size(), item.bFit, &nRotation, &rcImage, &dScale))
            return;
    }
    QRectF target(rcImage);
    target.translate(item.rectPage.topLeft());
    m_pPainter->save();
    m_pPainter->setClipRect(item.rectPage, Qt::ReplaceClip);
    const QPointF c = target.center();
    m_pPainter->translate(c);
    m_pPainter->rotate(nRotation);
    m_pPainter->translate(-c);
    // The whole decode goes into the document: the print server rasterises it at the device's resolution.
    m_pPainter->drawImage(target, image, QRectF(image.rect()));
    m_pPainter->restore();
}

void CPrintTask::onEnd(void*)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    // A cancelled job ends with its decode made ahead: nothing of it outlives the job.
    _dropDecodeAhead();
    emit signal_printedPagesStr(tr("Завершение печати ..."));
    emit signal_printLockProgress();
    {
        QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
        if (m_pPainter)
        {
            if (m_pPainter->isActive())
            {
                // Qt's CUPS engine drops the server's answer to the finished document: it is read here, on
                // the thread that ended it.
                const bool bNative = m_printer->printer()->outputFormat() == QPrinter::NativeFormat;
                if (!m_pPainter->end() || (bNative && CPrintSpooler::lastRequestFailed()))
                    m_bFailed = true;
            }
            delete m_pPainter;
            m_pPainter = nullptr;
        }
    }
    if (m_bFailed)
        emit signal_failed();
    emit signal_printCloseProgress();
}
} // namespace PRINT
