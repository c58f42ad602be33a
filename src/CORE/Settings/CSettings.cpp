/*
 * Holds program settings in memory between a load from the catalogue and a save back to it.
 * Construction registers the defaults and finds the installation identifier, init() then makes the
 * temporary folder and reads the saved values over them, and destroy() writes the map out, so a
 * change reaches the catalogue only through destroy(). A write goes through setValue() to _set(),
 * which updates the map and then tells the catcher of that group and key, all under the recursive
 * lock. The account password takes a separate path: the map holds only a fixed reference, the
 * secret store the password. The sign-in copy stays in memory and uses no lock.
 */
#include "Settings/CSettings.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include "DB/COvideraDB.h"
#include "Settings/CControlBinder.h"
#include "Settings/CSettingsNotify.h"
#include "platform/ScreenSaverInhibitor.h"
#include "platform/SecretStore.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"
#include "tools/WinUtils.h"

namespace
{
const char* const PASSWORD_KEY = "tv_setting_password";
// The protected form of the password names its secret-store entry; the password itself never is here.
const char* const PASSWORD_REFERENCE = "secret-store:tv_setting_password";

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// The log line of a changed value; the account group's values (login, protected password, proxy) stay out
// of the log.
QString traceText(int nGroup, const QString& strKey, const QVariant& val)
{
    // The temporary QDebug writes into the string and has finished by the end of its statement, so
    // strValue is complete when the line is built.
    QString strValue;
    if (nGroup == CSettings::SETTING_ACCOUNT)
        strValue = QStringLiteral("<not logged>");
    else
        QDebug(&strValue).nospace() << val;
    return QStringLiteral("CSettings::setValue(%1, %2, %3)").arg(nGroup).arg(strKey, strValue);
}
} // namespace

CSettings::CSettings() : CSettings(nullptr) {}

CSettings::CSettings(COvideraDB* pCatalogue) : m_pCatalogue(pCatalogue)
{
    _initPictures();
    _loadInstallationId();
    _registerDefaults();
    m_pLifeGuard = new QObject();
    m_pLifeGuard->setObjectName(QStringLiteral("__CSettings::m_pLifeGuard"));
}

// Works with or without an earlier destroy(), which leaves the catcher map empty and the guard
// null. Without that call nothing is saved and the temporary folder stays on disk.
CSettings::~CSettings()
{
    for (auto& group : m_mapCatchers)
        qDeleteAll(group);
    m_mapCatchers.clear();
    delete m_pLifeGuard;
    m_pLifeGuard = nullptr;
    _freePictures();
}

COvideraDB* CSettings::_catalogue() const
{
    // The singleton is fetched at the time of use and not in the constructor, so making a store
    // does not touch the catalogue.
    return m_pCatalogue ? m_pCatalogue : &TWindowsSingleton<COvideraDB>::getInstance();
}

void CSettings::_loadInstallationId()
{
    // The fresh identifier is the fallback: it stands when there is no data folder, or when the
    // file cannot be opened or its first line is blank.
    QString strId = QUuid::createUuid().toString();
    const QString strData = dataFolder();
    const QString strFolder = strData + QStringLiteral("/Tarvik");
    if (!strData.isEmpty() && QDir().mkpath(strFolder))
    {
        const QString strFile = strFolder + QStringLiteral("/ui");
        if (QFileInfo::exists(strFile))
        {
            QFile file(strFile);
            if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            {
                // An identifier is 38 characters; whatever a damaged file holds, only a line of it is read.
                const QString strRead = QString::fromLatin1(file.readLine(256)).trimmed();
                if (!strRead.isEmpty())
                    strId = strRead;
            }
        }
        else
        {
            // Written whole or not at all, so that a crash never leaves half an identifier behind.
            QSaveFile file(strFile);
            if (file.open(QIODevice::WriteOnly))
            {
                file.write(strId.toLatin1());
                file.commit();
            }
        }
    }
    // The braces become three characters each while hex digits and hyphens stay as they are, so a
    // 38-character identifier gives 42 characters.
    m_strInstallId = QString::fromLatin1(QUrl::toPercentEncoding(strId));
}

void CSettings::init(unsigned long nTickCount)
{
    if (m_bInitialised)
    {
        ASSERT(0);
        return;
    }
    // Set before the two steps below, so a second call stops at the check above and cannot replace
    // the temporary folder or reload values over changes made since.
    m_bInitialised = true;
    _makeTempFolder(nTickCount);
    _loadSaved();
}

