#pragma once

// Program-wide enumerations shared by every subsystem. Each subsystem adds its own block.

#include <QMetaType>
#include <QRect>

namespace QLM
{
// Result codes: 0 is success; other values are the numbers each operation documents.
using RESULTS = int;
constexpr RESULTS REZ_OK = 0;

// Results of opening the catalogue (COvideraDB::initDB).
constexpr RESULTS REZ_DB_NO_PATH = 1;     // no usable path for the engine library
constexpr RESULTS REZ_DB_NO_LIBRARY = 3;  // the engine library does not load
constexpr RESULTS REZ_DB_NO_ENTRY = 4;    // the library lacks an entry point
constexpr RESULTS REZ_DB_FILE_FAILED = 5; // a catalogue file cannot be built, opened, locked or set aside
constexpr RESULTS REZ_DB_SCHEMA_FAILED = 6;

// Metadata field numbers: the ids of the catalogue's MetadataNames rows, the keys of an item's metadata.
enum METADATA_FIELDS
{
    MF_MAKE = 0,
    MF_MODEL = 1,
    MF_DATE = 2,
    MF_XRESOLUTION = 3,
    MF_YRESOLUTION = 4,
    MF_FLASH = 5,
    MF_FOCAL_LENGTH = 6,
    MF_FOCAL_LENGTH_35MM = 7,
    MF_METERING_MODE = 8,
    MF_CCD_SIZE = 9,
    MF_CCD_WIDTH = 10,
    MF_CCD_HEIGHT = 11,
    MF_EXPOSURE_TIME = 12,
    MF_FNUMBER = 13,
    MF_ISO = 14,
    MF_EXPOSURE_BIAS = 15,
    MF_AUTHOR = 16,
    MF_DESCRIPTION = 17,
    MF_COMMENT = 18,
    MF_ORIENTATION = 19,
    MF_UNIQUE_ID = 20,
    MF_FILE_SIZE = 21,
    MF_WIDTH = 22,
    MF_HEIGHT = 23,
    MF_RATING = 24,
    MF_DATE_TAKEN = 25,
    MF_CREATED = 26,
    MF_MODIFIED = 27,
};

// Sort orders of picture lists and tree levels. The picture query reads 3 as a date sort.
enum SORTING_TYPE
{
    SORT_BY_DATE = 0,
    SORT_BY_NAME = 1,
    SORT_BY_SIZE = 2,
    SORT_BY_COUNT = 4,
    SORT_BY_PLACE = 5,
};

// Keys of a picture query's search and filter maps, shared with the search field and the list's filter
// menus. Ranges are "min,max"; see COvideraDB::images for which map reads which key.
enum SEARCH_FIELDS
{
    SF_TEXT = 0,
    SF_KEYWORD = 1,
    SF_DATE_RANGE = 2,
    SF_EVENT = 3,
    SF_DESCRIPTION = 4,
    SF_AUTHOR = 5,
    SF_NAME = 6,
    SF_SIZE_RANGE = 7,
    SF_DIMENSIONS = 8,
    SF_RATED = 9,
};

// The command numbers of the command bus (CCmdManager::runCommand): 1-40 frames, windows and actions,
// 1000-1030 image filters (one per filter; 1002, 1024, 1025 and 1028 have none), 2000-2003 frame control.
enum CMD_IDS
{
    CMD_INVALID = 0,
    CMD_SWITCH_TO_FRAME_BROWSER = 1,
    CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER = 2,
    CMD_SWITCH_TO_FRAME_BROWSER_BY_FOLDERNAME = 3,
    CMD_SWITCH_TO_FRAME_VIEWER = 4,
    CMD_SWITCH_TO_FRAME_VIEWER_BY_FILENAME = 5,
    CMD_SWITCH_TO_FRAME_EDITOR = 6,
    CMD_SWITCH_TO_FRAME_SLIDESHOW = 7,
    CMD_SHOW_IMPORT = 8,
    CMD_SHOW_WELCOME = 9,
    CMD_DEVICE_CHANGED = 10,
    CMD_SHOW_PRINT = 11,
    CMD_TARVIK_SERVICES = 12,
    CMD_SHOW_SETTINGS = 13,
    CMD_SHOW_INFORMATION = 14,
    CMD_SCAN_FOLDER = 15,
    CMD_GET_TAG_FILTER_TEXT = 16,
    CMD_SHOW_IMPORT_PROCESS = 17,
    CMD_VALIDATE_HISTORY = 18,
    CMD_REFRESH_LIST = 19,
    CMD_TOGGLE_FAVOURITE = 20,
    CMD_ADD_TAGS = 21,
    CMD_UNDO_ALL = 22,
    CMD_OPEN_DEFAULT = 23,
    CMD_OPEN_WITH = 24,
    CMD_SHOW_IN_EXPLORER = 25,
    CMD_SHOW_PROPERTIES = 26,
    CMD_CREATE_ALBUM = 27,
    CMD_EDIT_ALBUM = 28,
    CMD_ENABLE_ACTIONS = 29,
    CMD_UPDATE_IMPORT = 30,
    CMD_SET_WALLPAPER = 31,
    CMD_DELETE_IMAGES = 32,
    CMD_RENAME_FOLDER = 33,
    CMD_ROTATE_90 = 34,
    CMD_ROTATE_270 = 35,
    CMD_APPLY_KOLVANT = 36,
    CMD_DELETE_FOLDERS = 37,
    CMD_IS_LAST_FRAME = 38,
    CMD_GET_FRAME_PROCESSOR = 39,
    CMD_SHOW_WARNING = 40,
    CMD_IP_FIRST = 1000, // the first filter command
    CMD_IP_LAST = 1030,  // the last filter command
    CMD_FRAME_CLOSED = 2000,
    CMD_STOP_FILTER = 2001,
    CMD_SELECT_KEYWORD = 2002,
    CMD_SELECT_FOLDER = 2003,
};

// The program's top-level frames by number. Every frame sets its number as the int property
// "__CFrameManager_QLM::FRAMEID" in its constructor; the frame manager creates, finds and switches them by it.
enum FRAMEID : int
{
    FRAME_INVALID = 0, // no frame
    FRAME_BROWSER = 1,
    FRAME_VIEWER = 2,
    FRAME_EDITOR = 3,
    FRAME_PRINTER = 4,
    FRAME_IMPORT = 5,
    FRAME_SLIDESHOW = 6,
    FRAME_IMZEL = 7,       // export to the photo-hosting service
    FRAME_PELTO = 8,       // export to the file-hosting service
    FRAME_PELTO_FILES = 9, // what the user stores on the file-hosting service
};

// The frame's number (an int), set by its constructor.
inline constexpr char FRAMEID_PROPERTY[] = "__CFrameManager_QLM::FRAMEID";
// A bool that the viewer and the editor set before they close to switch to another frame themselves: the
// frame manager then brings no previous frame back.
inline constexpr char SKIP_WND_RESTORE_PROPERTY[] = "__skipWndRestore";
// The first and the last frame number.
constexpr FRAMEID FRAME_FIRST = FRAME_BROWSER;
constexpr FRAMEID FRAME_LAST = FRAME_PELTO_FILES;

// Commands a running filter (and, for RC_UPDATE_RECT, the image processor) sends to its frame and
// processor with a QVariant payload. The frame connection is queued, hence the registered meta-type.
enum CMD_REMOTE_IDS
{
    RC_UPDATE_RECT = 0,      // QRect or QRectF in picture coordinates; an invalid QVariant: everything
    RC_CLEAR_PREVIEW = 1,    // as RC_UPDATE_VIEW_RECT, after the editor dropped its preview
    RC_UPDATE_VIEW_RECT = 2, // QRectF in view pixels
    RC_ZOOM = 3,             // double: 1.0 actual size, 0 fit into the view
    RC_SET_TRANSFORM = 4,    // QTransform
    RC_ROTATE_VIEW = 5,      // ROTATION_ANGLE
    RC_ENSURE_VISIBLE = 6,   // QPolygon in picture coordinates
    RC_RESET_ROTATION = 7,   // ROTATION_ANGLE, angle ignored
    RC_PARAMS_CHANGED = 8,   // no payload: the processor computes a new preview
};

// Events the viewer's scene and view send to the running filter through a direct connection. The pointer
// payloads travel as registered pointer types (QPainter*, QGraphicsSceneMouseEvent*, QKeyEvent*) and are
// valid only during the call.
enum REMOTE_EVENTS
{
    RE_PAINT = 0,             // QPainter* of the view, after the picture was painted
    RE_MOUSE_PRESS = 1,       // QGraphicsSceneMouseEvent*
    RE_MOUSE_RELEASE = 2,     // QGraphicsSceneMouseEvent*
    RE_MOUSE_MOVE = 3,        // QGraphicsSceneMouseEvent*
    RE_KEY_PRESS = 4,         // QKeyEvent*, after the scene's own handling
    RE_KEY_RELEASE = 5,       // QKeyEvent*, after the scene's own handling
    RE_UNUSED_6 = 6,          // never sent
    RE_TRANSFORM_CHANGED = 7, // QTransform of the view, after a zoom or a view rotation
};

// The zoom level of the date navigator: the period a calendar date stands for.
enum CALENDAR_STATE
{
    CS_CENTURY = 0,
    CS_DECADE = 1,
    CS_YEAR = 2,
    CS_MONTH = 3,
    CS_DAY = 4,
    CS_NONE = 5, // no period: the date of an item that is no date cell
};

// How a picture item looks and behaves: the surface it is drawn on. A list whose frame has not chosen yet
// has THUMB_UNDEFINED.
enum THUMBNAIL_MODE
{
    THUMB_BROWSER = 0,
    THUMB_UNDEFINED = 1,
    THUMB_IMPORT = 2,
    THUMB_EXPORT = 3,
    THUMB_VIEWER = 4,
    THUMB_SLIDESHOW = 5,
    THUMB_PRINT = 6,     // the picture covers its cell, cropped
    THUMB_PRINT_FIT = 7, // the picture fitted whole into its cell
};

// The payload of RC_ROTATE_VIEW and RC_RESET_ROTATION: an angle in degrees and a rectangle whose centre is
// the centre of the turn.
struct ROTATION_ANGLE
{
    double angle = 0.0;
    QRect rect;
};
} // namespace QLM

Q_DECLARE_METATYPE(QLM::CMD_REMOTE_IDS)
Q_DECLARE_METATYPE(QLM::REMOTE_EVENTS)
Q_DECLARE_METATYPE(QLM::ROTATION_ANGLE)
