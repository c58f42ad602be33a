/*
 * Supplies the values behind the settings: _registerDefaults stores the starting values by group
 * and key through _set, while _computed answers other ids on request with paths, constants,
 * colours, style sheets and fonts built in code. An id that _computed does not know gives nullopt,
 * so the caller can tell "not answered here" from a value. Fonts and the legacy settings folder
 * are kept in members after their first use, and each request for a temporary file name gives a
 * new one. Registration has to run before _computed and _font are used, since both read flags that
 * it sets.
 */
#include "Settings/CSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

#include "DB/COvideraDB.h"
#include "tools/WinUtils.h"

namespace
{
// The undo manager names its files after this counter; never reset while the program runs.
std::atomic<quint64> g_nTempFileCounter{0};

// The colours are text such as "237, 237, 237", put unchecked into rgb(). The gradient runs from
// y1:1 to y2:0 and y grows downwards, so szFirst is the colour at the bottom edge and szSecond the
// one at the top.
QString paneStyle(const char* szFirst, const char* szSecond)
{
    return QStringLiteral(".CColorToolPane{background-color: qlineargradient(spread:pad, x1:0.505682, y1:1, x2:0.5, "
                          "y2:0, stop:0 rgb(%1), stop:1 rgb(%2));\n}")
        .arg(QLatin1String(szFirst), QLatin1String(szSecond));
}

// QVariant belongs to QtCore and has no constructor for the QtGui type QColor, so fromValue wraps
// it. Readers have to take it out as a QColor; alpha is left at its default, opaque.
QVariant colour(int nRed, int nGreen, int nBlue)
{
    return QVariant::fromValue(QColor(nRed, nGreen, nBlue));
}

// mkpath also makes missing parents and succeeds on an existing folder, so this can run on each
// read of a setting. The path comes back whatever mkpath reports.
QString makeFolder(const QString& strFolder)
{
    QDir().mkpath(strFolder);
    return strFolder;
}

// GenericDataLocation is shared by all of the user's applications and has no application name in
// it, hence the folder added by hand. Nothing is created here; makeFolder does that for the
// subfolders.
QString tarvikFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tarvik");
}
} // namespace

