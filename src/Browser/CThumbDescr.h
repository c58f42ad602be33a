#pragma once

// The name and description fields under a thumbnail and in its hover panel. While not edited a field
// shows its text in a fixed number of lines, the last one fading where the text does not fit, and a grey
// placeholder ("Добавить описание") when it is empty; a click turns it into an editor, and Enter or a
// focus loss commits (Escape first undoes the last edit step). The owner hears of a commit through
// signal_StringChanged, reads text() and fades the field with the opacity value it handed over by address.
// GUI thread only.

#include <QColor>
#include <QRectF>
#include <QString>

#include "CGraphicsTextItem.h"
#include "Settings/CSettings.h"

class QFont;

// How a text lays out in lines of a width: the words (runs of word characters) in order, each with one
// space after it, a word too wide for what is left of a line going to the next one.
struct SFitResult
{
    int nBreaks = 0;   // line breaks taken: the text uses nBreaks + 1 lines
    bool bCut = false; // not every word found a place
};
SFitResult g_fitWords(const QString& strText, int nLines, const QFont& font, int nWidth);

class CGraphicsTextEditWidget : public CGraphicsTextItem
{
    Q_OBJECT

public:
    // A field of nLines lines of the font of setting eFont, width pixels wide (the editor 8 less);
    // pdOpacity (may be null: the painter's opacity) is read at every paint.
    CGraphicsTextEditWidget(QGraphicsItem* pParent, int nWidth, double* pdOpacity, CSettings::SETTING_ID eFont,
                            int nLines, QColor color);

    virtual void setWidth(int nWidth);
    virtual void setText(const QString& strText);
    virtual QString text() const;
    // Fits the text into the field's lines again: the cut mark, the height, the text drawn.
    void recalcLayout();

    bool isCut() const { return m_bCut; }
    QString displayText() const { return m_sDisplay; }
    QColor color() const { return m_color; }
    int lines() const { return m_nLines; }

    QRectF boundingRect() const override;
    void paint(QPainter* pPainter, const QStyleOptionGraphicsItem* pOption, QWidget* pWidget) override;

signals:
    void signal_StringChanged();

public slots:
    void slot_StringChanged();

protected:
    bool sceneEvent(QEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void wheelEvent(QGraphicsSceneWheelEvent* pEvent) override;

    void _setZ(double dZ);

    QRectF m_rcBound;
    QString m_sDisplay;
    bool m_bChanged = false;
    double* m_pdOpacity = nullptr;
    QColor m_color;
    int m_nLines = 1;
    bool m_bCut = false;
};

class CThumbDescr : public CGraphicsTextEditWidget
{
    Q_OBJECT

public:
    // ePlaceholder: the setting whose text shows while the field is empty.
    CThumbDescr(QGraphicsItem* pParent, int nWidth, double* pdOpacity, QColor color, CSettings::SETTING_ID eFont,
                int nLines, CSettings::SETTING_ID ePlaceholder);

    // Ignored while the field has the focus: a refresh from the catalogue never overwrites typing.
    void setText(const QString& strText) override;
    // Empty while the placeholder shows.
    QString text() const override;
    bool isPlaceholderShown() const { return m_bPlaceholder; }

protected:
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    void showPlaceholder();

    bool m_bPlaceholder = false;
    CSettings::SETTING_ID m_ePlaceholderSetting;
    QColor m_normalColor{51, 51, 51};
};
