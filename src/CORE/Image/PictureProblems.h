#pragma once

// What the program says about a picture it refuses or reads only in part. Under "-x" each such picture
// gives one log line, "<file>: <reason>", with one of the reasons below; FreeImage's own messages (which
// come through one handler for the whole process) are collected per thread while a decode runs, so that a
// failure names the decoder's reason and a JPEG that ends early is known to be partial.
// Any thread.

#include <QSize>
#include <QString>
#include <QStringList>

#include <FreeImage.h>

namespace picture_problem
{
// "not a picture"
QString notPicture();
// "unreadable: <reason>"
QString unreadable(const QString& strReason);
// "too large: <w> x <h>"
QString tooLarge(const QSize& size);
// "truncated: decoded partly"
QString truncated();
} // namespace picture_problem

// The one line for the picture at strPath, under "-x".
void g_logPictureProblem(const QString& strPath, const QString& strProblem);

// While alive, FreeImage's messages of this thread are kept here instead of being logged loose. Scopes
// nest: the innermost one collects.
class CDecodeMessages
{
public:
    CDecodeMessages();
    ~CDecodeMessages();
    CDecodeMessages(const CDecodeMessages&) = delete;
    CDecodeMessages& operator=(const CDecodeMessages&) = delete;

    // The messages in the order FreeImage gave them.
    const QStringList& messages() const { return m_lstMessages; }
    // The first message, or strDefault when there was none.
    QString reason(const QString& strDefault) const;
    // Whether the decoder reported that the data ended before the picture did (libjpeg then fills the
    // rest with grey and still returns the picture).
    bool isTruncated() const;

    // FreeImage's handler, installed once for the process by the first scope.
    static void installHandler();

private:
    static void onMessage(FREE_IMAGE_FORMAT eFormat, const char* pszMessage);

    QStringList m_lstMessages;
    CDecodeMessages* m_pOuter = nullptr;
};