// The C++ type of each default becomes the type of the stored variant, so it matters beyond its
// value. A switch written as 0 instead of false would be an int, and
// CSettingAction::slot_settingChanged treats values that are not bool in another way.
void CSettings::_registerDefaults()
{
    // While this is false, _font builds Arial at the listed sizes; true would select Calibri, one
    // pixel larger.
    m_bHasCalibri = false;
    // A copy taken once: SETTING_CLEARTYPE returns it for the rest of the run, while _font asks
    // the system function again for each font it builds.
    m_bClearType = g_isClearTypeEnabled();
    // The empty key, for groups that hold a single value and need no name within the group.
    const QString e;
    // Each pair is a group number and its starting state. The numbers are cast to SETTING_ID, so
    // they must follow the enum if it is renumbered; the compiler would not notice a mismatch.
    for (const auto& [nGroup, bValue] :
         {std::pair(60, true), std::pair(61, true), std::pair(62, false), std::pair(63, false), std::pair(64, true),
          std::pair(65, true), std::pair(15, true), std::pair(66, false), std::pair(50, true), std::pair(51, true),
          std::pair(52, false), std::pair(53, true), std::pair(54, true), std::pair(55, true), std::pair(56, true),
          std::pair(57, false), std::pair(58, false), std::pair(59, false)})
        _set(SETTING_ID(nGroup), e, bValue);
    _set(SETTING_WND_VIEWER, QStringLiteral("__autohide_timeout"), 3000);
    _set(SETTING_WND_SLIDESHOW, QStringLiteral("subprop_slideshow_mask"), false);
    _set(SETTING_WND_SLIDESHOW, QStringLiteral("subprop_slideshow_fade"), true);
    _set(SETTING_WND_SLIDESHOW, QStringLiteral("subprop_slideshow_one_fade"), false);
    _set(SETTING_WND_SLIDESHOW, QStringLiteral("subprop_slideshow_random"), false);
    _set(SETTING_WND_IMPORT, QStringLiteral("import_show_names"), true);
    _set(SETTING_WND_IMPORT, QStringLiteral("import_show_dates"), true);
    _set(SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_names"), true);
    _set(SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_dates"), true);
    _set(SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_tags"), false);
    _set(SETTING_WND_IMZEL_EXPORT, QStringLiteral("export_show_descr"), true);
    _set(SETTING_WND_BROWSER, QStringLiteral("tree_alb_sorttype"), 5);
    _set(SETTING_WND_BROWSER, QStringLiteral("tree_tag_sorttype"), 4);
    // The hosts of the search line's web searches (the photo service's search, the picture search, the web
    // search); configuration, so that a test or an installation can point them elsewhere.
    _set(SETTING_WND_BROWSER, QStringLiteral("search_host_imzel"), QStringLiteral("imzel.tarvik.ru"));
    _set(SETTING_WND_BROWSER, QStringLiteral("search_host_images"), QStringLiteral("lumis.tarvik.ru"));
    _set(SETTING_WND_BROWSER, QStringLiteral("search_host_web"), QStringLiteral("search.tarvik.ru"));
    // The photo service's site: its product page and the users' pages.
    _set(SETTING_WND_BROWSER, QStringLiteral("service_host_imzel"), QStringLiteral("imzel.tarvik.ru"));
    // The web services' hosts ("host" or "host:port", always https) and the proxy the service client uses.
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_host_vorna"), QStringLiteral("vorna.tarvik.ru"));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_host_check"), QStringLiteral("vorna.tarvik.ru"));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_auth_target"), QStringLiteral("imzel"));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_host_upload"), QStringLiteral("upload.imzel.tarvik.ru"));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_host_images"), QStringLiteral("img.imzel.tarvik.ru"));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_host_player"), QStringLiteral("imzel.tarvik.ru"));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_host_pelto"), QStringLiteral("pelto.tarvik.ru"));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_host_pelto_download"), QStringLiteral("pelto.tarvik.ru"));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_server"), QString(""));
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_port"), 0);
    _set(SETTING_ACCOUNT, QStringLiteral("tv_setting_proxy_use"), false);
    _set(SETTING_WND_VIEWER, QStringLiteral("subprop_fit_full"), true);
    // One key, three separate values: changing it for one window leaves the other two alone. Keys
    // are matched as text, so the spelling "categiries" must stay the same wherever the setting is
    // read.
    for (SETTING_ID id : {SETTING_WND_IMPORT, SETTING_WND_BROWSER, SETTING_WND_IMZEL_EXPORT})
        _set(id, QStringLiteral("all_show_categiries"), true);
    // Two ints in a list form one value, so they are read, replaced and notified together. The
    // import window differs from the other two in its first element.
    _set(SETTING_WND_IMZEL_EXPORT, QStringLiteral("all_sort_type"), QVariantList{0, 1});
    _set(SETTING_WND_BROWSER, QStringLiteral("all_sort_type"), QVariantList{0, 1});
    _set(SETTING_WND_IMPORT, QStringLiteral("all_sort_type"), QVariantList{1, 1});
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_type"), 0);
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_text"), QString(""));
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_transparent"), 0);
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_font"), QStringLiteral("Arial"));
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_bold"), true);
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_italic"), false);
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_strikeout"), false);
    // The fourth number is alpha, 255 being opaque; text_transparent above is a separate setting
    // and does not change this colour.
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_color"), QVariant::fromValue(QColor(255, 255, 255, 255)));
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_shadow"), true);
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_shadow_size"), 2);
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_shadow_soft"), 75);
    _set(SETTING_TEXT_FILTER, QStringLiteral("text_shadow_angle"), 315);
    for (SETTING_ID id : {SETTING_TRAY_UPLOAD_SHOWN, SETTING_TRAY_IMPORT_SHOWN, SETTING_TRAY_SCAN_SHOWN})
        _set(id, e, false);
    _set(SETTING_STARTUP, QStringLiteral("subprop_show_welcom"), true);
    _set(SETTING_STARTUP, QStringLiteral("subprop_show_splash"), true);
}

