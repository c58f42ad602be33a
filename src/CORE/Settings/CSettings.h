#pragma once

// The main program's settings store: every option, remembered choice, window state and hint flag,
// addressed by a group number (SETTING_ID) and a key, with a QVariant as the value. Some numbers are
// computed on request (paths, texts, fonts, colours, style sheets). The stored values are read from
// DataStorage row 1 by init() and saved there by destroy(). Observers attach to one group and key
// (attachNotify), Designer controls are kept in step with a key (bindControl). The store also owns the
// run's temporary folder, the installation identifier, the in-memory copy of the photo-service sign-in,
// and serves the stock pictures, cursors, transition masks and tray frames and the display keeping.
// Values, enabled flags and notification are used from the GUI thread and the task runner's workers
// under one recursive lock, held while change signals are emitted (a direct slot may call back in);
// init, destroy, bindControl, the pictures and the sign-in copy belong to the GUI thread.

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "Settings/SettingsBlob.h"
#include "tools/TSingleton.h"

class COvideraDB;
class CControlBinder;
class CScreenSaverInhibitor;
class CSettings_ChangeCatcher;
class ISecretStore;
class QObject;

// The photo-service client's sign-in state, copied into the store after each answer of the service so
// that a new client can resume it; lives only while the program runs and is never saved or logged.
struct SImzelSession
{
    QString strLogin;
    QString strUser; // the name in the address of the user's page
    QString strPassword;
    QVariantList lstCookies;
    QVariantMap mapFiles;
    QList<QPair<QString, qint64>> lstAlbums; // (title, album id) in the service's order: the settings dialog's choice
    QList<QPair<QString, qint64>> lstTags;   // (name, count) in the service's order
};

