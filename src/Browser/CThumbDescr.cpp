/*
 * Implements text fields that show a fitted picture of their text at rest and become an editor on
 * focus. Setting a text or width leads to recalcLayout, which uses g_fitWords to find the height
 * and whether the text is cut, and paint draws from those results. Gaining the focus raises the
 * field and opens an editing; losing it resets the cursor, announces the text, fits it again and
 * lowers the field. CThumbDescr adds a placeholder, which m_bPlaceholder keeps apart from real
 * text.
 */
#include "CThumbDescr.h"

#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include "Gui/CGUIControls.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// The field and its thumbnail rise above the neighbouring thumbnails while it is edited, so that an
// editor grown by its text is not covered.
constexpr double c_dEditingZ = 101;
constexpr double c_dRestingZ = 1.0;

const QColor c_placeholderColor(153, 153, 153);

QFont settingFont(CSettings::SETTING_ID eFont)
{
    return CSettings::getInstance().value(eFont, QString()).value<QFont>();
}
} // namespace

// Walks the words and takes each one's width plus a space from the room left. With 2 lines of 100
// and three words needing 60 each, the first leaves 40, the second goes to line two and leaves 40,
// and the third finds no line: nBreaks is 1 and bCut is true. Punctuation separates words but is
// not measured.
SFitResult g_fitWords(const QString& strText, int nLines, const QFont& font, int nWidth)
{
    static const QRegularExpression s_reNonWord(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList lstWords = strText.split(s_reNonWord, Qt::SkipEmptyParts);
    const QFontMetrics metrics(font);
    const int nSpace = metrics.horizontalAdvance(QLatin1Char(' '));
    int nLeft = nLines;
    int nRoom = nWidth;
    SFitResult result;
    for (const QString& strWord : lstWords)
    {
        const int nNeed = metrics.horizontalAdvance(strWord) + nSpace;
        // A word needing exactly the room left also moves on. One wider than a whole line uses up
        // the remaining lines and ends as a cut.
        while (!(nNeed < nRoom))
        {
            // A field of no lines counts as one: the fitting must end.
            if (nLeft <= 1)
            {
                result.bCut = true;
                result.nBreaks = qMax(0, nLines - nLeft);
                return result;
            }
            --nLeft;
            nRoom = nWidth;
        }
        nRoom -= nNeed;
    }
    result.nBreaks = qMax(0, nLines - nLeft);
    return result;
}

// ---- CGraphicsTextEditWidget ----

CGraphicsTextEditWidget::CGraphicsTextEditWidget(QGraphicsItem* pParent, int nWidth, double* pdOpacity,
                                                 CSettings::SETTING_ID eFont, int nLines, QColor color)
    : CGraphicsTextItem(pParent), m_pdOpacity(pdOpacity), m_color(color), m_nLines(nLines)
{
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, false);
    const QFont font = settingFont(eFont);
    setFont(font);
    setTextWidth(nWidth == 0 ? 0 : nWidth - 8);
    // Room for all the lines: two lines with a spacing of 15 give 30 + 8 = 38. This is the
    // editor's maximum height; recalcLayout later sets the resting height from the lines really
    // used.
    const int nHeight = QFontMetrics(font).lineSpacing() * nLines + 4 * nLines;
    setMaximumHeight(nHeight);
    m_rcBound = QRectF(0, 0, nWidth, nHeight);
    VERIFY(g_connect(document(), SIGNAL(contentsChanged()), this, SLOT(slot_StringChanged())));
}

void CGraphicsTextEditWidget::setWidth(int nWidth)
{
    setTextWidth(nWidth);
    m_rcBound.setWidth(nWidth);
    recalcLayout();
    update();
}

void CGraphicsTextEditWidget::setText(const QString& strText)
{
    setPlainText(strText);
    recalcLayout();
}

QString CGraphicsTextEditWidget::text() const
{
    return toPlainText();
}

// The resting height follows the lines used, so an empty text still keeps one line. It has to run
// after each change of text, font or width, because paint relies on m_bCut, m_rcBound and
// m_sDisplay.
void CGraphicsTextEditWidget::recalcLayout()
{
    prepareGeometryChange();
    const QString strText = toPlainText();
    const SFitResult fit = g_fitWords(strText, m_nLines, font(), boundingRect().toRect().width());
    m_bCut = fit.bCut;
    m_rcBound.setHeight((fit.nBreaks + 1) * QFontMetrics(font()).lineSpacing() + 8);
    m_sDisplay = strText;
}

QRectF CGraphicsTextEditWidget::boundingRect() const
{
    // The extent changes with the focus as well as with m_rcBound, so the focus handlers have to
    // announce a geometry change too.
    return hasFocus() ? CGraphicsEdit::boundingRect() : m_rcBound;
}

