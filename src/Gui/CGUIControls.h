#pragma once

// The small controls and control helpers of the kit: the dependency objects that tie the buttons of a form
// together, the frameless spin boxes of the filter panels, the hint inside an empty edit, the search
// fields, the angle dial of the text shadow, and the static helpers with which filters set up their panel
// controls. Everything here lives in the GUI thread, as a child of the widget it serves.

#include <QDateEdit>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QSpinBox>

#include "Settings/CSettings.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QPainter;
class QSlider;
class QTextOption;

// Keeps at most one of its checkable buttons checked; the clicked one may be unchecked too.
class CDeps_OneChecked : public QObject
{
    Q_OBJECT

public:
    explicit CDeps_OneChecked(QObject* pParent);
    void addButton(QAbstractButton* pButton);
    const QList<QAbstractButton*>& buttons() const { return m_listButtons; }

protected slots:
    void slot_clicked();

private:
    QList<QAbstractButton*> m_listButtons;
};

// Disables the last visible widget of its group: a choice between widgets stays a choice only while
// two or more of them are shown.
class CDeps_OneShow_OneDisabled : public QObject
{
    Q_OBJECT

public:
    explicit CDeps_OneShow_OneDisabled(QObject* pParent);
    void addWidget(QWidget* pWidget);
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    QList<QWidget*> m_listWidgets;
};

// The spin boxes of the filter panels: no frame, no background, and a text that stands for zero is tidied.
class CSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit CSpinBox(QWidget* pParent = nullptr);

private slots:
    void slot_ValueChanged(const QString& strText);
};

class CDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit CDoubleSpinBox(QWidget* pParent = nullptr);

private slots:
    void slot_ValueChanged(const QString& strText);
};

// The hint shown inside an empty line edit until it gets the focus, from the edit's property "cueBanner".
// The margins carry left, top, right and bottom in the rectangle's left, top, width and height.
class CCueBanner : public QObject
{
    Q_OBJECT

public:
    CCueBanner(QLineEdit* pEdit, const QRect& rcMargins);
    QLabel* label() const { return m_pLabel; }
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    QLineEdit* m_pEdit = nullptr;
    QLabel* m_pLabel = nullptr;
};

// A search field: while it has the focus, the window's picture actions and their shortcuts are off, so
// that typed keys do not act on the pictures.
class CSearchLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
};

// The tag search field, emptied by Escape.
class CSearchTagsLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
};

// The clear button of a search field, shown only while the field holds text.
class CClearButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

public slots:
    void slot_tryShow(QString strText);
};

class CDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    using QDateEdit::QDateEdit;

public slots:
    // Opens the calendar pop-up, as a press on the edit's arrow would.
    void slot_press();
};

// The round angle picker of the text shadow: a grey circle with the radius towards the angle, the
// minimum pointing down and the values turning clockwise on screen (down, left, up, right).
class CShadowAngle : public QDial
{
    Q_OBJECT

public:
    explicit CShadowAngle(QWidget* pParent = nullptr);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};

// Repaints its parent when a mouse button is released over it (scroll bars that keep a pressed look).
class CMouseReleaseUpdater : public QObject
{
    Q_OBJECT

public:
    explicit CMouseReleaseUpdater(QWidget* pParent);
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    QWidget* m_pWidget = nullptr;
};

class CGUIControls
{
public:
    CGUIControls() = delete;

    // The slider with the value, or null when the object is no slider.
    static QSlider* setupSlider(QObject* pControl, int nValue);
    // The combo box at the index, or null when the object is no combo box.
    static QComboBox* setupComboBox(QObject* pControl, int nIndex);
    // The check box in the state, or null when the object is no check box.
    static QCheckBox* setupCheckBox(QObject* pControl, Qt::CheckState eState);
    // The spin box with its range, decimals and value set in that order (the value is bounded by the range
    // and rounded by the decimals as the box itself does), or null when the object is no such box.
    static QDoubleSpinBox* setupDoubleSpinBox(QObject* pControl, double fMinimum, double fMaximum, double fValue,
                                              int nDecimals);
    // The spin box with its minimum, maximum and value set in that order, or null when the object is no
    // integer spin box.
    static QSpinBox* setupSpinBox(QObject* pControl, int nMinimum, int nMaximum, int nValue);
    // The line edit with the text, or null when the object is no line edit.
    static QLineEdit* setupLineEdit(QObject* pControl, const QString& strText);
    // The label showing the picture at its own size, or null when the object is no label.
    static QLabel* setupLabel(QObject* pControl, const QImage& image);
    // The button with the picture as its icon, or null when the object is no button.
    static QAbstractButton* setupButton(QObject* pButton, QImage& image);
    // The button checked or not, or null when the object is no button.
    static QAbstractButton* setupButton(QObject* pButton, bool bChecked);
};

// ---- Pixmap helpers: text and frames drawn once into cached pixmaps (GUI thread only) ----

