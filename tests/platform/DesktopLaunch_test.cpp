// Handing a file to the desktop: the default handler, a chosen program from the type's desktop entries,
// and the file manager over a bus of the test's own; a file name full of shell characters arrives whole.

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QMimeDatabase>

#include <gtest/gtest.h>

#include "platform/DesktopEntries.h"
#include "platform/DesktopLaunch.h"
#include "platform/OpenWithDialog.h"
#include "support/PrivateBus.h"
#include "support/TextFiles.h"
#include "support/WidgetGrab.h"

using platform::SDesktopLaunch;

namespace
{
// Spaces, quotes and a shell substitution: splitting the name at spaces, or passing it through a
// shell, would change it.
const QString c_strAwkward = QStringLiteral("a \"b\" $(x).jpg");

// Records the requests instead of starting anything; answers as told.
class CLaunchRecorder
{
public:
    // Without an answer function every request counts as started. The launcher is one setting for
    // the whole program and the lambda holds this object's address, so only one recorder should
    // live at a time.
    explicit CLaunchRecorder(std::function<bool(const SDesktopLaunch&)> fnAnswer = {})
    {
        platform::setDesktopLauncher(
            [this, fnAnswer](const SDesktopLaunch& request)
            {
                // The request is stored before the answer is worked out, so refused requests can
                // be checked too.
                m_lstRequests << request;
                return fnAnswer ? fnAnswer(request) : true;
            });
    }
    // Clears the launcher, which would otherwise call into a destroyed recorder.
    ~CLaunchRecorder() { platform::setDesktopLauncher({}); }
    QList<SDesktopLaunch> m_lstRequests;
};

// org.freedesktop.FileManager1 on the test's bus, served from a thread of its own.
class CFileManagerObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Returns a copy made under the lock, as the test's thread reads the list while the bus thread
    // may be adding to it.
    QStringList shown() const
    {
        QMutexLocker locker(&m_oMutex);
        return m_lstShown;
    }

public slots:
    // The slot's name and parameters form the method that callers find on the bus, so they can't
    // be renamed freely.
    void ShowItems(const QStringList& lstUris, const QString& strStartupId)
    {
        QMutexLocker locker(&m_oMutex);
        m_lstShown << lstUris;
        // The prefix gives an empty startup id an entry of its own, so a test can tell that it was
        // passed and was empty.
        m_lstShown << QStringLiteral("startup:") + strStartupId;
    }

private:
    mutable QMutex m_oMutex;
    QStringList m_lstShown;
};

// Puts the object on the bus under the file manager's name. It lives in its own thread, so a
// caller that blocks the test's thread while waiting for the reply can still be answered.
class CFakeFileManager
{
public:
    explicit CFakeFileManager(const QString& strAddress)
    {
        m_thread.start();
        m_pObject = new CFileManagerObject;
        // Slots called over the bus now run in this thread's event loop. An object with a parent
        // could not be moved, so it has none and is deleted by hand.
        m_pObject->moveToThread(&m_thread);
        QDBusConnection connection = QDBusConnection::connectToBus(strAddress, m_strConnection);
        // Each step is tried only if the one before succeeded; a test must check isServing()
        // before it relies on the service.
        m_bServing = connection.isConnected() &&
                     connection.registerService(QStringLiteral("org.freedesktop.FileManager1")) &&
                     connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), m_pObject,
                                               QDBusConnection::ExportAllSlots);
    }
    ~CFakeFileManager()
    {
        // The order matters: first no new calls can arrive, then the thread finishes what it is
        // doing, and only then is it allowed to delete the object from here.
        QDBusConnection::disconnectFromBus(m_strConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_pObject;
    }
    bool isServing() const { return m_bServing; }
    QStringList shown() const { return m_pObject->shown(); }

private:
    QThread m_thread;
    CFileManagerObject* m_pObject = nullptr;
    QString m_strConnection = QStringLiteral("tz_file_manager_service");
    bool m_bServing = false;
};

