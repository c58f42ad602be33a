#pragma once

// The one client of the maker's web services (account, photo hosting, file hosting) for one task, named by
// an operation code. It keeps exactly one request outstanding; every reply arrives in on_http_done, which
// decides from the outstanding kind what to read and what to send next, so a task is a chain of requests
// driven by replies. It signals signal_Auth(bool) when the sign-in phase ends and signal_Done(bool) when
// the upload phase ends. Everything runs on the GUI thread over one QNetworkAccessManager; every address
// is https with Qt's own certificate checks.

#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <functional>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "FrameInterfaces.h"
#include "Items/CImageItem.h"

class CPeltoArchiveMaker;
class CTarvikAuthProgress;
class CTarvikImzelProgress;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QWidget;

// One album of the account as the photo-hosting service lists it; index is its place in that list.
struct SImzelAlbum
{
    QString title;
    qint64 id = 0;
    qint64 imageCount = 0;
    int index = 0;
};

struct SImzelTag
{
    QString name;
    qint64 count = 0;
};

// The four texts of the links dialog that ends a photo upload.
struct SUploadLinks
{
    QString strAlbum;
    QString strSlideShow;
    QString strSiteCode;
    QString strForumCode;
};

// One archive kept on the file-hosting service, as its file list gives it.
struct SPeltoFile
{
    QString strName;
    QString strLink;    // the download page
    qint64 nSize = 0;
    qint64 nCount = 0;
    QDateTime edate;
    QDateTime cdate;
    quint64 nFolderId = 0;  // the catalogue folder that mirrors it; 0 until matched
};

// "2009-05-05 12:30:00": year-month-day, one space, hours:minutes:seconds. False (out untouched) for any
// other shape.
bool g_parsePeltoDate(const QString& strText, QDateTime* pOut);

class CTarvikImzelProcess : public QObject, public IServicesProcess
{
    Q_OBJECT
    Q_INTERFACES(IServicesProcess)

public:
    enum OPERATION
    {
        OP_IMZEL_UPLOAD = 0,
        OP_PELTO_UPLOAD = 1,
        OP_PELTO_FILES = 2,
        OP_SLIDESHOW = 3,
        OP_UNUSED = 4,
        OP_SIGN_IN = 5
    };
    enum REQUEST
    {
        REQ_NONE = 0,
        REQ_AUTH = 1,
        REQ_ALBUMS = 2,
        REQ_TAGS = 3,
        REQ_CREATE_ALBUM = 4,
        REQ_PHOTO_START = 5,
        REQ_PHOTO_PIECE = 6,
        REQ_PHOTO_CHECKSUM = 7,
        REQ_PHOTO_FINISH = 8,
        REQ_PELTO_GETURL = 9,
        REQ_PELTO_UPLOAD = 10,
        REQ_PELTO_LISTFILES = 11,
        REQ_CHECK_AUTH = 12
    };
    // Inactivity after which a request counts as unanswered (nothing moved either way).
    static constexpr int TRANSFER_TIMEOUT_MS = 60000;

    CTarvikImzelProcess(int nOperation, QObject* pParent = nullptr);
    ~CTarvikImzelProcess() override;

    void setModalProgress() { m_bModelessProgress = false; }
    void setItems(const QList<ImageItemContainer>& lstItems) { m_listItems = lstItems; }
    void setAlbumId(quint64 nAlbumId) override { m_nAlbumId = nAlbumId; }
    quint64 albumId() const { return m_nAlbumId; }
    void setArchiveName(const QString& strName) { m_strArchiveName = strName; }

    // Starts the sign-in; "force" asks again even with a kept session.
    virtual void authBegin(QWidget* pParent, const QString& strMode);
    // Starts the upload phase after a successful sign-in.
    void uploadBegin(QWidget* pParent) override;
    void upload(QWidget* pParent, const QList<ImageItemContainer>& lstItems);
    void setParentWidget(QWidget* pParent);

    int operation() const override { return m_eOperation; }
    QList<ImageItemContainer> items() const override { return m_listItems; }
    bool isModeless() const override { return m_bModelessProgress; }
    int request() const { return m_eRequest; }
    uint startTime() const { return m_nStartTime; }
    uint endTime() const { return m_nEndTime; }
    qint64 bytesSent() const { return m_nBytesSent; }
    qint64 bytesTotal() const { return m_nBytesTotal; }
    bool proxyUse() const { return m_bProxyUse; }
    QString proxyServer() const { return m_strProxyServer; }
    int proxyPort() const { return m_nProxyPort; }

