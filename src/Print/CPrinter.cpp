#include "CPrinter.h"

#include <QMutexLocker>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace PRINT
{
namespace
{
std::function<void(int)>& stepHook()
{
    static std::function<void(int)> s_fnHook;
    return s_fnHook;
}
} // namespace

// ---- CPrinter ----

CPrinter::CPrinter() = default;

CPrinter::~CPrinter()
{
    delete m_pPrinter;
}

QPrinter* CPrinter::printer()
{
    QMutexLocker<QRecursiveMutex> locker(this);
    // The printer's own resolution: a screen-resolution printer would lay the cells out on a 1/96 inch grid
    // and hand each picture to the spooler reduced to it.
    if (!m_pPrinter)
        m_pPrinter = new QPrinter(QPrinter::HighResolution);
    return m_pPrinter;
}

void CPrinter::setPdfOutput(const QString& strPath)
{
    QMutexLocker<QRecursiveMutex> locker(this);
    QPrinter* pPrinter = printer();
    pPrinter->setOutputFormat(QPrinter::PdfFormat);
    pPrinter->setOutputFileName(strPath);
}

// ---- CPrinterPreporator ----

CPrinterPreporator::CPrinterPreporator(const PRINTER_INIT_SETTINGS& settings, const TIfaceContainer<CPrinter>& printer)
    : QThread(nullptr)
{
    // The thread ends itself whatever it was given, so that a frame that let go of it leaks nothing.
    VERIFY(g_connect(this, SIGNAL(finished()), this, SLOT(deleteLater()), Qt::QueuedConnection));
    if (printer.isEmpty())
    {
        ASSERT(0);
        return;
    }
    m_settings = settings;
    m_printer = printer;
}

CPrinterPreporator::~CPrinterPreporator()
{
    wait();
}

void CPrinterPreporator::setStepHook(std::function<void(int)> fnHook)
{
    stepHook() = std::move(fnHook);
}

void CPrinterPreporator::slot_cancel()
{
    m_bCanceled = true;
}

bool CPrinterPreporator::_goOn(int nStep)
{
    if (const std::function<void(int)>& fnHook = stepHook())
        fnHook(nStep);
    return !m_bCanceled;
}

void CPrinterPreporator::run()
{
    if (m_printer.isEmpty())
        return;
    QMutexLocker<QRecursiveMutex> locker(m_printer.getIface());
    QPrinter* pPrinter = m_printer->printer();
    pPrinter->setPrinterName(QPrinterInfo::defaultPrinterName());
    if (!_goOn(1))
        return;
    pPrinter->setFullPage(true);
    if (!_goOn(2))
        return;
    pPrinter->setPageSize(QPageSize(QPageSize::A4));
    if (!_goOn(3))
        return;
    pPrinter->setPageMargins(QMarginsF(5.0001, 5.0001, 5.0001, 5.0001), QPageLayout::Millimeter);
    if (!_goOn(4))
        return;
    locker.unlock();
    emit signal_complete();
}
} // namespace PRINT