// Answers the ids whose value is made in code rather than registered. A call can do more than
// read: it may create a folder, fill a cached member or advance the temporary file counter, which
// is why the method is not const.
std::optional<QVariant> CSettings::_computed(SETTING_ID id)
{
    switch (id)
    {
    case SETTING_CATALOGUE_PATH:
    {
        // The path comes back through the argument, so strPath stays empty if catalogPath writes
        // nothing to it.
        QString strPath;
        COvideraDB::catalogPath(strPath);
        return strPath;
    }
    // Asking for this setting also creates the folder, so callers need not do so first.
    case SETTING_ARCHIVE_FOLDER:
        return makeFolder(tarvikFolder() + QStringLiteral("/archive"));
    case SETTING_LEGACY_SETTINGS_PATH:
        // Only the folder is cached, and it is created only when the member is still empty. A path
        // already in the member is used as it is, without makeFolder. The file name is added on
        // each call, giving ".../Tarvik/OV/settings.dat".
        if (m_strLegacySettingsPath.isEmpty())
            m_strLegacySettingsPath = makeFolder(tarvikFolder() + QStringLiteral("/OV"));
        return m_strLegacySettingsPath + QStringLiteral("/settings.dat");
    case SETTING_SQLITE_PATH:
        return COvideraDB::processOptions().strEngineLibrary;
    case SETTING_TEMP_FOLDER:
        return m_strTempPath;
    case SETTING_TEMP_FILE:
        // Two reads never give the same name within a run, as the atomic counter moves on each
        // time, also across threads. The number is hexadecimal: counter value 26 gives "/1a". A
        // caller must keep the name it got, since a second read names another file; the file
        // itself is not created here.
        return m_strTempPath + QLatin1Char('/') + QString::number(g_nTempFileCounter++, 16);
    case SETTING_CLEARTYPE:
        return m_bClearType;
    case SETTING_TEXT_ADD_DESCRIPTION:
        return QStringLiteral("Добавить описание");
    case SETTING_TEXT_ADD_NAME:
        return QStringLiteral("Добавить имя фотографии");
    case SETTING_TEXT_AUTOFIX_RUNNING:
        return QStringLiteral("Идет автоматическая обработка");
    case SETTING_TEXT_ABORT:
        return QStringLiteral("Прервать");
    case SETTING_EFFECT_46:
        return 3;
    case SETTING_EFFECT_47:
        return 500;
    case SETTING_EFFECT_48:
        return 15;
    case SETTING_EFFECT_49:
        return 0;
    case SETTING_METRIC_67:
        return 10;
    case SETTING_METRIC_68:
        return 20;
    case SETTING_COLOR_69:
        return colour(101, 101, 101);
    case SETTING_COLOR_70:
        return colour(255, 255, 255);
    case SETTING_COLOR_71:
        return colour(153, 153, 153);
    case SETTING_COLOR_72:
        return colour(200, 200, 200);
    case SETTING_SCALE_73:
        // Written as 1.0 so that the variant holds a double, unlike the int metrics around it.
        return 1.0;
    case SETTING_METRIC_74:
        return 5;
    case SETTING_COLOR_75:
        return colour(255, 255, 255);
    case SETTING_COLOR_76:
        return colour(153, 153, 153);
    case SETTING_COLOR_77:
        return colour(255, 255, 255);
    case SETTING_COLOR_78:
        return colour(97, 100, 101);
    case SETTING_COLOR_79:
        return colour(255, 255, 255);
    case SETTING_COLOR_80:
        return colour(0, 192, 255);
    case SETTING_METRIC_81:
        return 20;
    case SETTING_METRIC_82:
        return 2;
    case SETTING_METRIC_83:
        return 2;
    // The pane styles 84 to 93 come in pairs: the odd id swaps the two colours of the even id
    // before it, which turns the gradient upside down. A colour changed in one of a pair has to be
    // changed in the other to keep them mirrored.
    case SETTING_PANE_STYLE_84:
        return paneStyle("237, 237, 237", "189, 205, 255");
    case SETTING_PANE_STYLE_85:
        return paneStyle("189, 205, 255", "237, 237, 237");
    case SETTING_PANE_STYLE_86:
        return paneStyle("126, 208, 153", "99, 154, 126");
    case SETTING_PANE_STYLE_87:
        return paneStyle("99, 154, 126", "126, 208, 153");
    case SETTING_PANE_STYLE_88:
        return paneStyle("145, 181, 200", "108, 133, 145");
    case SETTING_PANE_STYLE_89:
        return paneStyle("108, 133, 145", "145, 181, 200");
    case SETTING_PANE_STYLE_90:
        return paneStyle("139, 143, 195", "112, 117, 145");
    case SETTING_PANE_STYLE_91:
        return paneStyle("112, 117, 145", "139, 143, 195");
    case SETTING_PANE_STYLE_92:
        return paneStyle("255, 182, 55", "255, 139, 1");
    case SETTING_PANE_STYLE_93:
        return paneStyle("255, 139, 1", "255, 182, 55");
    case SETTING_STYLE_108:
        return QStringLiteral("font-style:italic;  background-color: rgba(0, 0, 0, 0);");
    case SETTING_STYLE_109:
    case SETTING_STYLE_110:
        return QStringLiteral("font-style:italic;  font-family: Calibri; font-size: 11pt;");
    case SETTING_STYLE_111:
    case SETTING_STYLE_113:
        return QString(QLatin1String(""));
    case SETTING_STYLE_112:
        return QStringLiteral("font-style:italic;  background-color: rgba(255, 255, 255, 0);");
    case SETTING_MAXLEN_123:
        return 1024;
    case SETTING_MAXLEN_124:
        return 127;
    case SETTING_MAXLEN_125:
        return 1024;
    default:
        break;
    }
    // The twelve font ids are tested as a range, so they must stay consecutive in the enum: _font
    // turns the distance from the first one into a size and a weight.
    if (id >= SETTING_FONT_94 && id <= SETTING_FONT_105)
        return QVariant::fromValue(_font(id));
    return std::nullopt;
}

// Accepts only ids from SETTING_FONT_94 to SETTING_FONT_105, which _computed ensures; any other
// would index outside m_aFonts. Each font is built on its first request and then reused, so a
// later change of the Calibri flag or of ClearType does not reach fonts already built.
QFont CSettings::_font(SETTING_ID id)
{
    const int nIndex = id - SETTING_FONT_94;
    std::optional<QFont>& font = m_aFonts[nIndex];
    if (!font)
    {
        // 94/95 at 9 px, then one size step per pair; the even number of a pair is the normal weight.
        static const int s_nSizes[6] = {9, 10, 11, 12, 13, 15};
        QFont built(m_bHasCalibri ? QStringLiteral("Calibri") : QStringLiteral("Arial"));
        // For id 101 the index is 7: 7 / 2 = 3 picks 12 px, and the odd remainder makes it bold.
        // With Calibri it would be 13 px.
        built.setPixelSize(s_nSizes[nIndex / 2] + (m_bHasCalibri ? 1 : 0));
        built.setWeight(nIndex % 2 == 0 ? QFont::Normal : QFont::Bold);
        if (g_isClearTypeEnabled())
            built.setStyleStrategy(QFont::PreferAntialias);
        font = built;
    }
    return *font;
}