    // The name under which a kind's reply body is logged ("albums.xml"); empty outside 1..12.
    static QString replyLogName(int nRequest);
    // Multipart builders: the bytes are appended exactly, names and values unchanged.
    static void addFormField(QByteArray& body, const QByteArray& name, const QByteArray& value, const QByteArray& boundary);
    static void addFormFile(QByteArray& body, const QByteArray& name, const QByteArray& fileName, const QByteArray& data,
                            const QByteArray& boundary);
    static void addFormEnd(QByteArray& body, const QByteArray& boundary);
    // The text with every session value (cookie attributes and elements, the values after "Session_id=",
    // "tarvik_login=", "tarvik_mail=") replaced by asterisks; the rest byte for byte.
    static QByteArray maskSessionValues(const QByteArray& data);
    // <data>/Tarvik/tv_services/tvservices.log
    static QString serviceLogPath();

    // The cookies of the sign-in reply, whole; the "Cookie" value is each followed by "; ".
    void setCookies(const QStringList& lstCookies) { m_listCookies = lstCookies; }
    QStringList cookies() const { return m_listCookies; }
    QByteArray cookieValue() const;

    // Sends a multipart command: a fresh exchange (the outstanding reply dropped), the upload header for
    // urlAddress (empty: "/upload" on the upload host) and the body; an address that cannot be built sends
    // nothing and the reply counts as empty. With strRequestLog the body is logged first under that name.
    void sendMultipart(REQUEST eKind, const QUrl& urlAddress, const QByteArray& boundary, const QByteArray& body,
                       const QString& strRequestLog = QString());
    // The request makeUploadHeader builds for the upload host (or urlAddress when given).
    QNetworkRequest makeUploadHeader(const QByteArray& boundary, qint64 nLength, const QUrl& urlAddress);
    // The sign-in dialog: given the parent and the error text of the previous attempt, it gives 2 with the
    // login and password to send, anything else when the user gave up. Tests replace it.
    using FAuthDialog = std::function<int(QWidget* pParent, const QString& strError, QString& strLogin, QString& strPassword)>;
    static void setAuthDialogRunner(FAuthDialog fnRunner);
    // "timestamp=12345678&login=…&passwd=…", both percent-encoded from their UTF-8 bytes.
    static QByteArray loginBody(const QString& strLogin, const QString& strPassword);
    // The session check's answer: an element "cookie" with "id" = "Session_id" and a text.
    static bool parseCheckAuthResponse(const QByteArray& body);
    QString login() const { return m_strLogin; }
    QString mail() const { return m_strMail; }
    bool isReauth() const { return m_bReauth; }

    // "Было выгружено 3 изображения из 10. Попытаться продолжить загрузку?" after the prefix.
    static QString resumeQuestion(const QString& strPrefix, int nDone, int nTotal);
    CTarvikAuthProgress* authProgress() const;
    CTarvikImzelProgress* uploadProgress() const;
    QWidget* parentWidget() const { return m_pwinParent; }

    // The inactivity time-out of the following requests (tests shorten it).
    void setTransferTimeout(int nMs) { m_nTransferTimeoutMs = nMs; }

    // ---- File hosting ----
    // The links dialog of an uploaded archive, run modally; tests replace it (null restores the dialog).
    using FLinksDialog = std::function<void(QWidget* pParent, const QString& strDownloadPage, const QString& strAnchor,
                                            const QString& strForumCode)>;
    static void setLinksDialogRunner(FLinksDialog fnRunner);
    // The storage-address request (kind 9) and the archive upload (kind 10).
    void peltoGetUrlBegin();
    void peltoUploadBegin(const QString& strArchivePath, const QString& strArchiveName);
    // Reads the storage-address answer: 0, or 2 for a reply that is not XML.
    int parsePeltoUrl(const QByteArray& reply);
    // Reads the upload answer, records the archive in the catalogue and shows the links; true when all of
    // that was done.
    bool parsePeltoUpload(const QByteArray& reply);
    // Fills the file list and mirrors it: 0 read, 1 "user not found", 2 not XML, 3 another service error.
    int parseFileList(const QByteArray& reply);
    // Makes the catalogue's type-7 folders mirror the file list.
    void syncPeltoFolders();
    QString storageHost() const { return m_strStorageHost; }
    QString storageAddress() const { return m_strStorageAddress; }
    QString transferId() const { return m_strTransferId; }
    QList<SPeltoFile> files() const { return m_listFiles; }
    QString archivePath() const { return m_strArchivePath; }
    void setArchivePath(const QString& strPath) { m_strArchivePath = strPath; }
    QString archiveName() const { return m_strArchiveName; }
    // The pictures that went into the archive (all items unless packing left some out).
    void setPackedItems(const QList<ImageItemContainer>& lstItems) { m_listPackedItems = lstItems; }
    QList<ImageItemContainer> packedItems() const { return m_listPackedItems; }
    CPeltoArchiveMaker* archiveMaker() const { return m_pArchiveMaker; }
    // Takes over a packer (tests give their own); it is deleted by deleteArchiveMaker.
    void setArchiveMaker(CPeltoArchiveMaker* pMaker);
    // Waits for the packer thread without limit, deletes it and forgets it.
    void deleteArchiveMaker();
    // The proposed name of an archive or album from the upload name template (setting 11), without
    // extension: album, camera model, count, shooting dates, today.
    QString defaultArchiveName();
    // Today's date for the name template; tests fix it (null restores the clock).
    static void setTodayForTests(std::function<QDate()> fnToday);
    // The archive's file in strFolder: the name's file-name part with what could leave the folder or break a
    // file name ("/", "\", ":", control characters, leading dots) made "_"; always strictly inside strFolder.
    static QString archiveFilePath(const QString& strFolder, const QString& strName);

