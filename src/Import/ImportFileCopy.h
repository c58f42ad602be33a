#pragma once

// The one way the import puts a picture file into a folder: the bytes go into a hidden scratch file beside
// the final name, are synced to the disk and only then take the first free name of the import's sequence
// ("IMG_0001.JPG", "Копия IMG_0001.JPG", "Копия (2) IMG_0001.JPG", ...) without ever replacing a file.
// A reader of the folder sees either no file or the whole picture. Runs on the import thread.

#include <QString>

// The n-th name of the sequence for a source of that base name (everything before the last dot) and
// suffix (after it): n 0 is base + "." + suffix, 1 "Копия " + base + ..., n >= 2 "Копия (n) " + base + ....
QString g_importCopyName(const QString& strBase, const QString& strSuffix, int n);

struct SImportCopy
{
    bool bOk = false;
    QString strPath; // where the copy now lies (on success)
    int nError = 0;  // errno of the failure
    // The disk refused the bytes (no room, quota, read-only, I/O error): the import must stop.
    bool bDiskFailure = false;
};

// Copies strSource into strFolder under the first name of the sequence, from n = nFirst on, that no file
// has, also when one appears while the bytes are written. A failure removes the scratch file. The copy's
// bytes are always on the disk before it takes its name; bSyncFolder also makes the name itself durable
// at once (a move needs it before the source goes; a copy may sync the folder once at its end).
SImportCopy g_importCopyFile(const QString& strSource, const QString& strFolder, const QString& strBase,
                             const QString& strSuffix, int nFirst, bool bSyncFolder = true);

// The words of the message for the cause, e.g. "на диске нет места".
QString g_importWriteErrorText(int nError);
// "Импорт остановлен: не удалось записать «<name>» (<cause>). Импортировано <done> из <count>."
QString g_importStoppedText(const QString& strName, int nError, int nDone, int nCount);
