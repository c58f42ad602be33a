/*
 * Hands out pictures, cursors and tray icons from the Qt resources and keeps the display on when
 * asked. Pixmaps and transition masks are loaded on first request and then reused: pixmaps in
 * process-wide arrays, masks in m_vecTransitionMasks. _initPictures must size that table before
 * transitionMask can give real masks, and _freePictures deletes them and drops the inhibitor that
 * setKeepDisplayOn created. The methods that load a picture call g_initResources first, since a
 * resource path cannot be found before its resources are registered.
 */
#include "Settings/CSettings.h"

#include <QApplication>
#include <QWidget>

#include "platform/ScreenSaverInhibitor.h"
#include "resources/Resources.h"
#include "tools/CLogger.h"

namespace
{
// Resource names are case-sensitive and keep their historical spelling (":/Tumbs/...").
const char* const s_szPictures[CSettings::IMG_COUNT] = {
    ":/Tumbs/thumbFavorChecked.png",                // 0
    ":/Tumbs/thumbFavorChecked.png",                // 1
    ":/Tumbs/thumbFavorUnChecked.png",              // 2
    ":/Tumbs/thumbFavorHovered.png",                // 3
    ":/InternalImages/alt_selected.png",            // 4
    ":/InternalImages/alt_selected_hover.png",      // 5
    ":/InternalImages/alt_noselected.png",          // 6
    ":/InternalImages/alt_noselected_hover.png",    // 7
    ":/InternalImages/alt_selected.png",            // 8
    ":/InternalImages/alt_selected_hover.png",      // 9
    ":/InternalImages/alt_noselected.png",          // 10
    ":/InternalImages/alt_noselected_hover.png",    // 11
    ":/Tumbs/addtag1.png",                          // 12
    ":/Tumbs/addtag0.png",                          // 13
    ":/Tumbs/thumb_bg.png",                         // 14
    ":/Tumbs/tumbdummy.png",                        // 15
    ":/Tumbs/thumbBackground.png",                  // 16
    ":/Tumbs/thumbTop.png",                         // 17
    ":/Tumbs/thumbBottom.png",                      // 18
    ":/Tumbs/thumbLeft.png",                        // 19
    ":/Tumbs/thumbRight.png",                       // 20
    ":/Tumbs/thumbTopLeft.png",                     // 21
    ":/Tumbs/thumbTopRight.png",                    // 22
    ":/Tumbs/thumbBottomLeft.png",                  // 23
    ":/Tumbs/thumbBottomRight.png",                 // 24
    ":/viewer/shadowTop.png",                       // 25
    ":/viewer/shadowBottom.png",                    // 26
    ":/viewer/shadowLeft.png",                      // 27
    ":/viewer/shadowRight.png",                     // 28
    ":/viewer/shadowTopLeft.png",                   // 29
    ":/viewer/shadowTopRight.png",                  // 30
    ":/viewer/shadowBottomLeft.png",                // 31
    ":/viewer/shadowBottomRight.png",               // 32
    ":/viewer/navigatorShadowTop.png",              // 33
    ":/viewer/navigatorShadowBottom.png",           // 34
    ":/viewer/navigatorShadowLeft.png",             // 35
    ":/viewer/navigatorShadowRight.png",            // 36
    ":/viewer/navigatorShadowTopLeft.png",          // 37
    ":/viewer/navigatorShadowTopRight.png",         // 38
    ":/viewer/navigatorShadowBottomLeft.png",       // 39
    ":/viewer/navigatorShadowBottomRight.png",      // 40
    ":/viewer/filmStripGlowTop.png",                // 41
    ":/viewer/filmStripGlowBottom.png",             // 42
    ":/viewer/filmStripGlowLeft.png",               // 43
    ":/viewer/filmStripGlowRight.png",              // 44
    ":/viewer/filmStripGlowTopLeft.png",            // 45
    ":/viewer/filmStripGlowTopRight.png",           // 46
    ":/viewer/filmStripGlowBottomLeft.png",         // 47
    ":/viewer/filmStripGlowBottomRight.png",        // 48
    ":/viewer/filmStripShadowTop.png",              // 49
    ":/viewer/filmStripShadowBottom.png",           // 50
    ":/viewer/filmStripShadowLeft.png",             // 51
    ":/viewer/filmStripShadowRight.png",            // 52
    ":/viewer/filmStripShadowTopLeft.png",          // 53
    ":/viewer/filmStripShadowTopRight.png",         // 54
    ":/viewer/filmStripShadowBottomLeft.png",       // 55
    ":/viewer/filmStripShadowBottomRight.png",      // 56
    ":/viewer/filmStripSelectedTop.png",            // 57
    ":/viewer/filmStripSelectedBottom.png",         // 58
    ":/viewer/filmStripSelectedLeft.png",           // 59
    ":/viewer/filmStripSelectedRight.png",          // 60
    ":/viewer/filmStripSelectedTopLeft.png",        // 61
    ":/viewer/filmStripSelectedTopRight.png",       // 62
    ":/viewer/filmStripSelectedBottomLeft.png",     // 63
    ":/viewer/filmStripSelectedBottomRight.png",    // 64
    ":/viewer/filmstripLinesLeft.png",              // 65
    ":/viewer/filmstripLinesRight.png",             // 66
    ":/listItems/buttonMakeCollection_collect.png", // 67
    ":/paneTrees/icnCollapseClosed.png",            // 68
    ":/paneTrees/icnCollapseOpened.png",            // 69
    ":/paneTrees/icnFolder.png",                    // 70
    ":/paneTrees/col_open.png",                     // 71
    ":/paneTrees/col_closed.png",                   // 72
    ":/paneTrees/icnPlus.png",                      // 73
    ":/paneTrees/icnMinus.png",                     // 74
    ":/paneTrees/icnArrow.png",                     // 75
    ":/contextmenu/context_add_tag.png",            // 76
    ":/contextmenu/context_album.png",              // 77
    ":/contextmenu/context_album_add.png",          // 78
    ":/contextmenu/context_CCV.png",                // 79
    ":/contextmenu/context_CV.png",                 // 80
    ":/contextmenu/context_Edit.png",               // 81
    ":/contextmenu/context_explorer.png",           // 82
    ":/contextmenu/context_imzel.png",              // 83
    ":/contextmenu/context_heart.png",              // 84
    ":/contextmenu/context_pelto.png",              // 85
    ":/contextmenu/context_kolvant.png",            // 86
    ":/contextmenu/context_undo.png",               // 87
    ":/contextmenu/context_upload.png",             // 88
    ":/integration/iconTop_pelto.png",              // 89
    ":/integration/iconTop.png",                    // 90
    ":/general/gizmoSmall.png",                     // 91
    ":/general/gizmoBig.png",                       // 92
    ":/general/comboBoxDownArrow.png",              // 93
    ":/general/bntArrowLeft.png",                   // 94
    ":/general/bntArrowLeftH.png",                  // 95
    ":/general/bntArrowRight.png",                  // 96
    ":/general/bntArrowRightH.png",                 // 97
    ":/paneTrees/tv_logo_stub.png",                 // 98
    ":/general/buttonDelete.png",                   // 99
};

// Frames per transition kind. The numbers size the mask table and bound the index in
// transitionMask, so they must match the picture files: kind 2 has frames 0 to 43.
const int s_nTransitionFrames[CSettings::TRANSITION_KINDS] = {40, 40, 44};

// Pictures live until the process ends; kept on the heap and never freed, so that no QPixmap is destroyed
// after the application object during static destruction.
QPixmap* loadedPictures()
{
    // Made on the first call rather than at program start, because a QPixmap may only be
    // constructed once the application object exists. The elements start as null pixmaps.
    static QPixmap* s_pPictures = new QPixmap[CSettings::IMG_COUNT];
    return s_pPictures;
}

bool* loadedFlags()
{
    // The trailing () sets each flag to false. Without it the array would hold undefined values,
    // and pixmap could take a picture for loaded that never was.
    static bool* s_pLoaded = new bool[CSettings::IMG_COUNT]();
    return s_pLoaded;
}
} // namespace

