#pragma once

// A fast walk of a folder tree for the first file that passes a test, as the folder monitor needs on an
// arriving drive of many thousands of files: the kernel's directory entries are read as they are, the
// type from the entry itself where the file system gives it, and no path is built for a name that fails
// the cheap name test. Names starting with "." are neither looked at nor entered, links are not followed,
// only regular files count, and folders that cannot be read are passed over. Any thread.

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>

namespace platform
{
// fnName sees the bare file name in the file system's encoding; fnFile the full path of a regular file
// whose name passed. True at the first file fnFile accepts; false when there is none, or when the stop
// flag was set (looked at before each entry).
bool findFileInTree(const QString& strRoot, const std::function<bool(QByteArrayView baName)>& fnName,
                    const std::function<bool(const QString& strPath)>& fnFile,
                    const std::atomic<bool>* pbStop = nullptr);
} // namespace platform