class CSettings : public TSingleton<CSettings>
{
    friend class TSingleton<CSettings>;

public:
    enum SETTING_ID
    {
        SETTING_NONE = 0,
        SETTING_HINTS = 1,
        SETTING_CATALOGUE_PATH = 2,
        SETTING_ARCHIVE_FOLDER = 3,
        SETTING_LEGACY_SETTINGS_PATH = 4,
        SETTING_SQLITE_PATH = 5,
        SETTING_TEMP_FOLDER = 6,
        SETTING_TEMP_FILE = 7,
        SETTING_PICTURES_FOLDER = 8,
        SETTING_LAST_SCAN_FOLDER = 9,
        SETTING_IMPORT_NAME_TEMPLATE = 10,
        SETTING_UPLOAD_NAME_TEMPLATE = 11,
        SETTING_IMZEL_UPLOAD_MODE = 12,
        SETTING_PELTO_UPLOAD_MODE = 13,
        SETTING_DEVICE_ACTION = 14,
        SETTING_FLAG_15 = 15,
        SETTING_CLEARTYPE = 16,
        SETTING_STARTUP = 17,
        SETTING_TEXT_ADD_DESCRIPTION = 18,
        SETTING_TEXT_ADD_NAME = 19,
        SETTING_TEXT_AUTOFIX_RUNNING = 20,
        SETTING_TEXT_ABORT = 21,
        SETTING_WND_PRINT = 22,
        SETTING_WND_BROWSER = 23,
        SETTING_WND_EDITOR = 24,
        SETTING_WND_VIEWER = 25,
        SETTING_WND_SLIDESHOW = 26,
        SETTING_WND_IMPORT = 27,
        SETTING_WND_IMZEL_EXPORT = 28,
        SETTING_WND_PELTO_EXPORT = 29,
        SETTING_WND_PELTO_ARCHIVE = 30,
        SETTING_ACCOUNT = 31,
        SETTING_WATERMARK = 32,
        SETTING_TEXT_FILTER = 33,
        SETTING_TEXTURE_FILTER = 34,
        SETTING_TRAY_SCAN_SHOWN = 35,
        SETTING_TRAY_IMPORT_SHOWN = 36,
        SETTING_TRAY_UPLOAD_SHOWN = 37,
        SETTING_SEEN_VIEWER = 38,
        SETTING_SEEN_BROWSER = 39,
        SETTING_SEEN_EDITOR = 40,
        SETTING_SEEN_IMPORT = 41,
        SETTING_SEEN_42 = 42,
        SETTING_SEEN_43 = 43,
        SETTING_SEEN_44 = 44,
        SETTING_SEEN_PRINT = 45,
        SETTING_EFFECT_46 = 46,
        SETTING_EFFECT_47 = 47,
        SETTING_EFFECT_48 = 48,
        SETTING_EFFECT_49 = 49,
        SETTING_FLAG_50 = 50,
        SETTING_FLAG_51 = 51,
        SETTING_FLAG_52 = 52,
        SETTING_FLAG_53 = 53,
        SETTING_FLAG_54 = 54,
        SETTING_FLAG_55 = 55,
        SETTING_FLAG_56 = 56,
        SETTING_FLAG_57 = 57,
        SETTING_FLAG_58 = 58,
        SETTING_FLAG_59 = 59,
        SETTING_THUMB_SHOW_NAMES = 60,
        SETTING_THUMB_SHOW_61 = 61,
        SETTING_THUMB_SHOW_62 = 62,
        SETTING_THUMB_SHOW_DESCR = 63,
        SETTING_THUMB_SHOW_TAGS = 64,
        SETTING_THUMB_FLAG_65 = 65,
        SETTING_QUERY_FLAG_66 = 66,
        SETTING_METRIC_67 = 67,
        SETTING_METRIC_68 = 68,
        SETTING_COLOR_69 = 69,
        SETTING_COLOR_70 = 70,
        SETTING_COLOR_71 = 71,
        SETTING_COLOR_72 = 72,
        SETTING_SCALE_73 = 73,
        SETTING_METRIC_74 = 74,
        SETTING_COLOR_75 = 75,
        SETTING_COLOR_76 = 76,
        SETTING_COLOR_77 = 77,
        SETTING_COLOR_78 = 78,
        SETTING_COLOR_79 = 79,
        SETTING_COLOR_80 = 80,
        SETTING_METRIC_81 = 81,
        SETTING_METRIC_82 = 82,
        SETTING_METRIC_83 = 83,
        SETTING_PANE_STYLE_84 = 84,
        SETTING_PANE_STYLE_85 = 85,
        SETTING_PANE_STYLE_86 = 86,
        SETTING_PANE_STYLE_87 = 87,
        SETTING_PANE_STYLE_88 = 88,
        SETTING_PANE_STYLE_89 = 89,
        SETTING_PANE_STYLE_90 = 90,
        SETTING_PANE_STYLE_91 = 91,
        SETTING_PANE_STYLE_92 = 92,
        SETTING_PANE_STYLE_93 = 93,
        SETTING_FONT_94 = 94,
        SETTING_FONT_95 = 95,
        SETTING_FONT_96 = 96,
        SETTING_FONT_97 = 97,
        SETTING_FONT_98 = 98,
        SETTING_FONT_99 = 99,
        SETTING_FONT_100 = 100,
        SETTING_FONT_101 = 101,
        SETTING_FONT_102 = 102,
        SETTING_FONT_103 = 103,
        SETTING_FONT_104 = 104,
        SETTING_FONT_105 = 105,
        SETTING_RESERVED_106 = 106,
        SETTING_RESERVED_107 = 107,
        SETTING_STYLE_108 = 108,
        SETTING_STYLE_109 = 109,
        SETTING_STYLE_110 = 110,
        SETTING_STYLE_111 = 111,
        SETTING_STYLE_112 = 112,
        SETTING_STYLE_113 = 113,
        SETTING_CURSOR_114 = 114,
        SETTING_CURSOR_115 = 115,
        SETTING_CURSOR_116 = 116,
        SETTING_CURSOR_117 = 117,
        SETTING_CURSOR_118 = 118,
        SETTING_CURSOR_119 = 119,
        SETTING_CURSOR_120 = 120,
        SETTING_CURSOR_121 = 121,
        SETTING_CURSOR_122 = 122,
        SETTING_MAXLEN_123 = 123,
        SETTING_MAXLEN_124 = 124,
        SETTING_MAXLEN_125 = 125,
    };