// An unknown kind has 0 frames, so a loop over its frames does nothing.
int CSettings::transitionFrames(int nKind)
{
    return nKind >= 0 && nKind < TRANSITION_KINDS ? s_nTransitionFrames[nKind] : 0;
}

// Only null places are set up here; transitionMask loads each image when it is first wanted.
// assign overwrites pointers without deleting their images, so a repeated call needs _freePictures
// before it.
void CSettings::_initPictures()
{
    g_initResources();
    m_vecTransitionMasks.resize(TRANSITION_KINDS);
    for (int nKind = 0; nKind < TRANSITION_KINDS; ++nKind)
        m_vecTransitionMasks[nKind].assign(s_nTransitionFrames[nKind], nullptr);
}

// Pointers handed out by transitionMask are invalid after this call. The table keeps its size, so
// a later request loads the mask afresh. The pixmaps are not touched, as they live for the whole
// process.
void CSettings::_freePictures()
{
    for (std::vector<QImage*>& vec : m_vecTransitionMasks)
        for (QImage*& pImage : vec)
        {
            // Masks that were never requested are still null, and deleting null does nothing.
            // Setting the pointer to null afterwards keeps a second call from deleting twice.
            delete pImage;
            pImage = nullptr;
        }
    // The inhibitor's destructor gives a held inhibition back while the bus is still usable.
    m_pInhibitor.reset();
}