    // Photo hosting: the account's albums and tags as last read, the album commands.
    QList<SImzelAlbum> albums() const { return m_listAlbums; }
    QList<SImzelTag> tags() const { return m_listTags; }
    // Asks for a new album's name over the parent and sends it; false when the user gave up (nothing sent).
    bool createAlbumBegin(QWidget* pParent);
    // Sends the last album request again.
    void createAlbumBegin();
    // 0 read, 1 the service does not know the account, 2 not XML, 3 another error.
    int parseAlbumsResponse(const QByteArray& body);
    int parseTagsResponse(const QByteArray& body);
    // The new album's id, 0 when the answer holds no usable album.
    quint64 parseCreateAlbumResponse(const QByteArray& body);
    // The multipart body of a photo-hosting command, the boundary "_____tarvik_photo_010203" + suffix.
    static QByteArray commandBoundary(const QByteArray& suffix);
    static QByteArray commandBody(const QByteArray& suffix, const QByteArray& commandXml);
    // The create-album command: access 0 "public", 1 "friends", 2 "private", any other empty.
    static QByteArray createAlbumXml(const QString& strTitle, int nAccess);
    // "&", "<" and ">" as entities, nothing else changed.
    static QString xmlEscaped(const QString& strText);
    // The terms dialog (2 = go on) and the album dialog (2 = create, with name and access); tests replace them.
    using FTermsDialog = std::function<int(QWidget* pParent)>;
    using FAlbumDialog = std::function<int(QWidget* pParent, QString& strName, int& nAccess)>;
    static void setTermsDialogRunner(FTermsDialog fnRunner);
    static void setAlbumDialogRunner(FAlbumDialog fnRunner);

    // The slide show (operation 3): a name not yet used, then its public album; nothing without a parent.
    void slideShowBegin();
    // Whether a read album has exactly this title.
    bool albumExists(const QString& strTitle) const;
    // The links dialog of the album the pictures went into.
    void showUploadLinks();
    static SUploadLinks uploadLinks(const QString& strLogin, qint64 nAlbumId);
    // The name dialog (2 publishes; strName in: the proposal, out: the entered name) and the links dialog;
    // tests replace them.
    using FSlideshowDialog = std::function<int(QWidget* pParent, QString& strName)>;
    using FUploadLinks = std::function<void(QWidget* pParent, const SUploadLinks& links)>;
    static void setSlideshowDialogRunner(FSlideshowDialog fnRunner);
    static void setUploadLinksRunner(FUploadLinks fnRunner);

