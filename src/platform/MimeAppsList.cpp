/*
 * Edits the user's mimeapps.list as a list of text lines instead of a parsed model. load() fills
 * m_lstLines; lookups and edits find the group and its key lines afresh through _keyLines(), so no
 * line index is kept between calls. setEntries() changes the lines in memory and sets m_bChanged,
 * and removeEverywhere() works through it. Nothing reaches the disk until save(), which may follow
 * only a successful load().
 */
#include "platform/MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "platform/AtomicWrite.h"

const char* const CMimeAppsList::GROUP_DEFAULTS = "Default Applications";
const char* const CMimeAppsList::GROUP_ADDED = "Added Associations";
const char* const CMimeAppsList::GROUP_REMOVED = "Removed Associations";

namespace
{
bool isHeader(const QString& strLine, QString* pName = nullptr)
{
    const QString s = strLine.trimmed();
    if (s.size() < 2 || !s.startsWith('[') || !s.endsWith(']'))
        return false;
    // Blanks around the brackets are ignored, but those inside stay part of the name: "[ X ]" does
    // not match the group "X".
    if (pName)
        *pName = s.mid(1, s.size() - 2);
    return true;
}
} // namespace

QString CMimeAppsList::filePath()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/mimeapps.list");
}

bool CMimeAppsList::load()
{
    m_lstLines.clear();
    m_bChanged = false;
    // Stays true for a missing or empty file, so that lines added later are saved with a final
    // line end.
    m_bHadFinalNewline = true;
    QFile file(filePath());
    if (!file.exists())
        return true;
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // readAll() returns what it got even when reading fails. Without this check a cut-off list
    // would pass as the whole file, and a later save would lose the rest.
    if (file.error() != QFileDevice::NoError)
        return false;
    if (data.isEmpty())
        return true;
    const QString strText = QString::fromUtf8(data);
    m_lstLines = strText.split('\n');
    // split leaves one empty item after a final line end; remember whether there was one
    m_bHadFinalNewline = strText.endsWith('\n');
    if (m_bHadFinalNewline)
        m_lstLines.removeLast();
    return true;
}

bool CMimeAppsList::save() const
{
    QString strText = m_lstLines.join('\n');
    // A file read without a final line end is written back without one, and an empty list gives an
    // empty file.
    if (!m_lstLines.isEmpty() && m_bHadFinalNewline)
        strText += '\n';
    return g_writeFileAtomically(filePath(), strText.toUtf8());
}

bool CMimeAppsList::_parseKeyLine(const QString& strLine, QString& strKey, QString& strValue)
{
    const QString s = strLine.trimmed();
    if (s.isEmpty() || s.startsWith('#') || isHeader(s))
        return false;
    const int nEq = s.indexOf('=');
    // Rejects both a line without '=' (-1) and one that starts with it (0), which has no key.
    if (nEq <= 0)
        return false;
    strKey = s.left(nEq).trimmed();
    strValue = s.mid(nEq + 1).trimmed();
    return !strKey.isEmpty();
}

QStringList CMimeAppsList::_splitList(const QString& strValue)
{
    QStringList lst;
    for (const QString& s : strValue.split(';'))
        if (!s.trimmed().isEmpty())
            lst << s.trimmed();
    return lst;
}

QString CMimeAppsList::_joinList(const QStringList& lstIds)
{
    // Two ids a and b become "a;b;". _splitList() drops the empty item after the last ';', so
    // reading the value back gives the same two ids.
    return lstIds.join(';') + ';';
}

int CMimeAppsList::_groupLine(const QString& strGroup) const
{
    QString strName;
    for (int i = 0; i < m_lstLines.size(); ++i)
        if (isHeader(m_lstLines[i], &strName) && strName == strGroup)
            return i;
    return -1;
}

int CMimeAppsList::_groupEnd(int nHeader) const
{
    for (int i = nHeader + 1; i < m_lstLines.size(); ++i)
        if (isHeader(m_lstLines[i]))
            return i;
    return m_lstLines.size();
}

