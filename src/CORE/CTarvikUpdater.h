#pragma once

// Ties the main program to the maker's update library (src/platform/UpdateLibrary.h). Start-up makes
// exactly one after the catalogue and the settings store are open and keeps it for the whole run: the
// constructor ensures the maker's folders and the partner-id file, announces the program (and, on the
// start that created the catalogue, its installation), touches the catalogue's last-update time and
// starts the usage-report thread, which reports every three hours at the lowest priority. The destructor
// stops that thread. Constructed and destroyed on the GUI thread.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CTarvikUpdater
{
public:
    // Asks the open catalogue whether this start created it.
    CTarvikUpdater();
    // bCatalogueCreated: this start made the catalogue file (the first start, or one that set a damaged
    // catalogue aside), so the installation is announced too.
    explicit CTarvikUpdater(bool bCatalogueCreated);
    ~CTarvikUpdater();
    CTarvikUpdater(const CTarvikUpdater&) = delete;
    CTarvikUpdater& operator=(const CTarvikUpdater&) = delete;

    static void getVersion(int& nMajor, int& nMinor, int& nThird, int& nBuild);

    // The maker's folder: <data>/Tarvik; empty when there is no writable data folder.
    static QString makerFolder();
    // The partner-id file's exact bytes.
    static QByteArray partnerIdFile();
    // The three hours between usage reports, in milliseconds.
    static constexpr quint32 c_nReportPeriodMs = 10800000;

    // Whether the report thread runs (false after an early return of the constructor).
    bool isReporting() const { return m_thread.joinable(); }
    // How many times the report thread has looked at the clock.
    quint64 pollCount() const { return m_nPolls.load(); }
    // Tests step the clock faster than the 400 ms of a real run; takes effect for threads started later.
    static void setPollStepMs(int nMs);

private:
    void reportLoop(quint32 nPeriodStart);

    std::atomic<bool> m_bStop{false};
    std::atomic<quint64> m_nPolls{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};