    // The stock pictures; some numbers share a picture (0 and 1, 4 and 8, 5 and 9, 6 and 10, 7 and 11).
    enum IMAGE_ID
    {
        IMG_THUMB_FAVOR_CHECKED = 0,
        IMG_THUMB_FAVOR_CHECKED_1 = 1,
        IMG_THUMB_FAVOR_UN_CHECKED = 2,
        IMG_THUMB_FAVOR_HOVERED = 3,
        IMG_ALT_SELECTED = 4,
        IMG_ALT_SELECTED_HOVER = 5,
        IMG_ALT_NOSELECTED = 6,
        IMG_ALT_NOSELECTED_HOVER = 7,
        IMG_ALT_SELECTED_2 = 8,
        IMG_ALT_SELECTED_HOVER_2 = 9,
        IMG_ALT_NOSELECTED_2 = 10,
        IMG_ALT_NOSELECTED_HOVER_2 = 11,
        IMG_THUMB_ADDTAG1 = 12,
        IMG_THUMB_ADDTAG0 = 13,
        IMG_THUMB_BG = 14,
        IMG_THUMBDUMMY = 15,
        IMG_THUMB_BACKGROUND = 16,
        IMG_THUMB_TOP = 17,
        IMG_THUMB_BOTTOM = 18,
        IMG_THUMB_LEFT = 19,
        IMG_THUMB_RIGHT = 20,
        IMG_THUMB_TOP_LEFT = 21,
        IMG_THUMB_TOP_RIGHT = 22,
        IMG_THUMB_BOTTOM_LEFT = 23,
        IMG_THUMB_BOTTOM_RIGHT = 24,
        IMG_VIEWER_SHADOW_TOP = 25,
        IMG_VIEWER_SHADOW_BOTTOM = 26,
        IMG_VIEWER_SHADOW_LEFT = 27,
        IMG_VIEWER_SHADOW_RIGHT = 28,
        IMG_VIEWER_SHADOW_TOP_LEFT = 29,
        IMG_VIEWER_SHADOW_TOP_RIGHT = 30,
        IMG_VIEWER_SHADOW_BOTTOM_LEFT = 31,
        IMG_VIEWER_SHADOW_BOTTOM_RIGHT = 32,
        IMG_VIEWER_NAVIGATOR_SHADOW_TOP = 33,
        IMG_VIEWER_NAVIGATOR_SHADOW_BOTTOM = 34,
        IMG_VIEWER_NAVIGATOR_SHADOW_LEFT = 35,
        IMG_VIEWER_NAVIGATOR_SHADOW_RIGHT = 36,
        IMG_VIEWER_NAVIGATOR_SHADOW_TOP_LEFT = 37,
        IMG_VIEWER_NAVIGATOR_SHADOW_TOP_RIGHT = 38,
        IMG_VIEWER_NAVIGATOR_SHADOW_BOTTOM_LEFT = 39,
        IMG_VIEWER_NAVIGATOR_SHADOW_BOTTOM_RIGHT = 40,
        IMG_VIEWER_FILM_STRIP_GLOW_TOP = 41,
        IMG_VIEWER_FILM_STRIP_GLOW_BOTTOM = 42,
        IMG_VIEWER_FILM_STRIP_GLOW_LEFT = 43,
        IMG_VIEWER_FILM_STRIP_GLOW_RIGHT = 44,
        IMG_VIEWER_FILM_STRIP_GLOW_TOP_LEFT = 45,
        IMG_VIEWER_FILM_STRIP_GLOW_TOP_RIGHT = 46,
        IMG_VIEWER_FILM_STRIP_GLOW_BOTTOM_LEFT = 47,
        IMG_VIEWER_FILM_STRIP_GLOW_BOTTOM_RIGHT = 48,
        IMG_VIEWER_FILM_STRIP_SHADOW_TOP = 49,
        IMG_VIEWER_FILM_STRIP_SHADOW_BOTTOM = 50,
        IMG_VIEWER_FILM_STRIP_SHADOW_LEFT = 51,
        IMG_VIEWER_FILM_STRIP_SHADOW_RIGHT = 52,
        IMG_VIEWER_FILM_STRIP_SHADOW_TOP_LEFT = 53,
        IMG_VIEWER_FILM_STRIP_SHADOW_TOP_RIGHT = 54,
        IMG_VIEWER_FILM_STRIP_SHADOW_BOTTOM_LEFT = 55,
        IMG_VIEWER_FILM_STRIP_SHADOW_BOTTOM_RIGHT = 56,
        IMG_VIEWER_FILM_STRIP_SELECTED_TOP = 57,
        IMG_VIEWER_FILM_STRIP_SELECTED_BOTTOM = 58,
        IMG_VIEWER_FILM_STRIP_SELECTED_LEFT = 59,
        IMG_VIEWER_FILM_STRIP_SELECTED_RIGHT = 60,
        IMG_VIEWER_FILM_STRIP_SELECTED_TOP_LEFT = 61,
        IMG_VIEWER_FILM_STRIP_SELECTED_TOP_RIGHT = 62,
        IMG_VIEWER_FILM_STRIP_SELECTED_BOTTOM_LEFT = 63,
        IMG_VIEWER_FILM_STRIP_SELECTED_BOTTOM_RIGHT = 64,
        IMG_VIEWER_FILMSTRIP_LINES_LEFT = 65,
        IMG_VIEWER_FILMSTRIP_LINES_RIGHT = 66,
        IMG_LIST_BUTTON_MAKE_COLLECTION_COLLECT = 67,
        IMG_TREE_ICN_COLLAPSE_CLOSED = 68,
        IMG_TREE_ICN_COLLAPSE_OPENED = 69,
        IMG_TREE_ICN_FOLDER = 70,
        IMG_TREE_COL_OPEN = 71,
        IMG_TREE_COL_CLOSED = 72,
        IMG_TREE_ICN_PLUS = 73,
        IMG_TREE_ICN_MINUS = 74,
        IMG_TREE_ICN_ARROW = 75,
        IMG_CTX_MENU_ADD_TAG = 76,
        IMG_CTX_MENU_ALBUM = 77,
        IMG_CTX_MENU_ALBUM_ADD = 78,
        IMG_CTX_MENU_CCV = 79,
        IMG_CTX_MENU_CV = 80,
        IMG_CTX_MENU_EDIT = 81,
        IMG_CTX_MENU_EXPLORER = 82,
        IMG_CTX_MENU_IMZEL = 83,
        IMG_CTX_MENU_HEART = 84,
        IMG_CTX_MENU_PELTO = 85,
        IMG_CTX_MENU_KOLVANT = 86,
        IMG_CTX_MENU_UNDO = 87,
        IMG_CTX_MENU_UPLOAD = 88,
        IMG_INTEGRATION_ICON_TOP_PELTO = 89,
        IMG_INTEGRATION_ICON_TOP = 90,
        IMG_GIZMO_SMALL = 91,
        IMG_GIZMO_BIG = 92,
        IMG_COMBO_BOX_DOWN_ARROW = 93,
        IMG_BNT_ARROW_LEFT = 94,
        IMG_BNT_ARROW_LEFT_H = 95,
        IMG_BNT_ARROW_RIGHT = 96,
        IMG_BNT_ARROW_RIGHT_H = 97,
        IMG_TREE_TV_LOGO_STUB = 98,
        IMG_BUTTON_DELETE = 99,
        IMG_COUNT = 100
    };

