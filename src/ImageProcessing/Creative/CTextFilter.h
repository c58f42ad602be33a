#pragma once

// Text on the picture (command 1022, "Текст"): one line, the date taken, the title, the description, the
// user's own text or the file name, with font, pixel size, styles, colour, transparency and an optional
// soft drop shadow. While the panel is open the filter draws the text on the editor's view at every
// repaint and the user drags it (it snaps to the margins unless Shift is held); the final run draws the
// same block into the whole picture (not tiled).
//
// Threads: the panel, the timer, the view's events and the layout run on the GUI thread, the only writer of
// what is drawn; it publishes each finished layout and place under m_oLock, and filter (on a worker) draws
// from a copy taken under that lock, so a late timer rebuilding the shadow never touches what the final
// run reads. prepare writes the picture size on the worker, under its own guard.

#include <QColor>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <memory>

#include "Creative/CreativeFilter.h"
#include "Filters/CQAbstractImageFilter.h"
#include "Gui/CGUIControls.h"
#include "Image/CFIBitmap.h"

class QCheckBox;
class QComboBox;
class QDial;
class QFontComboBox;
class QGraphicsSceneMouseEvent;
class QLineEdit;
class QPainter;
class QPushButton;
class QSlider;
class QSpinBox;

class CTextFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    // What a drawing needs: the text, its font and box, the shadow and the place. Copied whole.
    struct SBlock
    {
        QString sText;
        QFont oFont;
        QColor oColor;
        int iTransparency = 0;
        bool bShadow = false;
        QImage imgShadow;
        QPoint ptShadowOffset;
        QPoint ptText;
        QSize szText;
        int iDescent = 0;
        int iLeftBearing = 0;
    };
    // The box of a text in a font: the "Minion Pro" and "Cambria Math" rules are chosen by the family name.
    struct SLayout
    {
        QSize szText;
        int iDescent = 0;
        int iLeftBearing = 0;
    };

    CTextFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CTextFilter() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return false; }
    QString name() override;
    // Draws the block into pDestination over pSource's pixels; rect is ignored. 1 for an empty text or a
    // bitmap that gives no image.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    int prepare(CFIBitmap* pPicture) override;
    // Stores the settings unless the run was cancelled.
    void finish(CFIBitmap* pResult) override;
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override {}
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;
    // Keeps the angle picker on the hidden dial's place as the panel is laid out.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

    // The text box of text in font (its pixel size and styles as set).
    static SLayout layoutOf(const QFont& font, const QString& strText);
    // The blur aperture of the shadow: odd, at least 1.
    static int shadowKernel(int iShadowSoft, int iFontSize);
    // Blurs an 8-bit mask in place with a k x k aperture and sigma k, its edges replicated: the same bytes
    // as one cv::GaussianBlur of the whole mask, made only on the rows the ink reaches. Throws
    // cv::Exception when OpenCV fails.
    static void blurMask(QImage* pMask, int k);
    // The shadow's displacement from the text for a box height, a distance (per cent) and an angle.
    static QPoint shadowOffset(int iTextHeight, int iShadowSize, int iShadowAngle);
    // The dial's position for an angle, and back (the map is its own inverse).
    static int dialFromAngle(int iAngle);
    // The block's shadow and text on a clear ground (premultiplied), and where its corner goes.
    static QImage layerOf(const SBlock& block);
    static QPoint blockCorner(const SBlock& block);
    // Whether two blocks show the same layer (they may lie elsewhere and at another opacity).
    static bool sameLayer(const SBlock& first, const SBlock& second);
    // Draws the block's layer (made here when none is given) with painter; the painter's opacity is set.
    static void drawBlock(QPainter* pPainter, const SBlock& block, const QImage& layer = QImage());

    // ---- State, for tests ----
    QString text() const { return m_oBlock.sText; }
    int textType() const { return m_iTextType; }
    QPoint textPos() const { return m_oBlock.ptText; }
    QSize textSize() const { return m_oBlock.szText; }
    QImage shadowImage() const { return m_oBlock.imgShadow; }
    QPoint currentShadowOffset() const { return m_oBlock.ptShadowOffset; }
    QFont font() const { return m_oBlock.oFont; }
    int fontSize() const { return m_iFontSize; }
    int transparency() const { return m_oBlock.iTransparency; }
    QColor color() const { return m_oBlock.oColor; }
    bool shadowOn() const { return m_oBlock.bShadow; }
    int shadowSize() const { return m_iShadowSize; }
    int shadowSoft() const { return m_iShadowSoft; }
    int shadowAngle() const { return m_iShadowAngle; }
    bool bold() const { return m_bBold; }
    bool italic() const { return m_bItalic; }
    bool strikeOut() const { return m_bStrikeOut; }
    bool isDragging() const { return m_bDragging; }
    QSize imageSize() const;
    int marginX() const { return m_iMarginX; }
    int marginY() const { return m_iMarginY; }
    int snap() const { return m_iSnap; }
    bool isTimerActive() const { return m_timer->isActive(); }
    CShadowAngle* shadowDial() const { return d_ShadowAngle; }
    // Test seams: the values the panel and the setup would give.
    void setTextForTest(const QString& strText);
    void setTextType(int iType);
    void setTextPos(const QPoint& pt);
    void setImageSize(const QSize& size);
    void setMargins(int iMarginX, int iMarginY, int iSnap);
    void setStyle(const QFont& font, int iFontSize, bool bBold, bool bItalic, bool bStrikeOut);
    void setShadow(bool bShadow, int iSize, int iSoft, int iAngle);
    void setLook(const QColor& color, int iTransparency);
    void updateText() { _updateText(); }
    void setFontSize(int iSize) { _setFontSize(iSize); }
    bool hitTest(const QPoint& pos) const;

