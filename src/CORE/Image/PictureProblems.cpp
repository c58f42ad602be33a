/*
 * Builds the reason texts for pictures that fail or load partly, and sorts FreeImage's
 * process-wide messages by thread. A thread-local pointer names the innermost live
 * CDecodeMessages; the callback appends to it, or logs when there is none. A scope must therefore
 * be open before the FreeImage call whose messages it should hold.
 */
#include "Image/PictureProblems.h"

#include <FreeImage.h>

#include <mutex>

#include "tools/CLogger.h"

namespace
{
// One pointer per thread, so collecting needs no lock.
thread_local CDecodeMessages* t_pCurrent = nullptr;
}

namespace picture_problem
{
QString notPicture()
{
    return QStringLiteral("not a picture");
}

QString unreadable(const QString& strReason)
{
    return QStringLiteral("unreadable: ") + strReason;
}

QString tooLarge(const QSize& size)
{
    return QStringLiteral("too large: %1 x %2").arg(size.width()).arg(size.height());
}

QString truncated()
{
    return QStringLiteral("truncated: decoded partly");
}
} // namespace picture_problem

void g_logPictureProblem(const QString& strPath, const QString& strProblem)
{
    LOG(1, "%s: %s", qUtf8Printable(strPath), qUtf8Printable(strProblem));
}

void CDecodeMessages::onMessage(FREE_IMAGE_FORMAT /*eFormat*/, const char* pszMessage)
{
    const QString strMessage = QString::fromUtf8(pszMessage ? pszMessage : "").trimmed();
    if (t_pCurrent)
        t_pCurrent->m_lstMessages << strMessage;
    else
        LOG(2, "FreeImage: %s", qUtf8Printable(strMessage));
}

void CDecodeMessages::installHandler()
{
    // Scopes may start on several threads at once; call_once makes the others wait until the
    // handler is set.
    static std::once_flag s_once;
    std::call_once(s_once, [] { FreeImage_SetOutputMessage(&CDecodeMessages::onMessage); });
}

CDecodeMessages::CDecodeMessages() : m_pOuter(t_pCurrent)
{
    installHandler();
    t_pCurrent = this;
}

CDecodeMessages::~CDecodeMessages()
{
    // Scopes must end in reverse order on their own thread, or this would leave a dead scope
    // current.
    t_pCurrent = m_pOuter;
}

QString CDecodeMessages::reason(const QString& strDefault) const
{
    return m_lstMessages.isEmpty() ? strDefault : m_lstMessages.first();
}

// Searches all messages, since another warning may precede the one about missing data.
bool CDecodeMessages::isTruncated() const
{
    // libjpeg's words for data that stop early: the end of the file, or a marker where scan data belong.
    for (const QString& strMessage : m_lstMessages)
        if (strMessage.contains(QLatin1String("Premature end"), Qt::CaseInsensitive) ||
            strMessage.contains(QLatin1String("premature end of data segment"), Qt::CaseInsensitive))
            return true;
    return false;
}