    // The kinds of masked transitions and their frame counts.
    static constexpr int TRANSITION_KINDS = 3;
    static int transitionFrames(int nKind);

    // The singleton works on the catalogue singleton; tests make their own store over their own catalogue.
    explicit CSettings(COvideraDB* pCatalogue);
    ~CSettings() override;

    // ---- Values ----
    // The computed value for the computed numbers, else the stored one (invalid when absent; the read
    // leaves an empty entry, saved like any other). Before init only number 4 answers.
    QVariant value(SETTING_ID id, const QString& strKey);
    // Stores and announces the value; refused before init and for group 0. A value of another type than
    // the stored one is logged and stored; an equal value changes nothing and announces nothing.
    void setValue(SETTING_ID id, const QString& strKey, const QVariant& val);
    // The per-key enabled flag (not saved). Disabling a key without a value first gives it true.
    void setValueEnabled(SETTING_ID id, const QString& strKey, bool bEnabled);
    bool isValueEnabled(SETTING_ID id, const QString& strKey);

    // ---- Life ----
    // Makes the run's temporary folder "ov_<tick in hex>" and reads the saved values; once only.
    void init(unsigned long nTickCount);
    // Saves the values into DataStorage row 1, removes the temporary folder, drops the catchers and the
    // setting actions.
    void destroy() override;
    bool isInitialised() const { return m_bInitialised; }
    // The settings dialog's buttons: every stored hint back to true; everything back to the defaults,
    // and the saved values ignored at the next start.
    void resetHints();
    void dropAllSettings();
    // The installation identifier, percent-encoded ("%7B...%7D").
    QString installationId() const { return m_strInstallId; }

    // ---- Change notification and control binding ----
    // Connects the receiver's slots (either may be null) to the changes of one group and key, queued or
    // automatic; attaching twice connects twice. There is no detach: Qt disconnects a dead receiver.
    void attachNotify(SETTING_ID id, const QString& strKey, QObject* pReceiver, const char* szSlotChanged,
                      const char* szSlotEnabled, bool bQueued);
    // Keeps the control (check box, button, combo box) and every other control of the key equal to the
    // stored value and its enabled flag. False for a null control.
    bool bindControl(SETTING_ID id, const QString& strKey, QObject* pControl);

