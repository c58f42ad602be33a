#pragma once

// The album dialog as the provider sees it: the import window's settings dialog, run modally to name a
// new album, its date, its place and the tags for its pictures. The dialog itself belongs to the import
// windows; they install a factory with CContentProvider::setAlbumDialogFactory (a new album) and
// setAlbumEditDialogFactory (an existing one), and tests install a stand-in. GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

class IImportSettingsWindow
{
public:
    // The dialog's result code when the user confirmed the album.
    static constexpr int c_nAccepted = 2;

    virtual ~IImportSettingsWindow() = default;
    // Runs the dialog modally and answers its result code.
    virtual int exec() = 0;
    // May be empty.
    virtual QString albumName() const = 0;
    // FILETIME ticks.
    virtual qint64 date() const = 0;
    // May be empty.
    virtual QString place() const = 0;
    virtual QStringList tags() const = 0;
};

// Builds the dialog over the pictures the album is made for, on the parent widget.
using FImportSettingsWindowFactory =
    std::function<std::unique_ptr<IImportSettingsWindow>(const QList<quint64>& lstImages, QWidget* pParent)>;
// Builds the dialog over an existing album, showing its name, place, date and tags, on the parent widget.
using FAlbumEditWindowFactory =
    std::function<std::unique_ptr<IImportSettingsWindow>(quint64 nAlbumId, QWidget* pParent)>;
