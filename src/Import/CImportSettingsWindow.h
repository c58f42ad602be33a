#pragma once

// The modal "Свойства альбома" dialog in which the user names an album and gives it a place, a date and
// tags: for a new album from chosen pictures it proposes a name and a date from their shooting dates, for
// an empty new album today, for an existing album the stored values. It refuses an empty name and another
// album's name; it only reads the catalogue: its openers (the provider's album creation, command 28) store
// what was accepted. GUI thread.

#include <QDate>
#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

#include "Provider/IImportSettingsWindow.h"

class QCompleter;
namespace Ui
{
class CImportSettingsWindowClass;
}

class CImportSettingsWindow : public QDialog, public IImportSettingsWindow
{
    Q_OBJECT

public:
    // A new album for the pictures (none: an empty album); a child of the parent.
    CImportSettingsWindow(const QList<quint64>& lstImageIds, QWidget* pParent);
    // An existing album; a top-level window (the parent has no effect).
    CImportSettingsWindow(quint64 nFolderId, QWidget* pParent);
    ~CImportSettingsWindow() override;

    // 2 accepted, 3 "Отмена", 0 closed.
    int exec() override { return QDialog::exec(); }
    QString albumName() const override;
    QString place() const override;
    QStringList tags() const override;
    qint64 date() const override;

    // The genitive of the locale's long month name: "март" gives "марта", "май" "мая".
    static QString monthGenitive(int nMonth);
    // The name a new album of those pictures gets before it is made unique; empty list: today.
    static QString proposedName(const QList<quint64>& lstImageIds, QDate* pFirst = nullptr);

private slots:
    void on_pb_Cancel_clicked();
    void on_pb_Load_clicked();
    void slot_checkEnabled();

private:
    void _start();
    void _commonInit();
    void _makeUnique();

    std::unique_ptr<Ui::CImportSettingsWindowClass> m_pUi;
    bool m_bNameEdited = false;
    quint64 m_nFolderId = 0;
    QCompleter* m_pCompleter = nullptr;
};

// Installs the dialog as the provider's album dialogs (new and edited albums).
void g_installAlbumDialogs();
