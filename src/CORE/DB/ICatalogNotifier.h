#pragma once

// How the catalogue tells the content provider that rows changed, so that the cached items drop what they
// hold. The provider installs itself (COvideraDB::setNotifier) once it exists; until then, and in the
// folder-monitor program's early start, the catalogue's changes simply reach no item. Called from any
// thread that changes the catalogue, never while the catalogue holds its main lock.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class ICatalogNotifier
{
public:
    virtual ~ICatalogNotifier() = default;

    // Every cached item of the folder reloads; always 0.
    virtual int notifyFolder(quint64 nFolderId) = 0;
    // Only the folder items' picture counts are read again; no signal.
    virtual void resetFolder(quint64 nFolderId) = 0;
    // The cached picture item reloads; bReload also decodes its picture again; a non-zero date taken
    // (FILETIME) replaces the cached one.
    virtual void notifyImage(quint64 nImageId, bool bReload, qint64 nDateTaken) = 0;
    // Files the picture under the named tags (bAddOnly keeps the tags it has).
    virtual void setKeywords(quint64 nImageId, const QStringList& lstTags, bool bAddOnly) = 0;
};
