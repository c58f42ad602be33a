#pragma once

// The application's window styles: Fusion with the program's few changes: item text smoothed as the
// system's font smoothing says (setting 16), the marked entry of a menu bar ("!" in front: green, with the
// import icon, the "!" never shown), menu bar heights from the system, scrollable menus, sliders that jump
// to a left click, no drop indicator in item views and the program's two arrow icons; vertical scroll bars
// are drawn in bands (the same pixels, kept on the painting thread). The two classes make the same changes;
// start-up installs one for the whole application, which owns it. GUI thread only.

#include <QPixmap>
#include <QProxyStyle>
#include <QSize>

class QPainter;

class CAppStyle : public QProxyStyle
{
    Q_OBJECT

public:
    CAppStyle();

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // The marked entry's text as drawn: the "!" replaced by as many spaces as fill 16 pixels.
    static QString markedEntryText(const QString& strText, const QFontMetrics& metrics);
};

// For the systems the program was first drawn for; both look alike here.
class CXPStyle : public CAppStyle
{
    Q_OBJECT
};

class CVistaStyle : public CAppStyle
{
    Q_OBJECT
};

// Draws text with antialiasing as the system's font smoothing (setting 16) says; the font and the hint stay
// set on the painter.
void g_drawSmoothText(QPainter* painter, const QRect& rect, int flags, const QString& text);

// The height of a menu bar as the system's metrics give it: stored in nHeight and returned.
int getMenuBarHeight(int& nHeight);

// Offsets that place a size inside another by an alignment (justified alignment is not a placement).
void getOffsets(const QSize& szInner, const QSize& szOuter, int alignment, double& dx, double& dy);
// A pixmap resized to the size by OpenCV's area resampling, into a new ARGB32 picture.
QPixmap g_resizePixmap(const QPixmap& pixmap, const QSize& size);
// Whether a font asked for as "Calibri" resolves to that family here.
bool g_isCalibriAvailable();