signals:
    void signal_VisibleText(bool);
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

private slots:
    void slot_timer();
    void slot_FontSizeChanged(QString strText);
    void slot_ShadowAngleChanged(int iDial);
    void slot_spAngleChanged(int iAngle);

private:
    // What the glyphs' coverage depends on.
    struct SGlyphsKey
    {
        QString sText;
        QFont oFont;
        QSize szText;
        int iLeftBearing = 0;
        int iDescent = 0;
        bool operator==(const SGlyphsKey& other) const;
    };

    // The block's glyphs as coverage (Alpha8) in the shadow's size for aperture k: the text's box with k
    // more columns and rows, the text drawn k / 2 columns in.
    static QImage glyphsOf(const SBlock& block, int k);
    void _updateText();
    void _layoutText();
    void _makeShadow();
    void _setFontSize(int iSize);
    void _commonTail();
    void _setColorStyle();
    void _placeShadowAngle();
    void _publish();
    void _publishChoices();
    void _update();

    void onPaint(QPainter* pPainter);
    void onMousePress(QGraphicsSceneMouseEvent* pEvent);
    void onMouseRelease(QGraphicsSceneMouseEvent* pEvent);
    void onMouseMove(QGraphicsSceneMouseEvent* pEvent);

    int m_iTextType = 0;
    std::unique_ptr<QFile> m_pUiFile;
    QPointer<QWidget> m_pWidget;
    // Written on the GUI thread only; every change is published to m_oDrawn under m_oLock.
    SBlock m_oBlock;
    int m_iFontSize = 100;
    int m_iShadowSize = 0;
    int m_iShadowSoft = 0;
    int m_iShadowAngle = 0;
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bStrikeOut = false;
    QPoint m_ptDragOffset;
    bool m_bDragging = false;
    int m_iMarginX = 30;
    int m_iMarginY = 30;
    int m_iSnap = 50;

    mutable QMutex m_oLock;
    SBlock m_oDrawn;
    // The panel's choices an apply stores, published with the block: the apply ends on a worker.
    struct SChoices
    {
        int iTextType = 0;
        int iFontSize = 100;
        int iShadowSize = 0;
        int iShadowSoft = 0;
        int iShadowAngle = 0;
        bool bBold = false;
        bool bItalic = false;
        bool bStrikeOut = false;
    };
    SChoices m_oDrawnChoices;
    QSize m_szImage{-1, -1};

    // The picture the view shows, held while the text is shown; the layer drawn on the view and the block it
    // was made for.
    TIfaceContainer<CFIBitmap> m_pViewBitmap;
    QImage m_imgViewLayer;
    SBlock m_oViewLayerOf;

    // The layout's own: what the shadow was made from, so that a change that leaves the glyphs and the
    // aperture only moves it (GUI thread).
    SGlyphsKey m_oShadowKey;
    int m_nShadowKernel = 0;

    QPointer<QComboBox> cb_TextType;
    QPointer<QLineEdit> le_Text;
    QPointer<QSlider> sl_Transparent;
    QPointer<QComboBox> cb_FontSize;
    QPointer<QFontComboBox> cb_Font;
    QPointer<QPushButton> pb_Bold;
    QPointer<QPushButton> pb_Italic;
    QPointer<QPushButton> pb_StrikeOut;
    QPointer<QPushButton> pb_Color;
    QPointer<QCheckBox> chShadow;
    QPointer<QSlider> sl_ShadowSize;
    QPointer<QSlider> sl_ShadowSoft;
    QPointer<QDial> m_pDial;
    QPointer<QSpinBox> sp_ShadowAngle;
    QPointer<CShadowAngle> d_ShadowAngle;
    std::unique_ptr<QTimer> m_timer;
};
