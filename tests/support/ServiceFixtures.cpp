/*
 * Shared helpers for tests of the web-service client. They fill the settings and the catalogue
 * with known data, script a fake server's replies and take the place of dialogs, message boxes and
 * desktop launches. The hook classes install a lambda holding their own address in the constructor
 * and reset the hook to null in the destructor, so they must outlive the code that may call it.
 * CBoxRecorder and CBoxTexts use the same message box runner, so keep only one of them alive at a
 * time.
 */
#include "ServiceFixtures.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "CCmdManager.h"
#include "platform/DesktopLaunch.h"
#include "DB/COvideraDB.h"
#include "PictureFixtures.h"
#include "Provider/CContentProvider.h"
#include "Integration/CTarvikImzelProcess.h"
#include "Settings/CSettings.h"
#include "Trees/CModel.h"
#include "tools/CLogger.h"
#include "tools/FileTime.h"

namespace tz::test
{
CSettings& initialisedSettings()
{
    CSettings& settings = CSettings::getInstance();
    if (!settings.isInitialised())
        settings.init(static_cast<unsigned long>(CTimeCalc::tickCount()));
    return settings;
}

bool waitUntil(const std::function<bool()>& fnDone, int nTimeoutMs)
{
    QDeadlineTimer deadline(nTimeoutMs);
    // The condition is tested before events are processed, so one that already holds returns
    // without running the event loop.
    while (!fnDone() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Asked again so that a change made by the last pass before the deadline still counts. fnDone
    // must therefore bear being called once more after it has answered true.
    return fnDone();
}
CBoxRecorder::CBoxRecorder(bool bContinue) : m_bContinue(bContinue)
{
    CCmdManager::setMessageBoxRunner([this](QMessageBox& box) { return answer(box); });
}

CBoxRecorder::~CBoxRecorder()
{
    CCmdManager::setMessageBoxRunner(nullptr);
}

int CBoxRecorder::answer(QMessageBox& box)
{
    SBox seen;
    seen.strTitle = box.windowTitle();
    seen.strText = box.text();
    seen.pParent = box.parentWidget();
    QAbstractButton* pContinue = nullptr;
    for (QAbstractButton* pButton : box.buttons())
        if (pButton->text() == QStringLiteral("Продолжить"))
            pContinue = pButton;
    // A box counts as a continue box only when it has both the captioned button and Close. The
    // button is found by its exact text, so a changed caption would make the box be answered with
    // OK.
    seen.bContinueButton = pContinue && box.button(QMessageBox::Close);
    const QImage icon = box.iconPixmap().toImage();
    CSettings& store = initialisedSettings();
    // The null test matters because two null images compare equal: a box without an icon would
    // otherwise match a store picture that failed to load.
    seen.bPhotoIcon = !icon.isNull() && icon == store.pixmap(CSettings::IMAGE_ID(90)).toImage();
    seen.bFileIcon = !icon.isNull() && icon == store.pixmap(CSettings::IMAGE_ID(89)).toImage();
    // Stored before fnLook runs, so the hook finds the present box as the last entry.
    boxes.append(seen);
    if (fnLook)
        fnLook(box);
    if (seen.bContinueButton)
        return m_bContinue ? QMessageBox::NoButton : QMessageBox::Close;
    return QMessageBox::Ok;
}

QList<ImageItemContainer> cataloguedPictures(const QString& strFolder, int nCount, const QString& strPrefix)
{
    QList<ImageItemContainer> lstItems;
    const QString strPath = QDir::cleanPath(strFolder);
    // A failure here or below gives an empty list, so callers can compare its size with nCount.
    // Pictures catalogued before a later failure are not taken back.
    if (!QDir().mkpath(strPath))
        return lstItems;
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    const quint64 nFolder = db.addFolderChain(strPath);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    for (int i = 0; i < nCount; ++i)
    {
        const QString strName = strPrefix + QString::number(i) + QStringLiteral(".jpg");
        const QString strFile = strPath + QLatin1Char('/') + strName;
        // Colours repeat after six pictures: number 7 takes colours[1], green.
        const QColor colour = colours[i % 6];
        // An existing file is kept as it is, so a second call with the same folder and prefix
        // reuses its pixels.
        if (!QFileInfo::exists(strFile) &&
            !writePicture(quadrantImage(QSize(64, 48), colour, Qt::white, Qt::black, colour.darker()), strFile, FIF_JPEG, 90))
            return {};
        bool bExisted = false;
        const quint64 nId = db.addImage(&bExisted, {nFolder}, strName, strFile, true, true, nullptr, false);
        if (nId == 0)
            return {};
        db.setMetadataW(nId, COvideraDB::DBI_IMAGE, QLM::MF_FILE_SIZE, QString::number(QFileInfo(strFile).size()), 0);
        lstItems << CContentProvider::getInstance().imageItem(nId);
    }
    return lstItems;
}

quint64 catalogueArchive(const QString& strName, const QString& strLink, const QList<ImageItemContainer>& lstPictures,
                         qint64 nOrder)
{
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    const quint64 nFolder = db.addFolder(COvideraDB::FT_PELTO_FILES, COvideraDB::FT_PELTO_FILES, strName, strLink);
    if (nFolder == 0)
        return 0;
    // The upload time, which orders the archives; the tree lists only archives that carry it.
    const qint64 nTime = g_dateTimeToFileTime(QDateTime::currentDateTime()) + nOrder;
    // The same time is stored as text and as a number. Adding nOrder keeps archives apart when the
    // clock reads the same: orders 0 and 1 then differ by one unit.
    db.setMetadataW(nFolder, COvideraDB::DBI_FOLDER, QLM::MF_MODIFIED, QString::number(nTime), quint64(nTime));
    for (const ImageItemContainer& item : lstPictures)
        if (!item.isEmpty())
            db.addToFolder(nFolder, item->id(), COvideraDB::FT_PELTO_FILES);
    // Sent last, so that whoever reads the folder on this notice finds its time and pictures in
    // place.
    CContentProvider::getInstance().notifyFolder(COvideraDB::FT_PELTO_FILES);
    return nFolder;
}

void clearArchives()
{
    COvideraDB& db = TWindowsSingleton<COvideraDB>::getInstance();
    // The rows are held in a local hash, so removing folders in the loop does not disturb the
    // iteration.
    const QHash<quint64, COvideraDB::SChildFolderRow> children = db.childFolderRows(COvideraDB::FT_PELTO_FILES);
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        db.removeFolder(it.key());
    CContentProvider::getInstance().notifyFolder(COvideraDB::FT_PELTO_FILES);
}

// Walks depth first. A row with a folder behind it is taken and not entered; any other row is
// replaced by what lies below it. Two months holding archives A, B and C give A, B, C. A null
// model gives an empty list.
QList<QModelIndex> archiveRows(const QAbstractItemModel* pModel, const QModelIndex& parent)
{
    QList<QModelIndex> lst;
    for (int i = 0; pModel && i < pModel->rowCount(parent); ++i)
    {
        const QModelIndex index = pModel->index(i, 0, parent);
        if (index.data(TREE_MODEL_HAS_FOLDER_ROLE).toBool())
            lst << index;
        else
            lst << archiveRows(pModel, index);
    }
    return lst;
}

SSignInDialogScript::SSignInDialogScript()
{
    CTarvikImzelProcess::setAuthDialogRunner(
        [this](QWidget*, const QString& strError, QString& strLogin, QString& strPassword)
        {
            lstErrors << strError;
            // The count is compared before it is raised: with nSignIns = 1 the first run passes (0
            // >= 1 is false) and the second gives up (1 >= 1), leaving the caller's login and
            // password untouched.
            if (nRuns++ >= nSignIns)
                return 1;
            // The parameters hide the members of the same names, so this-> is needed to read the
            // scripted pair.
            strLogin = this->strLogin;
            strPassword = this->strPassword;
            return 2;
        });
}

SSignInDialogScript::~SSignInDialogScript()
{
    CTarvikImzelProcess::setAuthDialogRunner(nullptr);
}

void keepAnnasSession()
{
    SImzelSession session;
    session.strLogin = QStringLiteral("anna");
    session.strUser = QStringLiteral("anna@example.org");
    session.strPassword = QStringLiteral("secret");
    session.lstCookies << QStringLiteral("Session_id=3:abc; path=/");
    initialisedSettings().storeImzelSession(session);
}

SScriptedReply signInReply()
{
    SScriptedReply reply;
    // The session id is the one that keepAnnasSession() stores and scriptPhotoUploads() answers
    // with; change them together.
    reply.headers = {{"Set-Cookie", "Session_id=3:abc; path=/"},
                     {"Set-Cookie", "tarvik_login=anna; path=/"},
                     {"Set-Cookie", "tarvik_mail=anna@example.org; path=/"}};
    reply.body = "<ok/>";
    return reply;
}
QByteArray field(const QByteArray& body, const QByteArray& name)
{
    // The blank line belongs to the marker, so a part with a further header after its name, such
    // as a file part, is not matched.
    const QByteArray marker = "name=\"" + name + "\"\r\n\r\n";
    const qsizetype nAt = body.indexOf(marker);
    if (nAt < 0)
        return QByteArray();
    const qsizetype nStart = nAt + marker.size();
    // The value ends at the first line break followed by two dashes: "42\r\n--X" gives "42".
    return body.mid(nStart, body.indexOf("\r\n--", nStart) - nStart);
}

QByteArray filePart(const QByteArray& body, const QByteArray& name, const QByteArray& fileName)
{
    const QByteArray marker = "name=\"" + name + "\"; filename=\"" + fileName + "\"\r\n\r\n";
    const qsizetype nAt = body.indexOf(marker);
    if (nAt < 0)
        return QByteArray();
    const qsizetype nStart = nAt + marker.size();
    // File data may itself contain a line break and two dashes, so the search runs from the end of
    // the body. The file must therefore be the last part, or the parts after it would be included.
    return body.mid(nStart, body.lastIndexOf("\r\n--") - nStart);
}

SScriptedReply okReply(const QByteArray& body)
{
    SScriptedReply reply;
    reply.body = body;
    return reply;
}

bool serveHere(const CFakeServices& fake)
{
    // Checked first, so a server that did not start leaves the settings unchanged.
    if (!fake.ok())
        return false;
    fake.trustCa();
    fake.pointSettingsHere();
    return true;
}

void scriptPhotoSignIn(CFakeServices& fake, const QByteArray& albums, const QByteArray& tags)
{
    fake.script("/vorna", signInReply());
    // Both lists are served from the same path; the third argument tells the two replies apart.
    fake.script("/upload", okReply(albums), "photo-command:get-albums");
    fake.script("/upload", okReply(tags), "photo-command:get-tags");
}

void scriptPhotoUploads(CFakeServices& fake)
{
    fake.script("/xml/login/", okReply("<r><cookie id=\"Session_id\">3:abc</cookie></r>"));
    fake.script("/upload", okReply("<response status=\"ok\" cookie=\"UC1\"/>"), "photo-start");
    fake.script("/upload", okReply("<response status=\"ok\"/>"), "photo-piece");
    fake.script("/upload", okReply("<response status=\"ok\"/>"), "photo-checksum");
    fake.script("/upload", okReply("<response status=\"ok\"/>"), "photo-finish");
}

CBoxTexts::CBoxTexts(bool bOnlyOk) : m_bOnlyOk(bOnlyOk)
{
    CCmdManager::setMessageBoxRunner([this](QMessageBox& box) {
        texts << box.windowTitle() + QLatin1Char('|') + box.text();
        // EXPECT_EQ does not stop the test, so the box still gets its answer below.
        if (m_bOnlyOk)
            EXPECT_EQ(box.standardButtons(), QMessageBox::Ok) << box.text().toStdString();
        // Looked up for each box, so a test may set or change fnAnswer after construction.
        return fnAnswer ? fnAnswer() : int(QMessageBox::Ok);
    });
}

CBoxTexts::~CBoxTexts()
{
    CCmdManager::setMessageBoxRunner(nullptr);
}

COpenedLinks::COpenedLinks()
{
    platform::setDesktopLauncher([this](const platform::SDesktopLaunch& request) {
        // Recorded whether or not the launch is then taken.
        urls << request.url;
        return bTaken;
    });
}

COpenedLinks::~COpenedLinks()
{
    platform::setDesktopLauncher(nullptr);
}
// Both lists belong to the class and nothing here empties them, so a test that counts entries must
// clear them first.
QList<QList<quint64>> CPhotoEndingClient::s_lstSent;
QList<quint64> CPhotoEndingClient::s_lstAlbums;

void CPhotoEndingClient::startPhotoUpload()
{
    QList<quint64> lstIds;
    // An empty item is recorded as 0, which keeps the ids in step with the positions in items().
    for (const ImageItemContainer& item : items())
        lstIds << (item.isEmpty() ? 0 : item->id());
    s_lstSent << lstIds;
    s_lstAlbums << albumId();
    // Emitted after both lists are filled, so a directly connected slot already sees this upload,
    // at the same index in each list.
    emit signal_Done(true);
}
} // namespace tz::test
