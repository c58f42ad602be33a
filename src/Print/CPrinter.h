#pragma once

// The one printer of a print frame, shared by the frame, its preparation thread and its print jobs through
// handles: the printer lives until the last of them lets go. The object is also the recursive lock that
// every thread holds for the whole of any access to the QPrinter. The preparation thread binds the printer
// to the system's default printer and sets full page, A4 and the margins while the frame waits.

#include <QMarginsF>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

#include "tools/CAbstract.h"
#include "tools/TIfaceContainer.h"

class QPrinter;

namespace PRINT
{
class CPrinter : public QRecursiveMutex, public CAbstract
{
public:
    CPrinter();
    ~CPrinter() override;
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;

    // Made on the first call, at the printer's own resolution; never null. Callers hold the lock.
    QPrinter* printer();
    // Sends what is printed into a PDF file instead of a printer (the tests read it back).
    void setPdfOutput(const QString& strPath);

private:
    QPrinter* m_pPrinter = nullptr;
};

typedef TIfaceContainer<CPrinter> PrinterContainer;

// What the preparation is asked to set; the frame passes the defaults, which the preparation applies.
struct PRINTER_INIT_SETTINGS
{
    QString printerName;
    int paperSize = 0;                                    // A4
    int option = 0;                                       // read by no code
    double margins[4] = {5.0001, 5.0001, 5.0001, 5.0001}; // left, top, right, bottom in millimetres
};

// A short-lived thread without parent that prepares the printer under its lock and deletes itself after it
// ends; signal_complete() is emitted, after the lock is let go, only when no step was cancelled.
class CPrinterPreporator : public QThread
{
    Q_OBJECT

public:
    CPrinterPreporator(const PRINTER_INIT_SETTINGS& settings, const TIfaceContainer<CPrinter>& printer);
    ~CPrinterPreporator() override;

    const PRINTER_INIT_SETTINGS& settings() const { return m_settings; }
    // Tests: called on the thread after each of the four steps (1..4), with the lock held, before the
    // cancel flag is read.
    static void setStepHook(std::function<void(int)> fnHook);

signals:
    void signal_complete();

public slots:
    void slot_cancel();

protected:
    void run() override;

private:
    // Runs the hook and tells whether the preparation goes on.
    bool _goOn(int nStep);

    std::atomic<bool> m_bCanceled{false};
    TIfaceContainer<CPrinter> m_printer;
    PRINTER_INIT_SETTINGS m_settings;
};
} // namespace PRINT