// The fully encoded form is what goes over the bus: a space becomes %20 and a double quote %22, so
// the address holds no character that would split it.
QString fileUri(const QString& strPath)
{
    return QUrl::fromLocalFile(strPath).toString(QUrl::FullyEncoded);
}
} // namespace

TEST(DesktopLaunch, TheDefaultHandlerGetsTheFileAsAFileUrl)
{
    QTemporaryDir dir;
    const QString strPath = dir.path() + QLatin1Char('/') + c_strAwkward;
    ASSERT_TRUE(tz::test::writeFile(strPath, "x"));
    CLaunchRecorder recorder;
    EXPECT_TRUE(platform::openWithDefaultHandler(strPath));
    // An empty path is refused before anything reaches the launcher, which is why one request is
    // expected after two calls.
    EXPECT_FALSE(platform::openWithDefaultHandler(QString()));
    ASSERT_EQ(recorder.m_lstRequests.size(), 1);
    const SDesktopLaunch& request = recorder.m_lstRequests[0];
    EXPECT_EQ(request.eKind, SDesktopLaunch::OPEN_URL);
    EXPECT_TRUE(request.url.isLocalFile());
    // Turning the address back into a path gives the same name, so nothing was lost or encoded
    // twice.
    EXPECT_EQ(request.url.toLocalFile(), strPath);
}

TEST(DesktopLaunch, TheFileManagerShowsTheFileElseItsFolderOpens)
{
    QTemporaryDir dir;
    const QString strPath = dir.path() + QLatin1Char('/') + c_strAwkward;
    for (const bool bAnswers : {true, false})
    {
        // In the second round only the request to show the file is refused; opening a folder still
        // succeeds, so the function returns true both times.
        CLaunchRecorder recorder([bAnswers](const SDesktopLaunch& r)
                                 { return r.eKind != SDesktopLaunch::SHOW_ITEMS || bAnswers; });
        EXPECT_TRUE(platform::showInFileManager(strPath));
        // With an answering file manager the first request is enough. Otherwise a second one
        // follows, for the folder that holds the file.
        ASSERT_EQ(recorder.m_lstRequests.size(), bAnswers ? 1 : 2);
        EXPECT_EQ(recorder.m_lstRequests[0].eKind, SDesktopLaunch::SHOW_ITEMS);
        EXPECT_EQ(recorder.m_lstRequests[0].lstArguments, QStringList{fileUri(strPath)});
        EXPECT_EQ(QUrl(recorder.m_lstRequests[0].lstArguments.value(0)).toLocalFile(), strPath);
        if (!bAnswers)
        {
            EXPECT_EQ(recorder.m_lstRequests[1].eKind, SDesktopLaunch::OPEN_URL);
            EXPECT_EQ(recorder.m_lstRequests[1].url.toLocalFile(), dir.path());
        }
    }
}

