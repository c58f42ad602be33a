#pragma once

// Portable helpers shared by the catalogue, the content provider, main and several dialogs: the
// catalogue's life-long named lock, text conversions, the tokenizer and EXIF date parser, FILETIME
// values, small system answers, shell display names, the wallpaper and the monitor's window name.
// Every function may run on any thread.

#include <QString>

// Named lock shared by every process of the user. The first call in a process takes an exclusive lock
// on <data>/Tarvik/OV/<name>.lock; further calls from the holding thread nest, other threads of the
// process wait like other processes do. The kernel releases the lock when the process ends, however it
// ends, so a waiter behind a crashed holder simply gets it.
typedef struct SNamedMutex* NAMED_MUTEX_HANDLE;

// Blocks until the lock is held; null when the name is not a plain file name or the lock file cannot
// be opened.
NAMED_MUTEX_HANDLE g_lockNamedMutex(const QString& strName);

// Releases one hold taken by g_lockNamedMutex (from any thread); null is ignored.
void g_unlockNamedMutex(NAMED_MUTEX_HANDLE hMutex);