void CSettings::_makeTempFolder(unsigned long nTickCount)
{
    // A tick count of 4096 gives "ov_1000".
    const QString strName = QStringLiteral("ov_%1").arg(qulonglong(nTickCount), 0, 16);
    // A private parent of our own (0700, unique), so that nobody else can have made the folder or a link in
    // its place, and a folder left by an earlier run is never reused. The system temporary folder rather
    // than the runtime folder: the undo manager keeps whole pictures here, too many for a small tmpfs.
    QTemporaryDir parent(QDir::tempPath() + QStringLiteral("/tarimzel-XXXXXX"));
    if (parent.isValid())
    {
        const QString strPath = QDir::cleanPath(parent.path() + QLatin1Char('/') + strName);
        if (QDir().mkdir(strPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        {
            // Without this the local object would delete the new folder on return. It comes only
            // after mkdir succeeds, so that a failed attempt still removes the parent it made.
            parent.setAutoRemove(false);
            m_strTempParent = parent.path();
            m_strTempPath = strPath;
            return;
        }
    }
    // Without a folder of its own the run works in the system temporary folder, as a failed mkdir leaves
    // it there: a temporary file is never named in the file system's root. Nothing is removed at exit.
    m_strTempPath = QDir(QDir::tempPath()).absolutePath();
    LOG(1, "no temporary folder for this run (%s), using %s", qPrintable(strName), qPrintable(m_strTempPath));
}

void CSettings::_loadSaved()
{
    COvideraDB* pCatalogue = _catalogue();
    if (!pCatalogue || !pCatalogue->isOpened())
        return;
    int nSize = 0;
    // With no buffer the call only asks for the size. A missing or empty row is normal, as on a
    // first start, and leaves the registered defaults in force.
    if (!pCatalogue->readStorage(COvideraDB::DS_SETTINGS, nullptr, &nSize) || nSize <= 0)
        return;
    QByteArray baBlob(nSize, '\0');
    int nRead = nSize;
    // The row may have changed between the two questions: only a read of exactly that size is taken.
    if (!pCatalogue->readStorage(COvideraDB::DS_SETTINGS, baBlob.data(), &nRead) || nRead != nSize)
    {
        ASSERT(0);
        return;
    }
    QMutexLocker locker(&m_mutex);
    // The values go straight into the map and not through setValue(), so loading announces nothing
    // to observers.
    const SETTINGSBLOB::READ_RESULT eResult = SETTINGSBLOB::read(baBlob, m_mapValues);
    if (eResult == SETTINGSBLOB::RR_CORRUPT)
        ASSERT(eResult != SETTINGSBLOB::RR_CORRUPT);
}

void CSettings::destroy()
{
    QElapsedTimer timer;
    timer.start();
    auto mark = [&timer](int nStep)
    {
        // restart() returns the milliseconds since the previous mark, so each line gives the time
        // of one step and not a running total.
        if (g_bLogging)
            qDebug().noquote() << QStringLiteral("CSettings::destroy() time %1 ").arg(nStep) << timer.restart();
    };
    {
        // Catchers go first and under the lock, so no worker can be emitting through one as it is
        // deleted. Later calls of setValue() find no catcher and announce nothing.
        QMutexLocker locker(&m_mutex);
        for (auto& group : m_mapCatchers)
            qDeleteAll(group);
        m_mapCatchers.clear();
    }
    mark(1);
    // The parent path is set only when this run made its own folder. In the fallback case
    // m_strTempPath is the system temporary folder itself, and this test is what keeps it from
    // being deleted.
    if (!m_strTempParent.isEmpty() && QFileInfo(m_strTempPath).isDir())
    {
        if (VERIFY(deleteFolder(m_strTempPath)))
            QDir().rmdir(m_strTempParent);
    }
    mark(2);
    mark(3);
    // A store that never read the saved values must not overwrite them (nor open a catalogue to do so).
    COvideraDB* pCatalogue = m_bInitialised ? _catalogue() : nullptr;
    if (pCatalogue && pCatalogue->isOpened())
    {
        QByteArray baBlob;
        {
            // The lock covers only the making of the blob. The catalogue write runs after it is
            // released, so workers are not held up by the database.
            QMutexLocker locker(&m_mutex);
            baBlob = SETTINGSBLOB::write(m_bDropSaved, m_mapValues);
        }
        pCatalogue->writeStorage(COvideraDB::DS_SETTINGS, baBlob.constData(), int(baBlob.size()));
    }
    mark(4);
    delete m_pLifeGuard;
    m_pLifeGuard = nullptr;
    mark(5);
}

QVariant CSettings::value(SETTING_ID id, const QString& strKey)
{
    QMutexLocker locker(&m_mutex);
    if (!m_bInitialised && id != SETTING_LEGACY_SETTINGS_PATH)
    {
        ASSERT(0);
        return QVariant();
    }
    // Computed numbers are answered before the map is looked at, so a value stored under such a
    // number is not what the caller gets.
    if (std::optional<QVariant> computed = _computed(id))
        return *computed;
    const QVariant stored = m_mapValues[id][strKey];
    // The system's pictures folder is worked out at each read and not stored, so it follows the
    // system until the user chooses a folder.
    if (id == SETTING_PICTURES_FOLDER && stored.toString().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return stored;
}

void CSettings::setValue(SETTING_ID id, const QString& strKey, const QVariant& val)
{
    QMutexLocker locker(&m_mutex);
    if (!m_bInitialised || id == SETTING_NONE)
    {
        ASSERT(0);
        return;
    }
    if (_set(id, strKey, val) && g_bLogging)
        qDebug().noquote() << traceText(id, strKey, val);
}

bool CSettings::_set(SETTING_ID id, const QString& strKey, const QVariant& val)
{
    // This number is kept in a member and not in the map, so it passes by the type and equality
    // checks below and goes on to the catcher each time.
    if (id == SETTING_CLEARTYPE)
        m_bClearType = val.toBool();
    else
    {
        QVariant& v = m_mapValues[id][strKey];
        // The log keeps the text by which this check has always been known.
        if (g_logLevel > 0 && v.isValid() && v.metaType() != val.metaType())
            CLogger(1, __FILE__, __LINE__, Q_FUNC_INFO)
                .print("ASSERT(%s) == 0", "!v.isValid() || v.type() == val.type()");
        if (SETTINGSBLOB::sameVariant(v, val))
            return false;
        // Stored before the announcement, so a direct slot that calls value() already sees the new
        // value.
        v = val;
    }
    const auto itGroup = m_mapCatchers.constFind(id);
    if (itGroup != m_mapCatchers.constEnd())
    {
        const auto itCatcher = itGroup->constFind(strKey);
        if (itCatcher != itGroup->constEnd() && *itCatcher)
            (*itCatcher)->emitChanged(val);
    }
    return true;
}

void CSettings::setValueEnabled(SETTING_ID id, const QString& strKey, bool bEnabled)
{
    QMutexLocker locker(&m_mutex);
    if (!m_bInitialised)
    {
        ASSERT(0);
        return;
    }
    QSet<QString>& setDisabled = m_mapDisabled[id];
    const bool bWasDisabled = setDisabled.contains(strKey);
    // Nothing to do when the flag already has the wanted state: enabling a key that is not in the
    // set gives true == true, disabling one that is in it gives false == false.
    if (bEnabled == !bWasDisabled)
        return;
    if (bEnabled)
        setDisabled.remove(strKey);
    else
        setDisabled.insert(strKey);
    // setValue() takes the same lock again, which works only because the mutex is recursive.
    // Observers therefore hear of the new value before they hear of the changed flag.
    if (!m_mapValues[id][strKey].isValid())
        setValue(id, strKey, true);
    CSettings_ChangeCatcher* pCatcher = m_mapCatchers.value(id).value(strKey);
    if (pCatcher)
        pCatcher->emitEnabled(bEnabled);
}

bool CSettings::isValueEnabled(SETTING_ID id, const QString& strKey)
{
    QMutexLocker locker(&m_mutex);
    if (!m_bInitialised)
    {
        ASSERT(0);
        return true;
    }
    // Only disabled keys are recorded, so a key never seen before counts as enabled. The lookup by
    // value() adds no entry.
    return !m_mapDisabled.value(id).contains(strKey);
}

void CSettings::resetHints()
{
    // The keys are copied first, because setValue() works on the same map and a slot it triggers
    // may add hints during the loop. Hints that are already true are not announced again.
    const QStringList lstKeys = [this]
    {
        QMutexLocker locker(&m_mutex);
        return m_mapValues.value(SETTING_HINTS).keys();
    }();
    for (const QString& strKey : lstKeys)
        setValue(SETTING_HINTS, strKey, true);
}

void CSettings::dropAllSettings()
{
    // Must come before the clearing: it goes through setValue(), so observers of hints are told,
    // while clear() drops the values silently. The enabled flags are not reset.
    resetHints();
    QMutexLocker locker(&m_mutex);
    m_mapValues.clear();
    _registerDefaults();
    m_bDropSaved = true;
}

bool CSettings::keepAccountPassword(const QString& strPassword)
{
    ISecretStore* pStore = _secretStore();
    const QString strKey = QString::fromLatin1(PASSWORD_KEY);
    if (strPassword.isEmpty())
    {
        pStore->deleteSecret(strKey);
        setValue(SETTING_ACCOUNT, strKey, QString());
        return true;
    }
    // The secret is written before the reference, so the settings never point to a password that
    // failed to be stored.
    if (!pStore->writeSecret(strKey, strPassword))
    {
        setValue(SETTING_ACCOUNT, strKey, QString());
        return false;
    }
    // The reference is the same text for every password, so replacing one password with another
    // leaves this value equal and sends no change signal.
    setValue(SETTING_ACCOUNT, strKey, QString::fromLatin1(QByteArray(PASSWORD_REFERENCE).toBase64()));
    return true;
}

QString CSettings::accountPassword()
{
    const QString strKey = QString::fromLatin1(PASSWORD_KEY);
    const QString strProtected = value(SETTING_ACCOUNT, strKey).toString();
    // Anything but the exact reference, including an emptied key, counts as no password, and the
    // secret store is not asked.
    if (strProtected != QString::fromLatin1(QByteArray(PASSWORD_REFERENCE).toBase64()))
        return QString();
    QString strPassword;
    if (!_secretStore()->readSecret(strKey, strPassword))
        return QString();
    return strPassword;
}

void CSettings::setSecretStore(ISecretStore* pStore)
{
    // Only the pointer is kept and it is not deleted here, so the caller must keep the object
    // alive until another store or null is set.
    m_pSecretStore = pStore;
}

ISecretStore* CSettings::_secretStore()
{
    if (m_pSecretStore)
        return m_pSecretStore;
    // Made at the first need, then kept for the life of the settings store.
    if (!m_pDesktopSecretStore)
        m_pDesktopSecretStore = std::make_unique<CDesktopSecretStore>();
    return m_pDesktopSecretStore.get();
}

void CSettings::storeImzelSession(const SImzelSession& session)
{
    m_oSession = session;
}

void CSettings::loadImzelSession(SImzelSession& session) const
{
    session = m_oSession;
}

void CSettings::clearImzelSession()
{
    m_oSession = SImzelSession();
    // The flag belongs to the sign-in being dropped, so the next account must not inherit it.
    m_bFilesSynced = false;
}

bool CSettings::hasImzelSession() const
{
    // A login without cookies does not count, as it gives a new client nothing to resume.
    return !m_oSession.strLogin.isEmpty() && !m_oSession.lstCookies.isEmpty();
}

qint64 CSettings::imzelAlbumId(const QString& strLogin)
{
    QString strWho = strLogin;
    if (strWho.isEmpty())
    {
        if (!hasImzelSession())
            return 0;
        strWho = m_oSession.strLogin;
    }
    const QStringList lstEntries = value(SETTING_WND_IMZEL_EXPORT, QStringLiteral("imzel_album_id")).toStringList();
    for (const QString& strEntry : lstEntries)
    {
        const QStringList lstParts = strEntry.split(QLatin1Char(','));
        // For the login "user1" the entry "user1,42" gives 42. Text that is not a number gives 0,
        // the same answer as no entry.
        if (lstParts.size() == 2 && lstParts[0] == strWho)
            return lstParts[1].toLongLong();
    }
    return 0;
}

void CSettings::setImzelAlbumId(qint64 nAlbumId)
{
    if (!hasImzelSession())
        return;
    const QString strKey = QStringLiteral("imzel_album_id");
    const QString strLogin = m_oSession.strLogin;
    QStringList lstEntries = value(SETTING_WND_IMZEL_EXPORT, strKey).toStringList();
    const QString strEntry = strLogin + QLatin1Char(',') + QString::number(nAlbumId);
    bool bReplaced = false;
    // Replaces the account's entry in place and leaves the others: with "user1" signed in and
    // album 50, "user1,42" and "user2,7" become "user1,50" and "user2,7". An account not yet
    // listed is added at the end.
    for (QString& str : lstEntries)
        if (str.split(QLatin1Char(',')).value(0) == strLogin)
        {
            str = strEntry;
            bReplaced = true;
            break;
        }
    if (!bReplaced)
        lstEntries << strEntry;
    setValue(SETTING_WND_IMZEL_EXPORT, strKey, lstEntries);
}