void CGraphicsTextEditWidget::paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget)
{
    if (m_pdOpacity)
        pPainter->setOpacity(*m_pdOpacity);
    if (isEditing())
    {
        CGraphicsTextItem::paint(pPainter, pOption, pWidget);
        return;
    }
    QRectF rc = boundingRect();
    // Takes off the 8 pixels that recalcLayout added to the lines. Drawn at (4, 4), the text keeps
    // 4 pixels above and below, and its right edge meets the field's.
    rc.setHeight(rc.height() - 8);
    rc.setWidth(rc.width() - 4);
    if (!m_sDisplay.isEmpty() && !rc.isEmpty())
    {
        const QPixmap pixmap =
            g_getMultiRowTextPixmap(rc, m_sDisplay, font(), m_color, m_bCut, m_nLines, Qt::TextWordWrap);
        if (!pixmap.isNull())
            pPainter->drawPixmap(QPointF(4, 4), pixmap);
    }
    if (isHovered() || hoverProgress() > 0)
    {
        // Replaces the field's opacity set above, so the frame follows the hover fade alone.
        pPainter->setOpacity(hoverProgress());
        pPainter->setPen(CSettings::getInstance().value(CSettings::SETTING_COLOR_72, QString()).value<QColor>());
        pPainter->setBrush(Qt::NoBrush);
        // Half a pixel in, so that the one-pixel line stays inside the field.
        pPainter->drawRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

bool CGraphicsTextEditWidget::sceneEvent(QEvent* pEvent)
{
    return CGraphicsTextItem::sceneEvent(pEvent);
}

// Enter, Return and Escape end the editing by dropping the focus, which leaves the rest to
// focusOutEvent. Enter and Return therefore never insert a line break, and Escape takes back a
// single undo step, not the whole editing.
void CGraphicsTextEditWidget::keyPressEvent(QKeyEvent* pEvent)
{
    switch (pEvent->key())
    {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        clearFocus();
        pEvent->accept();
        return;
    case Qt::Key_Escape:
        document()->undo();
        clearFocus();
        pEvent->accept();
        return;
    default:
        CGraphicsEdit::keyPressEvent(pEvent);
    }
}

void CGraphicsTextEditWidget::wheelEvent(QGraphicsSceneWheelEvent* pEvent)
{
    if (hasFocus())
    {
        CGraphicsEdit::wheelEvent(pEvent);
        pEvent->accept();
    }
    else
        pEvent->ignore(); // the list scrolls
}

// Z values order siblings only: the parent has to rise among the thumbnails, and the field among
// the parent's other children.
void CGraphicsTextEditWidget::_setZ(double dZ)
{
    if (QGraphicsItem* pParent = parentItem())
        pParent->setZValue(dZ);
    setZValue(dZ);
}

void CGraphicsTextEditWidget::focusInEvent(QFocusEvent* pEvent)
{
    // Back from the field's own context menu the editing goes on, and so does what the user changed.
    const bool bBackFromMenu = m_bInContextMenu;
    prepareGeometryChange();
    CGraphicsTextItem::focusInEvent(pEvent);
    if (!bBackFromMenu)
        m_bChanged = false;
    _setZ(c_dEditingZ);
}

void CGraphicsTextEditWidget::focusOutEvent(QFocusEvent* pEvent)
{
    CGraphicsTextItem::focusOutEvent(pEvent);
    QTextCursor cursor = textCursor();
    // Moving the position without keeping the anchor also drops any selection.
    cursor.setPosition(0);
    setTextCursor(cursor);
    setToolTip(g_breakLongWords(text()));
    emit signal_StringChanged();
    recalcLayout();
    if (QGraphicsScene* pScene = scene())
        pScene->update(mapToScene(boundingRect()).boundingRect());
    _setZ(c_dRestingZ);
    prepareGeometryChange();
}

// Runs for texts set by code as well as for typing, so m_bChanged means something only when it is
// cleared at the start of an editing and read before the next setPlainText.
void CGraphicsTextEditWidget::slot_StringChanged()
{
    m_bChanged = true;
}

// ---- CThumbDescr ----

CThumbDescr::CThumbDescr(QGraphicsItem* pParent, int nWidth, double* pdOpacity, QColor color,
                         CSettings::SETTING_ID eFont, int nLines, CSettings::SETTING_ID ePlaceholder)
    : CGraphicsTextEditWidget(pParent, nWidth, pdOpacity, eFont, nLines, color), m_ePlaceholderSetting(ePlaceholder)
{
}

// An empty text is swapped for the placeholder. A real one clears the placeholder flag, the
// italics and the grey colour, and both ways end in a new layout.
void CThumbDescr::setText(const QString& strText)
{
    if (hasFocus())
        return;
    setToolTip(g_breakLongWords(strText));
    if (strText.isEmpty())
        showPlaceholder();
    else
    {
        setPlainText(strText);
        m_bPlaceholder = false;
        QFont f = font();
        f.setItalic(false);
        setFont(f);
        m_color = m_normalColor;
    }
    recalcLayout();
}

QString CThumbDescr::text() const
{
    return m_bPlaceholder ? QString() : toPlainText();
}

void CThumbDescr::showPlaceholder()
{
    // Set before the document receives the placeholder, so a slot run by that change already gets
    // an empty text().
    m_bPlaceholder = true;
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    setPlainText(CSettings::getInstance().value(m_ePlaceholderSetting, QString()).toString());
    recalcLayout();
    m_color = c_placeholderColor;
}

void CThumbDescr::focusInEvent(QFocusEvent* pEvent)
{
    CGraphicsTextEditWidget::focusInEvent(pEvent);
    if (m_bPlaceholder)
    {
        QFont f = font();
        f.setItalic(false);
        setFont(f);
        // Emptied without an undo step, so that Escape never brings the placeholder back as text.
        setPlainText(QString());
        // From here text() returns what is in the document, even if it is empty, and focusOutEvent
        // treats it as the user's text.
        m_bPlaceholder = false;
    }
    update();
}

// While the context menu is open the base handler is skipped as well, so the raised position and
// m_bChanged last until the editing really ends.
void CThumbDescr::focusOutEvent(QFocusEvent* pEvent)
{
    // The field's own context menu took the focus: the editing goes on.
    if (m_bInContextMenu)
        return;
    CGraphicsTextEditWidget::focusOutEvent(pEvent);
    if (!m_bPlaceholder)
    {
        // Setting the text marks the document changed; what counts is whether the user changed it.
        const bool bChanged = m_bChanged;
        // Runs of white space, line breaks included, become one space and the ends are trimmed. A
        // text of blanks alone turns empty and brings the placeholder back.
        setText(text().simplified());
        if (bChanged)
            emit signal_StringChanged();
        prepareGeometryChange();
    }
    update();
}