    // ---- The account password ----
    // Keeps the password in the desktop's secret store and its protected form (a reference, never the
    // password) under 31 "tv_setting_password"; false, with the key emptied, when there is no secret store:
    // the password is then not remembered. An empty password forgets it.
    bool keepAccountPassword(const QString& strPassword);
    // The password behind the stored protected form; empty when there is none or the store lacks it.
    QString accountPassword();
    // Tests use a secret store of their own; null restores the desktop's.
    void setSecretStore(ISecretStore* pStore);

    // ---- Sign-in copy for the photo-service client ----
    void storeImzelSession(const SImzelSession& session);
    void loadImzelSession(SImzelSession& session) const;
    void clearImzelSession();
    bool hasImzelSession() const;
    QString imzelSessionLogin() const { return m_oSession.strLogin; }
    QString imzelSessionUser() const { return m_oSession.strUser; }
    QList<QPair<QString, qint64>> imzelSessionAlbums() const { return m_oSession.lstAlbums; }
    void setFilesSynced(bool bSynced) { m_bFilesSynced = bSynced; }
    bool isFilesSynced() const { return m_bFilesSynced; }
    // The last album used by the account (28 "imzel_album_id" as "login,id" entries); an empty login
    // stands for the signed-in one. 0 when nothing is kept.
    qint64 imzelAlbumId(const QString& strLogin);
    // Does nothing without a sign-in.
    void setImzelAlbumId(qint64 nAlbumId);

    // ---- Pictures, cursors and display keeping ----
    // The stock picture of the number, loaded once and shared; null above 99.
    QPixmap pixmap(IMAGE_ID id);
    // 114 to 121 the standard shapes, 122 the colour picker; another number logs and gives the default.
    QCursor cursor(SETTING_ID id);
    // Mask nIndex of transition kind nKind (owned by the store, loaded once); outside the ranges a shared
    // null image.
    QImage* transitionMask(int nKind, int nIndex);
    // Frame nFrame of tray state nState (":/monitor/tray_<state>_<frame>.png"); not cached.
    QIcon trayIcon(int nState, int nFrame);

    // Called by the slide-show window when it is activated (true) and deactivated (false).
    void setKeepDisplayOn(bool bOn);
    bool isKeepDisplayOn() const { return m_bKeepDisplayOn; }
    // True while the application's active window is the slide show.
    bool isSlideShowActive() const;

private:
    CSettings();

    // Unlocked store step; true when something changed (and was announced).
    bool _set(SETTING_ID id, const QString& strKey, const QVariant& val);
    void _registerDefaults();
    // The computed value of the number, or nothing when it is a stored number.
    std::optional<QVariant> _computed(SETTING_ID id);
    QFont _font(SETTING_ID id);
    void _loadInstallationId();
    void _makeTempFolder(unsigned long nTickCount);
    void _loadSaved();
    COvideraDB* _catalogue() const;
    ISecretStore* _secretStore();

    void _initPictures();
    void _freePictures();

    bool m_bKeepDisplayOn = false;
    // Whether the screen saver was actually held off for the slide show (the inhibition was granted).
    int m_bScreenSaverWasActive = 0;
    bool m_bFilesSynced = false;
    bool m_bClearType = false;
    // The computed fonts would take "Calibri"; they always use "Arial".
    bool m_bHasCalibri = false;
    QRecursiveMutex m_mutex;
    bool m_bInitialised = false;
    QString m_strTempPath;
    // The private folder made by this run around m_strTempPath; empty when none could be made.
    QString m_strTempParent;
    QObject* m_pLifeGuard = nullptr;
    bool m_bDropSaved = false;
    std::vector<std::vector<QImage*>> m_vecTransitionMasks;
    QMap<int, QSet<QString>> m_mapDisabled;
    SETTINGS_MAP m_mapValues;
    QMap<int, QMap<QString, CSettings_ChangeCatcher*>> m_mapCatchers;
    // The binder deletes itself when its last control goes.
    QMap<int, QMap<QString, QPointer<CControlBinder>>> m_mapBinders;
    SImzelSession m_oSession;
    QString m_strInstallId;
    COvideraDB* m_pCatalogue = nullptr; // null: the catalogue singleton
    ISecretStore* m_pSecretStore = nullptr;
    std::unique_ptr<ISecretStore> m_pDesktopSecretStore;
    std::array<std::optional<QFont>, 12> m_aFonts;
    QString m_strLegacySettingsPath;
    std::unique_ptr<CScreenSaverInhibitor> m_pInhibitor;
};