QVector<CMimeAppsList::SKeyLine> CMimeAppsList::_keyLines(const QString& strGroup) const
{
    QVector<SKeyLine> vec;
    const int nHeader = _groupLine(strGroup);
    if (nHeader < 0)
        return vec;
    const int nEnd = _groupEnd(nHeader);
    // Lines that are not key lines are skipped, but nLine keeps the index in the whole file, which
    // setEntries() needs to edit in place.
    for (int i = nHeader + 1; i < nEnd; ++i)
    {
        SKeyLine kl;
        if (_parseKeyLine(m_lstLines[i], kl.strKey, kl.strValue))
        {
            kl.nLine = i;
            vec << kl;
        }
    }
    return vec;
}

QStringList CMimeAppsList::entries(const QString& strGroup, const QString& strMime) const
{
    for (const SKeyLine& kl : _keyLines(strGroup))
        if (kl.strKey == strMime)
            return _splitList(kl.strValue);
    return QStringList();
}

void CMimeAppsList::setEntries(const QString& strGroup, const QString& strMime, const QStringList& lstIds)
{
    // The line indices in this snapshot hold only until the first insertion or removal in
    // m_lstLines.
    const QVector<SKeyLine> vec = _keyLines(strGroup);
    const auto itFirst =
        std::find_if(vec.cbegin(), vec.cend(), [&](const SKeyLine& kl) { return kl.strKey == strMime; });
    const QString strLine = strMime + '=' + _joinList(lstIds);
    if (itFirst != vec.cend() && !lstIds.isEmpty())
    {
        // Readers take the first line of a key; later copies are left as the user wrote them.
        if (_splitList(itFirst->strValue) == lstIds)
            return;
        m_lstLines[itFirst->nLine] = strLine;
        m_bChanged = true;
        return;
    }
    if (itFirst != vec.cend())
    {
        // Every copy goes, or a later one would take the removed line's place. From the back, so that the
        // earlier indices stay valid.
        for (int i = vec.size() - 1; i >= 0; --i)
            if (vec[i].strKey == strMime)
                m_lstLines.removeAt(vec[i].nLine);
        m_bChanged = true;
        return;
    }
    // Removing a key that is not there changes nothing, so the changed flag stays as it was.
    if (lstIds.isEmpty())
        return;

    m_bChanged = true;
    const int nHeader = _groupLine(strGroup);
    if (nHeader < 0)
    {
        // A new group is set off by a blank line, unless the file is empty or already ends in one.
        if (!m_lstLines.isEmpty() && !m_lstLines.last().trimmed().isEmpty())
            m_lstLines << QString();
        m_lstLines << '[' + strGroup + ']' << strLine;
        return;
    }
    // After the group's last non-empty line, so that a blank line before the next group stays there.
    int nInsert = _groupEnd(nHeader);
    // With the header at 4, keys at 5 and 6, a blank at 7 and the next header at 8, this goes from
    // 8 to 7, just below the last key. In a group without lines it stops right under the header.
    while (nInsert - 1 > nHeader && m_lstLines[nInsert - 1].trimmed().isEmpty())
        --nInsert;
    m_lstLines.insert(nInsert, strLine);
}

QStringList CMimeAppsList::typesListing(const QString& strGroup, const QString& strId) const
{
    QStringList lst;
    for (const SKeyLine& kl : _keyLines(strGroup))
        if (_splitList(kl.strValue).contains(strId) && !lst.contains(kl.strKey))
            lst << kl.strKey;
    return lst;
}

void CMimeAppsList::removeEverywhere(const QString& strId)
{
    for (const char* szGroup : {GROUP_DEFAULTS, GROUP_ADDED, GROUP_REMOVED})
        for (const QString& strMime : typesListing(szGroup, strId))
        {
            // The loop runs over a finished list of types, so the edits below cannot disturb it.
            QStringList lst = entries(szGroup, strMime);
            lst.removeAll(strId);
            // Without the id a, "a;b;" is rewritten as "b;", while "a;" leaves an empty list,
            // which makes setEntries() delete the key.
            setEntries(szGroup, strMime, lst);
        }
}
