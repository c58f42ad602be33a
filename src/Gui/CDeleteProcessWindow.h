#pragma once

// Deleting pictures and catalogue folders. CDeleteProcess is the one work object: it takes pictures out of
// an album, off a tag or off the disk, or folders out of the catalogue, keeps the catalogue consistent and
// tells the content provider once about every folder that changed. The commands run a small set directly
// on the GUI thread (execute()) and a large one in CDeleteProcessWindow, the modal progress window that
// owns the work as a thread, shows its percentage and lets the user stop it.
//
// The work calls the catalogue through the content provider's IProviderCatalog, which is safe from any
// thread. The stop flag is the only state the GUI thread writes while the thread runs.

#include <QDialog>
#include <QList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

#include "Items/CFolderItem.h"
#include "Items/CImageItem.h"

namespace Ui
{
class CDeleteProcessWindowClass;
}

class CDeleteProcess : public QThread
{
    Q_OBJECT

public:
    enum PROCESS_TYPE
    {
        // Every picture of the list within every folder of the list; the first folder's kind decides
        // whether they leave an album (2), a tag (4) or the disk (any other kind).
        DELETE_IMAGES = 0,
        // Every folder of the list leaves the catalogue with its descendants; no file is touched.
        DELETE_FOLDERS = 1,
    };

    CDeleteProcess(const QList<FolderItemContainer>& lstFolders, const QList<ImageItemContainer>& lstImages,
                   bool bRecycle, PROCESS_TYPE eType);
    // The owner stops and waits first; a thread still running is waited for here (Qt aborts the process
    // when a running QThread is destroyed).
    ~CDeleteProcess() override;

    // The whole work on the calling thread; returns when it is done or stopped.
    void execute();
    // The work ends at its next check: before the next picture or folder.
    void stop();
    // The DELETE_FOLDERS branch of execute().
    void deleteFolders();

    // What deletes one picture file: to the desktop's trash with bRecycle, for good without. A test
    // replaces it to make an operation fail; an empty function restores the real one. Any thread.
    using FFileOperation = std::function<bool(const QString& strPath, bool bRecycle)>;
    static void setFileOperation(FFileOperation fnOperation);

signals:
    // The share of the work done, 0 to 100; a value is emitted only when it changed.
    void signal_Percent(int nPercent);

protected:
    void run() override;

private:
    void deleteImages();
    // Counts one finished step of nTotal and emits the percentage when it changed.
    void progressStep(int nTotal);
    static bool fileOperation(const QString& strPath, bool bRecycle);

    QList<FolderItemContainer> m_lstFolders;
    QList<ImageItemContainer> m_lstImages;
    std::atomic<bool> m_bStop{false};
    bool m_bRecycle;
    PROCESS_TYPE m_eType;
    int m_nDone = 0;
    int m_nLastPercent = 0;
};

class CDeleteProcessWindow : public QDialog
{
    Q_OBJECT

public:
    // Builds the form and starts the work as a thread at once; the caller then runs the dialog modally
    // (its result is 0 in every case). An empty folder list, or a first folder of a kind other than 1 to 4,
    // starts nothing: the user closes the window.
    CDeleteProcessWindow(QList<FolderItemContainer>& lstFolders, QList<ImageItemContainer>& lstImages, bool bRecycle,
                         CDeleteProcess::PROCESS_TYPE eType, QWidget* pParent);
    ~CDeleteProcessWindow() override;

    // The running work, null once it was stopped and deleted or when none was started (tests look).
    CDeleteProcess* deleteProcess() const { return m_pThread; }

public slots:
    void slot_Deleted();
    void slot_Percent(int nPercent);

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private slots:
    void on_pb_Cancel_clicked();

private:
    // Stops the work, waits for the picture or folder in hand and deletes the thread.
    void stopThread();

    std::unique_ptr<Ui::CDeleteProcessWindowClass> m_pUi;
    CDeleteProcess* m_pThread = nullptr;
};
