#pragma once

// The maker's update library keeps an installed program current and collects usage figures. It has no
// build for this system, so its five calls stand here: they take what the program passes, find no update
// and send nothing. Tests install a recorder that sees every call with its arguments in order. Any thread.

#include <QByteArray>
#include <QVariantList>

#include <functional>

namespace platform
{
namespace update
{
void DLLOnApplicationStartup(const char* szApplication, const char* szSystem, const char* szVersionFeed,
                             const char* szStatus, int nCheckIntervalSeconds, int nMajor, int nMinor, int nThird,
                             int nBuild, int nLast);
void DLLSetApplicationState(const char* szApplication, const char* szState);
void DLLUsageReport(const char* szApplication, const char* szExtra);
// Answers at once: no update is ever available here (the time-out is never waited for).
void DLLIsUpgradeAvailable(const char* szApplication, int nTimeoutMs, bool* pbAvailable);
void DLLOnApplicationUninstall(const char* szApplication);

// Sees each call: its name and its arguments (strings as QByteArray, numbers as int). Called on the
// caller's thread; an empty function removes it.
using FRecorder = std::function<void(const QByteArray& baCall, const QVariantList& args)>;
void setRecorder(FRecorder fnRecorder);
} // namespace update
} // namespace platform
