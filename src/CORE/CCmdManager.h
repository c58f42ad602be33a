#pragma once

// The program's command bus: windows, views and work objects ask for something to be done outside their
// own widgets with a QLM::CMD_IDS number, a flag and an untyped data pointer. It lives on the GUI thread;
// other threads reach it only by posting (runCommand with bAsync) or through showThreadSaveWarning.
//
// Built in: asynchronous posting, the information box of command 14, the warning box of command 40, the
// thread-safe warning and command 30, which the import list's updater runs synchronously from its own
// thread (it only emits signal_UpdateImport, whose receivers connect queued); the filter runs, one per
// frame (1000-1030, 2000, 2001 and 39); the slots that end import and upload work. The manager owns the
// frame manager. The other commands (frames, dialogs, the browser's folder selection 2003, the import
// process window 17, ...) are handlers registered for their number on the GUI thread by those who can
// build them; a number without handler does nothing and answers 0.
//
// Filter runs: the map holds one reference to each frame's processor; a missing and a null entry both
// mean that no filter runs. Processors are made and driven through the registered IFilterRunFactory.

#include <QEvent>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

#include "Items/CImageItem.h"
#include "QLM.h"
#include "tools/TSingleton.h"

class CFrameManager;
class CImageProcessor;
class CMainWindow;
class IFilterRunFactory;

// One deferred command, posted to the manager and run on a later pass of the GUI thread's event loop.
class CDelayedCmdEvent : public QEvent
{
public:
    CDelayedCmdEvent(QLM::CMD_IDS eCmd, bool bChecked, void* pData);
    static QEvent::Type eventType();

    QLM::CMD_IDS m_eCmd;
    bool m_bChecked;
    void* m_pData;
};

class CCmdManager : public QObject, public TSingleton<CCmdManager>
{
    Q_OBJECT
    friend class TSingleton<CCmdManager>;

public:
    // Runs the command now, or with bAsync posts it and answers 0 at once; the data of a posted command
    // must stay valid until it runs (commands 40 and 2002 take heap data and free it themselves).
    int runCommand(QLM::CMD_IDS eCmd, bool bChecked, void* pData, bool bAsync);