// Returns a copy that shares its pixels with the cached picture until one of them is changed, so
// returning by value is cheap. The cache has no lock and QPixmap belongs to the GUI thread, so
// call it from there.
QPixmap CSettings::pixmap(IMAGE_ID id)
{
    // IMG_COUNT is the size of both arrays and not a picture, so it is refused along with anything
    // outside the range; the caller gets a null pixmap.
    if (id < 0 || id >= IMG_COUNT)
        return QPixmap();
    QPixmap& pix = loadedPictures()[id];
    bool& bLoaded = loadedFlags()[id];
    if (!bLoaded)
    {
        g_initResources();
        // The flag records the attempt, not its success: a picture that fails to load stays a null
        // pixmap and is not tried again. Testing pix.isNull() instead would repeat the load on
        // each request.
        bLoaded = true;
        pix = QPixmap(QString::fromLatin1(s_szPictures[id]));
        // Only the film strip's first shadow piece is checked: the strip lays out its whole frame from it.
        if (id == IMG_VIEWER_FILM_STRIP_SHADOW_TOP)
            ASSERT(!pix.isNull());
    }
    return pix;
}

// Builds a new cursor on each call, and the caller owns its copy. An id that is no cursor asserts
// and, where asserts are off, gives the default arrow.
QCursor CSettings::cursor(SETTING_ID id)
{
    switch (id)
    {
    case SETTING_CURSOR_114:
        return QCursor(Qt::ArrowCursor);
    case SETTING_CURSOR_115:
        return QCursor(Qt::SizeBDiagCursor);
    case SETTING_CURSOR_116:
        return QCursor(Qt::SizeFDiagCursor);
    case SETTING_CURSOR_117:
        return QCursor(Qt::SizeHorCursor);
    case SETTING_CURSOR_118:
        return QCursor(Qt::SizeVerCursor);
    case SETTING_CURSOR_119:
        return QCursor(Qt::SizeAllCursor);
    case SETTING_CURSOR_120:
        return QCursor(Qt::ForbiddenCursor);
    case SETTING_CURSOR_121:
        return QCursor(Qt::CrossCursor);
    case SETTING_CURSOR_122:
        g_initResources();
        // The pipette's tip is the picture's lower left pixel.
        return QCursor(QPixmap(":/general/colorpicker_large.png"), 0, 25);
    default:
        ASSERT(0);
        return QCursor();
    }
}

// Never returns null, so callers test isNull() on the image instead. The image stays owned by the
// store and must not be deleted by the caller; it lives until _freePictures.
QImage* CSettings::transitionMask(int nKind, int nIndex)
{
    // One shared empty image answers all requests out of range, so callers must not draw into it
    // or assign to it.
    static QImage s_nullMask;
    // The kind is checked first because it indexes s_nTransitionFrames in the same condition. The
    // last test covers a call before _initPictures, when the table is still empty.
    if (nKind < 0 || nKind >= TRANSITION_KINDS || nIndex < 0 || nIndex >= s_nTransitionFrames[nKind] ||
        nKind >= static_cast<int>(m_vecTransitionMasks.size()))
        return &s_nullMask;
    QImage*& pMask = m_vecTransitionMasks[nKind][nIndex];
    if (!pMask)
    {
        g_initResources();
        // The kind counts from 1 in the names and the frame from 0: kind 0, frame 7 gives
        // ":/slideshow/transitions/t01/transition1_00007.jpg". A file that cannot be read leaves a
        // null image in the table, which is then returned each time without another attempt.
        pMask = new QImage(QString(":/slideshow/transitions/t%1/transition%2_%3.jpg")
                               .arg(nKind + 1, 2, 10, QChar('0'))
                               .arg(nKind + 1)
                               .arg(nIndex, 5, 10, QChar('0')));
    }
    return pMask;
}

// Nothing is cached and neither number is checked, so a pair without a picture gives an icon with
// nothing to show. State 1, frame 2 reads ":/monitor/tray_1_2.png".
QIcon CSettings::trayIcon(int nState, int nFrame)
{
    g_initResources();
    return QIcon(QString(":/monitor/tray_%1_%2.png").arg(nState).arg(nFrame));
}

void CSettings::setKeepDisplayOn(bool bOn)
{
    m_bKeepDisplayOn = bOn;
    // Made on first use, even if that is a call to switch off, so both branches below can rely on
    // it. It then stays until _freePictures.
    if (!m_pInhibitor)
        m_pInhibitor = std::make_unique<CScreenSaverInhibitor>();
    // The flag follows the answer of inhibit: 1 when the request was accepted, otherwise 0.
    // m_bKeepDisplayOn above keeps what was asked for, so the two differ when the request is
    // refused.
    if (bOn)
        m_bScreenSaverWasActive = m_pInhibitor->inhibit("tarimzel", "Показ слайдов") ? 1 : 0;
    else
    {
        m_pInhibitor->uninhibit();
        m_bScreenSaverWasActive = 0;
    }
}

// True only while the slide show is the active window: it is false when another window of the
// program is active, or when none is and activeWindow returns null.
bool CSettings::isSlideShowActive() const
{
    // By class name, so that the core does not link the slide show.
    const QWidget* pActive = QApplication::activeWindow();
    // inherits compares the name in the meta-object, namespace included, and accepts derived
    // classes too. The compiler does not check this text, so renaming the class means changing it
    // here as well.
    return pActive && pActive->inherits("SLIDESHOW::CFrame");
}
