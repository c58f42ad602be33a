#pragma once

// The main program's start-up and shutdown, which its main() runs. This is the only place where the
// process-wide objects are made in a fixed order and ended by name in a fixed order; it decides from the
// command line what the program was started for, hands a second start over to the instance that already
// runs, and installs the process-wide handlers (the log file, the crash note, OpenCV's error reports and
// the imaging devices' connection events). Every path returns 0. GUI thread.
//
// A test or a benchmark may watch a run through the hooks: each step is reported by name as it happens,
// the early error boxes and the event loop can be replaced, and the single-instance id chosen.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CApplication;

namespace platform::imaging
{
class CDeviceEventRegistration;
}

struct SStartupHooks
{
    // The single-instance id; empty: "KolvantInstance".
    QString strInstanceId;
    // Each step by name ("catalogue", "command 1 = 0", ...), in the order they run.
    std::function<void(const QString& strStep)> fnTrace;
    // The error boxes of the start; empty: the system's critical box without owner.
    std::function<void(const QString& strCaption, const QString& strText)> fnErrorBox;
    // Runs the event loop and gives its result; empty: exec().
    std::function<int(CApplication& app)> fnRunLoop;
};

// The whole run of the main program: start-up, event loop and shutdown. Always 0.
int g_runTarimzel(int argc, char** argv, const SStartupHooks& hooks = SStartupHooks());

// argv as strings (from the local 8-bit form), the program name first.
QStringList g_argsToStringList(int argc, char** argv);
// Makes the process-wide services in their start-up order.
void g_createSingletons();
// OpenCV's error callback: with logging on, the error goes to the log; OpenCV goes on (always 0) and throws
// after it, which the filters catch.
int g_openCvErrorHandler(int nStatus, const char* szFunction, const char* szMessage, const char* szFile, int nLine,
                         void* pUser);
// Called inside the crash handler after the crash note: logs "Crash dump guid is <id>" or "Crash dump
// failed" (with logging on) and answers whether the note was written.
bool g_crashDumpCallback(const char* szDumpFolder, const char* szDumpId, void* pContext, bool bSucceeded);

// The single-instance message of a start: "<" followed by the path when the arguments are the program
// and exactly one more, else "Do I exist?".
QString g_instanceMessage(const QStringList& lstArgs, const QString& strPath);
// The picture argument: with exactly one argument beside the program that names something existing, its
// absolute path; else empty.
QString g_pathArgument(const QStringList& lstArgs);

// The connection of an imaging device becomes the device command (10) with a request of kind 3 for that
// device, c_nDelayMs later, so that the device has settled when the import asks it; the GUI thread goes on
// meanwhile. Registered for the connection events while it lives.
class CWiaEventCallback : public QObject
{
    Q_OBJECT

public:
    static constexpr int c_nDelayMs = 1500;

    CWiaEventCallback();
    ~CWiaEventCallback() override;

    // One connection event: the command follows after the delay.
    void ImageEventCallback(const QString& strDeviceId);

private:
    std::unique_ptr<platform::imaging::CDeviceEventRegistration> m_pRegistration;
};
