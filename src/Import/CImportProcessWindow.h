#pragma once

// The modal window that imports files dropped onto a disk folder into that catalogue folder. The import
// subsystem fills it in; until then it imports nothing and ends at once. Command 17 makes it through
// create(), which tests replace. GUI thread.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class CImportProcessWindow : public QDialog
{
    Q_OBJECT

public:
    CImportProcessWindow(quint64 nFolderId, QString& strDragText, QWidget* pParent);

    quint64 folderId() const { return m_nFolderId; }
    QString dragText() const { return m_strDragText; }
    // Runs the import; the stand-in has nothing to run and answers at once.
    int exec() override;

    using FFactory =
        std::function<std::unique_ptr<CImportProcessWindow>(quint64 nFolderId, QString& strDragText, QWidget* pParent)>;
    static std::unique_ptr<CImportProcessWindow> create(quint64 nFolderId, QString& strDragText, QWidget* pParent);
    // An empty function restores the plain window.
    static void setFactory(FFactory fnFactory);

private:
    quint64 m_nFolderId;
    QString m_strDragText;
};