    // The photo upload's preparation and replies.
    static QString randomDigits(int nCount);
    // <data>/Tarvik/tvresized, private to the user.
    static QString resizeFolder();
    // The size a picture of nWidth x nHeight is downscaled to with "bigFotoWhatDo" nOption (1 1024 x 768,
    // 2 800 x 600, 3 640 x 480, swapped for portrait); invalid when it is sent as it is.
    static QSize downscaledSize(int nWidth, int nHeight, int nOption);
    // A downscaled, upright copy under a unique name of its own in the resize folder; empty when the
    // picture goes as it is (nothing to do, or a failed load or save).
    static QString makeResizedCopy(const QString& strSource, const QString& strName, int nCatalogWidth, int nCatalogHeight,
                                   int nOption);
    // 32 lower-case hex digits; bOk false when the file cannot be read.
    static QString fileMd5(const QString& strPath, bool& bOk);
    // The XML description sent with photo-start (options and access from settings group 28).
    static QByteArray uploadDescription(const QString& strMd5, const QString& strPostId, quint64 nAlbumId,
                                        const QString& strName, const QStringList& lstTags, const QString& strDescription);
    static QString uploadExceptionText(int nException);
    // True for status "ok" (with bTakeCookie the cookie kept); a refusal sets strError; not XML or no
    // "response" leaves it.
    bool parseUploadResponse(const QByteArray& reply, QString& strError, bool bTakeCookie);
    QString uploadCookie() const { return m_strUploadCookie; }
    QString photoStartUrl() const { return m_strStartUrl; }
    QString photoPieceUrl() const { return m_strPieceUrl; }
    QString photoFilePath() const { return m_strFilePath; }
    qint64 fileBytesSent() const { return m_nFileBytesSent; }
    int currentItem() const { return m_nCurrentItem; }

signals:
    void signal_Auth(bool bOk);
    void signal_Progress(int nPercent, qint64 nDone, qint64 nTotal, uint nStartTime);
    void signal_ChangePhoto(const QPixmap& pixPreview, const QString& strLine1, const QString& strLine2);
    void signal_Done(bool bOk);
    void signal_CreateAlbum(quint64 nAlbumId);
    void signal_archiveSynced(bool bHasFiles);

public slots:
    void on_http_done();
    void on_http_progress(qint64 nDone, qint64 nTotal);
    void slot_ArchiveProgress(int nPercent);
    void slot_ArchiveFinished();
    void slot_Cancel();
    void slot_RequestStart(int nId);
    void slot_RequestFinish(int nId, bool bError);
    void slot_parentWidgetDestroyed();

protected:
    virtual void releaseHttp();
    // Drops the outstanding reply so that its late signals reach nothing.
    void createHttp();
    void addCookieHeader(QNetworkRequest& request) const;
    // Hands the request over and records its kind; a null body sends a GET.
    void sendRequest(REQUEST eKind, const QNetworkRequest& request, const QByteArray& body, bool bPost);
    // A POST whose body streams from pBody (opened, sequential or not); the reply takes it over.
    void sendRequest(REQUEST eKind, const QNetworkRequest& request, QIODevice* pBody);
    void sendRequest(REQUEST eKind, const QNetworkRequest& request, const QByteArray& body, bool bPost, QIODevice* pBody);
    // A kind whose address could not be built: no request, the reply counts as empty.
    void sendNothing(REQUEST eKind);
    void logServiceResponse(const QString& strName, const QByteArray& data);
    // A reply of eKind arrived with its body (empty when the server did not answer, failed, or answered
    // 4xx/5xx): the kind's branch, its window closed where the branch says, its empty-body path.
    virtual void dispatchReply(REQUEST eKind, const QByteArray& body);
    // The answer of a kind, not empty; each exchange handles its own kinds.
    virtual void handleReply(REQUEST eKind, const QByteArray& body);
    // Kinds 2 to 8 (CTarvikImzelProcess_imzel.cpp and _photo.cpp) and 9 to 11 (_pelto.cpp).
    void handleImzelReply(REQUEST eKind, const QByteArray& body);
    void handlePeltoReply(REQUEST eKind, const QByteArray& body);
    // The upload phase of operations 0 and 3, and of operation 1.
    virtual void startPhotoUpload();
    void startArchiveUpload();
    // Photo hosting.
    void getTagsBegin();
    void sendCreateAlbum(const QString& strTitle, int nAccess);
    void openCreateAlbumProgress();
    void handleCreateAlbumReply(const QByteArray& body);
    void handlePhotoReply(REQUEST eKind, const QByteArray& body);
    // A failed album or tag reading: the terms dialog (1) or the continue box; a retry reads albums again.
    void commandFailed(int nCode, const QString& strOtherError);
    // The sign-in phase's success: window closed, session copy written, signal_Auth(true).
    void endSignInPhase();
    // The photo upload's steps.
    bool startBegin();
    bool sendPhotoPiece();
    void sendPhotoChecksum();
    void sendPhotoFinish();
    void photoFinished();
    void showCurrentPhoto();
    // The retry question (photo icon) after a failure; "Продолжить" resumes at the current picture.
    void photoFailed(const QString& strTitle, const QString& strError);
    // The catalogue bytes done: finished pictures and the current one's share (a copy in proportion).
    qint64 photoBytesDone() const;
    QUrl photoAddress(bool bStart) const;
    static QByteArray newPhotoBoundary();
    static QByteArray optionElements();
    static QByteArray accessWord();
    // Deletes the downscaled copies this upload made.
    void discardPhotoCopies();
    // What an empty body leads to, kind by kind; the exchanges that own those steps override them.
    virtual void restartAuth(const QString& strError);       // kinds 1 to 3
    virtual void resendCreateAlbum();                         // 4
    virtual void resumeUpload();                              // 5 to 8 and 12
    virtual void requestStorageAddress();                     // 9
    // The session check before every photo and the archive (kind 12).
    virtual void checkSession();
    virtual void emptyFileList();                             // 11

