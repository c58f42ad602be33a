#pragma once

// The user's file-type defaults, $XDG_CONFIG_HOME/mimeapps.list. The file is shared with the desktop and
// every other program, so it is parsed and rewritten line by line here: lines we do not change (comments,
// other groups, other types, lines we cannot parse) are written back exactly as read. GUI thread.

#include <QString>
#include <QStringList>
#include <QVector>

class CMimeAppsList
{
public:
    // The groups of the file that the associations touch.
    static const char* const GROUP_DEFAULTS; // "Default Applications"
    static const char* const GROUP_ADDED;    // "Added Associations"
    static const char* const GROUP_REMOVED;  // "Removed Associations"

    // $XDG_CONFIG_HOME/mimeapps.list
    static QString filePath();

    // Reads the file; a missing file is an empty list. False when it exists but cannot be read (then the
    // object stays empty and must not be saved).
    bool load();
    // Writes the lines atomically (QSaveFile). False when the file could not be written.
    bool save() const;

    // The desktop ids listed for a MIME type in a group, in order, without empty items; the first line of
    // the key counts when a key occurs twice.
    QStringList entries(const QString& strGroup, const QString& strMime) const;
    // Replaces the key's value (in place, keeping its position); an empty list removes the key's lines. A
    // missing key is added at the end of its group, a missing group at the end of the file.
    void setEntries(const QString& strGroup, const QString& strMime, const QStringList& lstIds);

    // Every MIME type of a group whose value lists the desktop id.
    QStringList typesListing(const QString& strGroup, const QString& strId) const;
    // Removes the desktop id from every key of every group; keys left empty are removed.
    void removeEverywhere(const QString& strId);

    bool isChanged() const { return m_bChanged; }
    const QStringList& lines() const { return m_lstLines; }

private:
    struct SKeyLine
    {
        int nLine = -1;
        QString strKey;
        QString strValue;
    };
    // Index of the group's header line, or -1.
    int _groupLine(const QString& strGroup) const;
    // End of the group starting at nHeader: the index of the next header line or the line count.
    int _groupEnd(int nHeader) const;
    QVector<SKeyLine> _keyLines(const QString& strGroup) const;
    static bool _parseKeyLine(const QString& strLine, QString& strKey, QString& strValue);
    static QStringList _splitList(const QString& strValue);
    static QString _joinList(const QStringList& lstIds);

    QStringList m_lstLines;
    bool m_bHadFinalNewline = true;
    bool m_bChanged = false;
};
