#pragma once

// The print job: a task of the task runner that, on a worker, begins the document "Фотографии" on the
// shared printer, decodes one picture per step at its full pixel size, turns it about its centre, clips it
// to its cell and paints it, starting a new sheet before a page's first picture, and ends the document.
// The next record's picture is decoded on a thread of its own while one is drawn.
// The job belongs to the GUI thread (its signals leave the worker queued) and keeps a reference on itself:
// it is deleted there once the runner lets go, and its destructor announces the end.

#include <QList>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QString>

#include <atomic>
#include <functional>
#include <future>

#include "Image/CFIBitmap.h"
#include "Items/CImageItem.h"
#include "Tasks/CAbstractTask.h"
#include "tools/CAbstract.h"

class QPainter;
class QWidget;

namespace PRINT
{
class CPrinter;

class CPrintTask : public TQSelfReferenced<QObject, CAbstractTask>
{
    Q_OBJECT

public:
    // One picture on a printed sheet, in printer dots.
    struct SPrintImageTo
    {
        ImageItemContainer image;
        // The cell, relative to the printable area's top-left corner.
        QRectF rectPage;
        // The picture inside the cell, relative to the cell, before the turn; empty: worked out from the
        // decoded picture by the print layout's fit or crop rule (bFit).
        QRect rectImage;
        double scale = 1.0;
        // 0 or 90 degrees, clockwise about the centre of the picture's rectangle.
        int rotation = 0;
        bool bFit = true;
    };

    // pParent is not used: the job has no Qt parent.
    CPrintTask(QWidget* pParent, TIfaceContainer<CPrinter>& printer, QList<QList<SPrintImageTo>>& pages, int cnPhotos);
    ~CPrintTask() override;

    bool onStart(void* pContext) override;
    int onTick(void* pContext) override;
    void onEnd(void* pContext) override;
    int priority(void*) override { return 20000; }

    // Tests: the sheet breaks made so far.
    int newPageCount() const { return m_nNewPages.load(); }
    // Tests: called on the worker at each step, after the cancel check and before the record is taken, with
    // the number of records handled so far; no lock is held.
    static void setTickHook(std::function<void(int nPrinted)> fnHook);

signals:
    void signal_completed(bool bCanceled);
    void signal_printedPagesStr(QString strText);
    void signal_printProgress(double dProgress);
    void signal_printCloseProgress();
    void signal_printLockProgress();
    // The document could not begin, could not be ended or the print server refused it; signal_completed
    // follows.
    void signal_failed();

public slots:
    void slot_cancel();

private:
    // Whether a record still to be printed shows the picture.
    bool _isPrintedAgain(quint64 nId) const;
    void _printFoto(SPrintImageTo& item, TIfaceContainer<CFIBitmap>& bitmap, bool bNewPage);
    // The picture of the record that follows the current one, if any.
    ImageItemContainer _nextPicture() const;
    // The decode of the record's picture: the one made ahead when it is that picture, else made now.
    TIfaceContainer<CFIBitmap> _takeDecode(ImageItemContainer image);
    void _startDecodeAhead();
    // Waits for a decode made ahead and lets it go.
    void _dropDecodeAhead();
    void __func_test() {}

    TIfaceContainer<CPrinter> m_printer;
    QList<QList<SPrintImageTo>> m_pages;
    QList<SPrintImageTo> m_currentPage;
    QPainter* m_pPainter = nullptr;
    int m_cnPhotos = 0;
    int m_cnPrinted = 0;
    std::atomic<bool> m_bCanceled{false};
    bool m_bFirstPage = true;
    bool m_bFailed = false;
    bool m_bEnded = false;
    std::atomic<int> m_nNewPages{0};
    quint64 m_nAheadId = 0;
    std::future<TIfaceContainer<CFIBitmap>> m_ahead;
};
} // namespace PRINT

Q_DECLARE_METATYPE(PRINT::CPrintTask::SPrintImageTo)