TEST(DesktopLaunch, ShowItemsReachesTheFileManagerOnTheBus)
{
    tz::test::CPrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const QString strPath = QStringLiteral("/tmp/photos/") + c_strAwkward;
    {
        // The connection object must be gone before its name is disconnected, because a remaining
        // copy would keep the connection open. The inner block sees to that.
        const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("tz_fm_none"));
        // Nobody serves the name yet.
        EXPECT_FALSE(platform::showItemsOverBus(client, {fileUri(strPath)}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tz_fm_none"));
    CFakeFileManager manager(bus.address());
    ASSERT_TRUE(manager.isServing());
    {
        const QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("tz_fm_client"));
        EXPECT_TRUE(platform::showItemsOverBus(client, {fileUri(strPath)}));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tz_fm_client"));
    // Exactly one address and one empty startup id: the earlier call, made while nobody owned the
    // name, was not delivered later.
    EXPECT_EQ(manager.shown(), (QStringList{fileUri(strPath), QStringLiteral("startup:")}));
    EXPECT_EQ(QUrl(manager.shown().value(0)).toLocalFile(), strPath);
}

// An Exec line is split by its quotes first and its field codes are filled in afterwards, so a
// file name with spaces and quotes stays a single argument.
TEST(OpenWith, FieldCodesBecomeWholeArguments)
{
    const QString strFile = QStringLiteral("/tmp/photos/") + c_strAwkward;
    const QString strUrl = fileUri(strFile);
    SOpenWithEntry entry;
    entry.strName = QStringLiteral("Просмотр");
    entry.strIcon = QStringLiteral("viewer");
    entry.strEntryPath = QStringLiteral("/usr/share/applications/viewer.desktop");
    struct SCase
    {
        QString strExec;
        QStringList lstArgv;
    };
    // %f gives the path and %u the address, also inside a longer argument. %i turns into two
    // arguments, --icon and the icon's name; %c is the entry's name and %k the path of the entry
    // file. An unclosed quote or an empty line gives an empty list, meaning that nothing can be
    // started.
    const QList<SCase> lstCases{
        {QStringLiteral("viewer %f"), {QStringLiteral("viewer"), strFile}},
        {QStringLiteral("viewer %U"), {QStringLiteral("viewer"), strUrl}},
        {QStringLiteral("\"/opt/my viewer/bin\" --open=%u"),
         {QStringLiteral("/opt/my viewer/bin"), "--open=" + strUrl}},
        {QStringLiteral("viewer %i --title %c %k %F"),
         {QStringLiteral("viewer"), QStringLiteral("--icon"), QStringLiteral("viewer"), QStringLiteral("--title"),
          QStringLiteral("Просмотр"), entry.strEntryPath, strFile}},
        // No file code: the file comes last. Deprecated codes vanish, %% is a percent sign.
        {QStringLiteral("viewer %d --zoom=100%% %m"),
         {QStringLiteral("viewer"), QStringLiteral("--zoom=100%"), strFile}},
        {QStringLiteral("\"vi\\\"ewer\" \"a \\$b\" %f"), {QStringLiteral("vi\"ewer"), QStringLiteral("a $b"), strFile}},
        {QStringLiteral("viewer \"open"), {}},
        {QString(), {}},
    };
    for (const SCase& c : lstCases)
    {
        entry.strExec = c.strExec;
        EXPECT_EQ(COpenWithDialog::commandLine(entry, strFile), c.lstArgv) << qPrintable(c.strExec);
    }
}

TEST(OpenWith, TheChosenEntryOfTheTypeStartsOnTheFile)
{
    QTemporaryDir system;
    QTemporaryDir photos;
    // The type database is read from the system's folders once, before they are hidden below.
    ASSERT_TRUE(QMimeDatabase().mimeTypeForName(QStringLiteral("image/jpeg")).isValid());
    // A failed ASSERT leaves the function at once, so the old value is put back by a destructor.
    // The guard must be made before the variable is changed, as it saves the value on creation.
    struct SDirsGuard
    {
        QByteArray old = qgetenv("XDG_DATA_DIRS");
        ~SDirsGuard() { qputenv("XDG_DATA_DIRS", old); }
    } guard;
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    const QString strApps = system.path() + QStringLiteral("/applications");
    // The string escapes of the file (\s) resolve before the Exec quoting does.
    ASSERT_TRUE(tz::test::writeFile(strApps + "/a-viewer.desktop",
                                    "[Desktop Entry]\nType=Application\nName=Viewer\nName[ru]=Просмотрщик\n"
                                    "Icon=viewer\nExec=\"/opt/a\\sviewer\" --single %f\nMimeType=image/jpeg;\n"));
    // The type is second in this list and must be found there. The %U code makes this program
    // receive an address where the first one receives a path.
    ASSERT_TRUE(tz::test::writeFile(strApps + "/b-editor.desktop",
                                    "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %U\n"
                                    "MimeType=image/png;image/jpeg;\n"));
    // Handles another type, so it must be missing from the two entries expected below.
    ASSERT_TRUE(
        tz::test::writeFile(strApps + "/c-text.desktop",
                            "[Desktop Entry]\nType=Application\nName=Text\nExec=text %f\nMimeType=text/plain;\n"));
    const QString strFile = photos.path() + QLatin1Char('/') + c_strAwkward;
    ASSERT_TRUE(tz::test::writeFile(strFile, QByteArray("\xff\xd8\xff\xe0", 4)));

    const QList<SOpenWithEntry> lstEntries = COpenWithDialog::entriesFor(strFile);
    ASSERT_EQ(lstEntries.size(), 2);
    EXPECT_EQ(lstEntries[0].strId, QStringLiteral("a-viewer.desktop"));
    // The translated name is preferred where the entry has one; the second entry has none and
    // falls back to its plain name.
    EXPECT_EQ(lstEntries[0].strName, QStringLiteral("Просмотрщик"));
    EXPECT_EQ(lstEntries[0].strEntryPath, strApps + "/a-viewer.desktop");
    EXPECT_EQ(lstEntries[1].strName, QStringLiteral("Editor"));

    struct SCase
    {
        int nRow;
        int nResult;
        QStringList lstArgv; // empty: nothing started
    };
    // The cancelled case picks the same row as the first, so it is the dialog's result and not the
    // row that decides whether a program starts.
    const QList<SCase> lstCases{
        {0, QDialog::Accepted, {QStringLiteral("/opt/a viewer"), QStringLiteral("--single"), strFile}},
        {1, QDialog::Accepted, {QStringLiteral("editor"), fileUri(strFile)}},
        {0, QDialog::Rejected, {}},
    };
    for (const SCase& c : lstCases)
    {
        CLaunchRecorder recorder;
        QStringList lstShown;
        // The runner takes the place of showing the dialog and waiting for a user: it gets the
        // finished dialog, picks a row and returns the result. It refers to local variables of
        // this loop, so it is cleared right after the call.
        COpenWithDialog::setRunner(
            [&](COpenWithDialog& dialog)
            {
                // Reads the visible rows by the index of the entries, which checks that both lists
                // have the same order; a row number can then be used to pick an entry.
                for (int i = 0; i < dialog.entries().size(); ++i)
                    lstShown << dialog.findChild<QListWidget*>()->item(i)->text();
                dialog.setCurrentRow(c.nRow);
                // One picture of the dialog is enough, so it is taken in the first case only.
                if (c.nRow == 0 && c.nResult == QDialog::Accepted)
                    tz::test::grabWidget(&dialog, QStringLiteral("open-with"));
                return c.nResult;
            });
        // True is expected only where a program was started; cancelling returns false.
        EXPECT_EQ(COpenWithDialog::openWith(nullptr, strFile), !c.lstArgv.isEmpty());
        COpenWithDialog::setRunner({});
        EXPECT_EQ(lstShown, (QStringList{QStringLiteral("Просмотрщик"), QStringLiteral("Editor")}));
        if (c.lstArgv.isEmpty())
        {
            EXPECT_TRUE(recorder.m_lstRequests.isEmpty());
            continue;
        }
        ASSERT_EQ(recorder.m_lstRequests.size(), 1);
        const SDesktopLaunch& request = recorder.m_lstRequests[0];
        EXPECT_EQ(request.eKind, SDesktopLaunch::START_PROGRAM);
        // Program and arguments are joined to compare the whole command at once, with the file
        // name still in one piece.
        EXPECT_EQ(QStringList{request.strProgram} + request.lstArguments, c.lstArgv);
        // The program starts in the folder of the file, not in that of the test.
        EXPECT_EQ(request.strWorkingDir, photos.path());
    }

    // A type nobody handles: the dialog says so and cannot open.
    const QString strOther = photos.path() + QStringLiteral("/notes.xyz123");
    ASSERT_TRUE(tz::test::writeFile(strOther, QByteArray("\x01\x02\x03", 3)));
    COpenWithDialog empty(strOther);
    EXPECT_TRUE(empty.entries().isEmpty());
    QPushButton* pOpen = nullptr;
    // The button is found by its visible text. If the label changes, the pointer stays null and
    // the check below stops the test before it is used.
    for (QPushButton* pButton : empty.findChildren<QPushButton*>())
    {
        if (pButton->text() == QStringLiteral("Открыть"))
            pOpen = pButton;
    }
    ASSERT_NE(pOpen, nullptr);
    EXPECT_FALSE(pOpen->isEnabled());
}

#include "DesktopLaunch_test.moc"
