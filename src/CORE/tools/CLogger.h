#pragma once

// Soft assertions and the log line. Nothing here ever stops the program: a failed check writes one line
// naming the expression, the source file, the line and the time, and the code goes on. Lines leave through
// the Qt debug stream, and only when logging was switched on with "-x" (g_bLogging).

#include <QString>

extern int g_logLevel;   // 3; lines of a higher level build no text at all
extern bool g_bLogging;  // set by main from "-x" before any worker thread starts

class CLogger
{
public:
    CLogger(int level, const char* file, int line, const char* funcsig);
    virtual ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    void print(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // The finished text (null when the level was above g_logLevel or print was not called).
    const QString& text() const { return m_strText; }

private:
    QString m_strText;
    QString m_strPrefix;
};

// Returns value; when it is false and g_logLevel is above 0, logs "VERIFY(<text>) == 0".
bool g_verifyResult(bool value, const char* text, const char* file, int line, const char* funcsig);

// Where the written lines go; main installs its own handler, tests may capture.
// Takes the "-x" switch out of the arguments and sets g_bLogging; true when it was there.
bool g_takeLoggingSwitch(int& argc, char** argv);

#ifdef ASSERT
#undef ASSERT
#endif
#ifdef VERIFY
#undef VERIFY
#endif

#define ASSERT(condition)                                                                                     \
    do                                                                                                        \
    {                                                                                                         \
        if (g_logLevel > 0 && !(condition))                                                                   \
            CLogger(1, __FILE__, __LINE__, Q_FUNC_INFO).print("ASSERT(%s) == 0", #condition);                 \
    } while (0)

// The expression is always evaluated, exactly once; the macro yields its truth value.
#define VERIFY(expression) g_verifyResult(static_cast<bool>(expression), #expression, __FILE__, __LINE__, Q_FUNC_INFO)

// LOG(level, format, ...): the arguments are not evaluated for a level above g_logLevel.
#define LOG(level, ...)                                                                                       \
    do                                                                                                        \
    {                                                                                                         \
        if ((level) <= g_logLevel)                                                                            \
            CLogger((level), __FILE__, __LINE__, Q_FUNC_INFO).print(__VA_ARGS__);                             \
    } while (0)

// Logs, under "-x", how long the enclosing block took.
class CTimeCalc
{
public:
    explicit CTimeCalc(const QString& strName);
    ~CTimeCalc();
    CTimeCalc(const CTimeCalc&) = delete;
    CTimeCalc& operator=(const CTimeCalc&) = delete;

    // Monotonic milliseconds since the process started using them.
    static qint64 tickCount();

private:
    qint64 m_nStart;
    QString m_strName;
};

#define TIME_CALC_CAT2(a, b) a##b
#define TIME_CALC_CAT(a, b) TIME_CALC_CAT2(a, b)
#define TIME_CALC(name) CTimeCalc TIME_CALC_CAT(timeCalc_, __LINE__)(name)

// Installs the process's Qt message handler: with logging on, every debug-stream line (the "LOG: " lines
// among them) is appended to <data>/Tarvik/ov_filelog.log and echoed to standard error.
void g_installLogMessageHandler();
