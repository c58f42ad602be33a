#pragma once

// The log file of "-x": where the Qt debug stream's messages (the LOG lines among them) are written.

#include <QString>
#include <QTime>
#include <QtGlobal>

// The log file: <data>/Tarvik/ov_filelog.log.
QString g_logFilePath();
// One record of the log file: the level text with the message, a line end, then " [h:m:s.ms]" (decimal,
// no leading zeros), the next record following directly.
QString g_logRecord(QtMsgType eType, const QString& strMessage, const QTime& time);
// The toolkit's message handler: with logging on (and for critical messages always) appends the message's
// record to the log file and echoes the message to standard error; a fatal message then aborts the
// process, also when logging is off and nothing was written.
void g_fileLogHandler(QtMsgType eType, const char* szMessage);
// For code inside a crash handler, which must not allocate: with logging on, appends a debug record of the
// two texts, using the log file's name taken by g_prepareSignalSafeLog (g_installLogMessageHandler calls it).
void g_prepareSignalSafeLog();
void g_logFromSignalHandler(const char* szFirst, const char* szSecond);
