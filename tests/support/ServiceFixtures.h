#pragma once

// Helpers of the web-service client's tests.

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "Integration/CTarvikImzelProcess.h"
#include "Items/CImageItem.h"
#include "support/FakeServices.h"

class CSettings;
class QAbstractItemModel;
class QMessageBox;
class QWidget;

namespace tz::test
{
// The settings store, initialised on first use.
CSettings& initialisedSettings();
// Runs the event loop until fnDone answers true (at most nTimeoutMs); its last answer.
bool waitUntil(const std::function<bool()>& fnDone, int nTimeoutMs = 20000);

// A box the client showed, as the user saw it.
struct SBox
{
    QString strTitle;
    QString strText;
    bool bContinueButton = false;
    bool bPhotoIcon = false;
    bool bFileIcon = false;
    QWidget* pParent = nullptr;
};

// Records every box of the command manager's runner and answers it: "Продолжить" when bContinue, else
// Close (or OK). fnLook sees each box before it is answered.
class CBoxRecorder
{
public:
    explicit CBoxRecorder(bool bContinue = false);
    ~CBoxRecorder();
    void setContinue(bool b) { m_bContinue = b; }
    QList<SBox> boxes;
    std::function<void(QMessageBox&)> fnLook;

private:
    int answer(QMessageBox& box);
    bool m_bContinue;
};

// nCount real JPEG pictures "p0.jpg" ... in the catalogued folder strFolder (made when missing), each with
// its file size (metadata 21); their items in that order.
QList<ImageItemContainer> cataloguedPictures(const QString& strFolder, int nCount,
                                             const QString& strPrefix = QStringLiteral("p"));

// ---- File hosting ----
// An uploaded archive as the file-hosting exchange records it: a type-7 folder under root 7 named strName,
// whose full path is its download page strLink, with the upload time (now + nOrder file-time units) and the
// pictures in that order; folder 7 notified. Its id (0 when it could not be made).
quint64 catalogueArchive(const QString& strName, const QString& strLink, const QList<ImageItemContainer>& lstPictures,
                         qint64 nOrder = 0);
// Removes every archive under root 7 and notifies folder 7.
void clearArchives();
// The archive rows (a catalogue folder behind them) of an archive tree's model at any depth, in row order;
// the month rows that the tree family groups them under are passed through.
QList<QModelIndex> archiveRows(const QAbstractItemModel* pModel, const QModelIndex& parent = QModelIndex());

// The client's sign-in dialog while it lives: the first nSignIns runs sign in with the pair, later runs
// record their error and give up.
struct SSignInDialogScript
{
    QString strLogin = QStringLiteral("anna@example.org");
    QString strPassword = QStringLiteral("a&b c");
    QStringList lstErrors;
    int nRuns = 0;
    int nSignIns = 1;

    SSignInDialogScript();
    ~SSignInDialogScript();
    SSignInDialogScript(const SSignInDialogScript&) = delete;
    SSignInDialogScript& operator=(const SSignInDialogScript&) = delete;
};

// A kept session of "anna" (cookie "Session_id=3:abc; path=/") in the settings store, so that a client
// signs in without a dialog.
void keepAnnasSession();

// The account service's answer to a good sign-in of "anna": its three cookies.
SScriptedReply signInReply();

// ---- Photo hosting ----
// The value of a form field of a multipart body; null when absent.
QByteArray field(const QByteArray& body, const QByteArray& name);
// The data of a file part (up to the body's last boundary); null when absent.
QByteArray filePart(const QByteArray& body, const QByteArray& name, const QByteArray& fileName);
// A plain answer holding body.
SScriptedReply okReply(const QByteArray& body);
// The fake trusted and every host setting pointed at it; false when it could not start.
bool serveHere(const CFakeServices& fake);
// The sign-in and the photo host's album and tag lists answered with the given bodies.
void scriptPhotoSignIn(CFakeServices& fake, const QByteArray& albums,
                       const QByteArray& tags = QByteArrayLiteral("<response/>"));
// A valid session check and "ok" to photo-start (cookie "UC1"), the pieces, the checksum and the finish.
void scriptPhotoUploads(CFakeServices& fake);

// While alive, every box of the command manager is recorded as "title|text" and answered by fnAnswer
// (OK when it is empty); with bOnlyOk a box with other buttons than OK fails the test.
class CBoxTexts
{
public:
    explicit CBoxTexts(bool bOnlyOk = false);
    ~CBoxTexts();
    CBoxTexts(const CBoxTexts&) = delete;
    CBoxTexts& operator=(const CBoxTexts&) = delete;
    QStringList texts;
    std::function<int()> fnAnswer;

private:
    bool m_bOnlyOk;
};

// While alive, every link handed to the desktop is recorded; the desktop takes it when bTaken.
class COpenedLinks
{
public:
    COpenedLinks();
    ~COpenedLinks();
    COpenedLinks(const COpenedLinks&) = delete;
    COpenedLinks& operator=(const COpenedLinks&) = delete;
    QList<QUrl> urls;
    bool bTaken = true;
};

// A client whose photo upload only records "upload:<album id>" in steps; its login can be set.
class CPhotoStepsClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    void setLogin(const QString& strLogin) { m_strLogin = strLogin; }
    QStringList steps;

protected:
    void startPhotoUpload() override { steps << QStringLiteral("upload:") + QString::number(albumId()); }
};

// A client whose photo upload records the ids of its pictures and its album, in lists of the class (a
// frame's own client is made out of reach), and ends at once with success.
class CPhotoEndingClient : public CTarvikImzelProcess
{
public:
    using CTarvikImzelProcess::CTarvikImzelProcess;
    static QList<QList<quint64>> s_lstSent;
    static QList<quint64> s_lstAlbums;

protected:
    void startPhotoUpload() override;
};
} // namespace tz::test