// One line of text. nMaxWidth 0 is unlimited; wider text is elided by the mode, ElideRight cutting it into a
// fade over its last fifth instead of an ellipsis. A glow (glowColor not transparent) of nGlowSize grows the
// picture by 2 * nGlowSize each way. Null for an empty text or a negative width.
QPixmap g_getTextPixmap(int nMaxWidth, const QString& text, const QFont& font, Qt::TextElideMode mode,
                        const QColor& color, const QColor& glowColor, int nGlowSize, int flags);
// Text over several lines (flags must hold Qt::TextWordWrap), at most nLineLimit lines (0: as many as fit);
// a cut text's last line runs on with the next lines' words and fades over its last fifth. bCut is used
// inside; its value on entry does not matter. Null for an empty rectangle.
QPixmap g_getMultiRowTextPixmap(const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                                bool bCut, int nLineLimit, int flags);
// Lays the text out in the rectangle as the painter's aligned text drawing does, draws it when a painter
// is given, and limits it to nLineLimit lines (0 on entry: set to the first line that reaches the bottom).
void g_formatText(const QFont& font, const QRectF& rect, int tf, const QTextOption* pOption, const QString& str,
                  QRectF* pBoundingRect, QPainter* painter, int& nLineLimit, bool& bCut, QRect& rcLastLine,
                  const QColor& color);
// A frame of any inner size from nine pieces: corners at their sizes, edges stretched, the centre scaled
// (a null centre leaves the inside transparent). Null when an edge or corner piece is null.
QPixmap makeFrame(QSize inner, QPixmap center, QPixmap top, QPixmap topLeft, QPixmap topRight, QPixmap left,
                  QPixmap right, QPixmap bottom, QPixmap bottomLeft, QPixmap bottomRight);
// A box blur in place, 2|rx|+1 pixels across and 2|ry|+1 down. ARGB32 and premultiplied ARGB32 keep their
// format (a premultiplied picture blurs without colour fringes at its transparent edges); other formats
// become ARGB32. A blur across only is spread over the processor's cores by bands of rows.
void g_blurImage(QImage* pImage, int rx, int ry);
// Text with a soft shadow of the shadow colour under it. Null for an empty rectangle or text.
QPixmap g_getShadowTextPixmap(const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                              const QColor& shadowColor, int flags);

QPixmap g_drawTextPixmap(const QFont& font, const QString& text, const QColor& color, const QSize& size, int flags);
QPixmap g_drawGlowTextPixmap(const QFont& font, const QString& text, const QColor& color, const QSize& size,
                             const QColor& glowColor, int nGlowSize, int flags);
// White at 0 and up to dStart, black at 1, across the band (or the whole area for an empty band).
QPixmap g_makeFadeMask(const QRect& rcArea, const QRect& rcBand, double dStart);
// The pixmap with the mask's grey multiplied into its alpha; unchanged when the sizes differ.
QPixmap g_applyAlphaMask(const QPixmap& pixmap, const QPixmap& mask);

// ---- Window state: geometry, window state and the controls marked "save", one value per window ----

// Collects the window's state when it goes and stores it under the window's settings group and the empty
// key; the window may add entries of its own first. Only the presence of "save" counts on a control, its
// truth on the window (geometry and window state).
class CGuiStateSave : public QMap<QString, QVariant>
{
public:
    CGuiStateSave(QWidget* parent, CSettings::SETTING_ID id);
    ~CGuiStateSave();
    CGuiStateSave(const CGuiStateSave&) = delete;
    CGuiStateSave& operator=(const CGuiStateSave&) = delete;

    // False (asserting) for a key already present.
    bool add(const QString& strKey, const QVariant& value);

private:
    // The window itself; the entry in the map keeps only the form of the stored value.
    QPointer<QWidget> m_pWindow;
};

// Reads the window's stored state and gives it back to its controls, then to the window (which this shows
// when it has "save"); the window reads its own entries from the map afterwards.
class CGuiStateRestore : public QMap<QString, QVariant>
{
public:
    CGuiStateRestore(QWidget* parent, CSettings::SETTING_ID id);
};

// A rectangle for a top-level window that lies on a screen: cut to the screen's free area and moved into
// it; an empty one becomes 800 x 600 centred on the primary screen.
QRect g_frameRectCorrected(const QRect& rc);
// The same over given free areas of the screens, in their order, and the index of the primary one.
QRect g_frameRectCorrected(const QRect& rc, const QList<QRect>& listAreas, int nPrimary);

// Applies the dynamic properties of a built form to every widget below root (not root itself): fixed
// pixel fonts, button groups, visibility dependencies, setting bindings in the window's settings group id
// (0 binds nothing), layout changes, edit hints, focus jumps and label fades. Call once per tree, before
// the window is first shown; the kit's own widgets read their further properties themselves.
void g_gui_tuneChilds(QWidget* root, const CSettings::SETTING_ID id);