    void sendLoginRequest(const QString& strLogin, const QString& strPassword);
    // Reads the sign-in reply's cookies; cuts the login at "@" and takes the mail value.
    bool parseAuthCookies();
    void handleAuthReply(const QByteArray& body);
    void handleCheckReply(const QByteArray& body);
    void storeSession();
    // True when a reply header value holds "showcaptcha" (the service wants its own page).
    bool replyAsksCaptcha() const;
    void showTooManyAttempts();
    // The steps of other exchanges the sign-in hands over to.
    virtual void getAlbumsBegin();
    virtual void listFilesBegin();
    virtual void sendArchive();
    virtual void startCurrentPhoto();
    // Whether the file-hosting root of the catalogue has children.
    virtual bool archiveHasFiles();
    // The upload could not be sent or failed: ask again; a refusal deletes the archive.
    void uploadFailed();
    // Whether the storage address may carry the session: https, on the file-hosting host or a subdomain.
    bool storageAddressTrusted() const;
    void deleteArchiveFile();

    // Boxes on m_pwinParent through the command manager's runner.
    void showInformation(const QString& strTitle, const QString& strText);
    // Close and "Продолжить"; the photo-hosting or the file-hosting picture; true unless Close or Escape.
    bool askContinue(const QString& strTitle, const QString& strText, bool bPhotoIcon);
    void closeAuthProgress();
    void closeProgress(bool bFinished);
    void createProgress();
    void createPersonalAuthProgress();
    // The waiting window with a title and a text, modal as the client's mode says.
    void openAuthProgress(const QString& strTitle, const QString& strText);
    // Recomputes the upload's percent from the byte counts and emits it.
    virtual void updateUploadProgress();

    QString m_strLogin;
    QString m_strPassword;
    QStringList m_listCookies;
    QString m_strMail;
    QString m_strAlbumName;
    int m_nAlbumAccess = 0;
    bool m_bModelessProgress = true;
    QString m_strProxyServer;
    int m_nProxyPort = 0;
    bool m_bProxyUse = false;
    bool m_bReauth = false;
    uint m_nStartTime = 0;
    uint m_nEndTime = 0;
    QNetworkAccessManager* m_http = nullptr;
    QPointer<QNetworkReply> m_pReply;
    QPointer<QWidget> m_pwinParent;
    CPeltoArchiveMaker* m_pArchiveMaker = nullptr;
    // The sign-in waiting window and the upload window while open; closed and deleted with the client.
    QPointer<CTarvikAuthProgress> m_pwinAuthProgress;
    QPointer<CTarvikImzelProgress> m_pwinProgress;
    QList<ImageItemContainer> m_listItems;
    int m_eRequest = REQ_NONE;
    int m_eOperation;
    int m_nCurrentItem = 0;
    quint64 m_nAlbumId = ~quint64(0);
    QString m_strArchiveName;
    qint64 m_nBytesTotal = 0;
    qint64 m_nBytesSent = 0;
    int m_nTransferTimeoutMs = TRANSFER_TIMEOUT_MS;
    // Every header of the last reply, each value apart (repeated Set-Cookie values split).
    QList<QPair<QByteArray, QByteArray>> m_listReplyHeaders;
    // File hosting: the answer of the storage-address request, the archive on disk, the last file list.
    QString m_strStorageHost;
    QString m_strStorageAddress;
    QString m_strTransferId;
    QString m_strArchivePath;
    QList<ImageItemContainer> m_listPackedItems;
    QList<SPeltoFile> m_listFiles;

    // Photo hosting.
    QList<SImzelAlbum> m_listAlbums;
    QList<SImzelTag> m_listTags;
    // The album being made is the account's first, made during the sign-in.
    bool m_bDefaultAlbum = false;
    // The photo upload's working members.
    QString m_strFilePath;
    bool m_bResizedCopy = false;
    QString m_strPostId;
    QString m_strMd5;
    QString m_strFileSize;
    QString m_strStartUrl;
    QString m_strPieceUrl;
    QString m_strUploadCookie;
    qint64 m_nFileBytesSent = 0;
    QStringList m_lstPhotoCopies;
};