    // A warning box shown on the GUI thread for a caller on a worker, which waits for the answer. Called
    // on the GUI thread it shows the box directly. Each caller gets its own box and its own answer.
    QMessageBox::StandardButton
    showThreadSaveWarning(const QString& strTitle, const QString& strText, QMessageBox::StandardButtons buttons,
                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Deletes the frame manager (its frames go with it); main calls it at shutdown.
    void destroy() override;
    // The frame manager; null after destroy().
    CFrameManager* frameManager() const { return m_pFrameManager; }
    // The current frame's number, 0 without frame manager or frame.
    QLM::FRAMEID currentFrameId() const;

    // Starts filter eCmd on the frame's selected pictures: its panel, then on OK the application on a
    // worker. A second run on one frame cancels the first.
    void runIP(QLM::CMD_IDS eCmd, CMainWindow* pFrame);
    // Stops the frame's filter run and finishes it.
    void stopFilter(CMainWindow* pFrame);
    // The factory of filter runs (not owned); returns the previous one. Registered by the main frame library.
    IFilterRunFactory* setFilterRunFactory(IFilterRunFactory* pFactory);

    // An import frame or window started by command 8 is open; an upload of command 12 runs.
    bool isImportActive() const { return m_bImportActive; }
    void setImportActive(bool bActive) { m_bImportActive = bActive; }
    bool isUploadActive() const { return m_bUploadActive; }
    void setUploadActive(bool bActive) { m_bUploadActive = bActive; }

    // The pictures whose files still exist, in order; each missing one leaves the catalogue.
    QList<ImageItemContainer> _filterExistingImages(const QList<ImageItemContainer>& lstImages);

    // An information box (OK only) on the parent, run as every box of the manager is (GUI thread only).
    static void showInformation(QWidget* pParent, const QString& strTitle, const QString& strText);
    // Opens the topic ("help.chm::/import.html", or the file alone) of the help file beside the program;
    // a missing file is said in a warning box.
    static void runHelp(const QString& strTopic);

    // The handler of a command number, called by runCommand on the GUI thread with the flag and the data;
    // an empty function removes it. Built-in numbers (14, 30, 40) cannot be replaced.
    using FCommandHandler = std::function<int(bool bChecked, void* pData)>;
    void setCommandHandler(QLM::CMD_IDS eCmd, FCommandHandler fnHandler);

    // Runs a prepared modal box and gives the pressed button; exec() unless a test replaces it (an empty
    // function restores exec()). Called on the GUI thread only.
    using FMessageBoxRunner = std::function<int(QMessageBox& box)>;
    static void setMessageBoxRunner(FMessageBoxRunner runner);
    // Runs a box made by the caller as every box of the manager is; the button pressed.
    static int runBox(QMessageBox& box);

    // The confirmation of a deletion (command 32), worded by the kind of the folders the pictures are
    // shown in: 2 albums, 4 tags, anything else the disk. The name (may be null) is the first folder's.
    // Yes when the user pressed the action button, Cancel otherwise (Cancel, Escape, the close button).
    // A question box (QMessageBox::question) run as every box of the manager is; the button pressed.
    static QMessageBox::StandardButton askQuestion(QWidget* pParent, const QString& strTitle, const QString& strText,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton);
    static QMessageBox::StandardButton askDeleteConfirmation(QWidget* pParent, int nFolderKind, int nImageCount,
                                                             int nFolderCount, QString* pName);

signals:
    // Command 30: the import list has new records; the import window refreshes its counts.
    void signal_UpdateImport();
    // Queued to the manager itself: a confirmed filter applies on a later pass, after its panel has gone.
    void signal_laterApply(CMainWindow* pFrame);

public slots:
    // The frame's filter panel was confirmed, or is not needed (false), or was cancelled (true).
    void stot_PrepareFilterDone(bool bCancel, CMainWindow* pFrame);
    // The frame's filter application has ended.
    void slot_FilterDone(CMainWindow* pFrame);
    // For clicked() of help buttons: opens the topic in the sender's "help" ("help.chm::/import.html"),
    // the help file being beside the program; a missing file is said in a warning box.
    void slot_runHelp();
    void slot_showWarning(QWidget* pParent, QString strTitle, QString strText, int nButtons, int nDefaultButton,
                          int* pResult);

protected:
    void customEvent(QEvent* pEvent) override;

private slots:
    // Ends of the work of commands 8 and 12, connected by those commands.
    void slot_TarvikImzelDone(bool bOk);
    void slot_TarvikImzelAuth(bool bOk);
    void slot_Imported();
    void slot_ImportClose();
    void slot_Scanned();
    void slot_Exported();
    void slot_laterApply(CMainWindow* pFrame);
    // A frame with a filter run went: its processor learns it and is let go, so that the entry is not
    // found again under a new frame at the same address.
    void _slot_frameGone(QObject* pFrame);

private:
    explicit CCmdManager(QObject* pParent = nullptr);
    ~CCmdManager() override;

    // The filter commands, 2000, 2001 and 39.
    int _runFilterCommand(QLM::CMD_IDS eCmd, bool bChecked, void* pData);
    static bool isFilterCommand(QLM::CMD_IDS eCmd);

    // Command 40: a warning with the list's first text as the title and its second as the text.
    void _showWarning(QStringList* pList);

    QMap<CMainWindow*, CImageProcessor*> m_mapProcessors;
    // Runs cancelled through their panel (command 2001) whose answer has not come yet, by the object that will
    // answer: the answer gives their reference back without touching the frame's next run.
    QHash<QObject*, CImageProcessor*> m_mapCancelling;
    CFrameManager* m_pFrameManager = nullptr;
    bool m_bImportActive = false;
    bool m_bUploadActive = false;
    IFilterRunFactory* m_pFilterRuns = nullptr;
    QHash<int, FCommandHandler> m_hashHandlers; // GUI thread only
};
