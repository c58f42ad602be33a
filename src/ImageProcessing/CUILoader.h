#pragma once

// The loader of the filter panels: Designer forms kept under ":/FiltersUI/" and built at run time. While it
// builds a panel it puts the widget kit's spin boxes and pane splitter in place of Qt's classes and
// connects every interactive control to the image processor, queued, so that the processor learns each
// value change (named by the control's object name), the presses of "ButtonOK" and "ButtonCancel", and
// whether the panel has such buttons at all. Used on the GUI thread, as a local object for one load().

#include <QFontComboBox>
#include <QObject>
#include <QString>
#include <QUiLoader>
#include <QWidget>

class CImageProcessor;

class CUILoader : public QUiLoader
{
    Q_OBJECT

public:
    // Bound to pProcessor (null builds without connecting); the loader takes no QObject parent.
    CUILoader(CImageProcessor* pProcessor, QObject* pParent = nullptr);

    // Called once per widget of the form: the kit's classes for "QSpinBox", "QDoubleSpinBox" and
    // "PANESPLITTER::CFrame", and the control's connections to the processor.
    QWidget* createWidget(const QString& strClassName, QWidget* pParent = nullptr,
                          const QString& strName = QString()) override;

    // The panel has a "ButtonOK" or "ButtonCancel" push or tool button: only then is it shown.
    bool hasDialogButtons() const { return m_nButtons > 0; }
    // How many such buttons were built.
    int dialogButtons() const { return m_nButtons; }

private:
    void connectControl(QWidget* pWidget, const QString& strClassName, const QString& strName);

    int m_nButtons = 0;
    CImageProcessor* m_pImageProcessor;
};

// Keeps a font chooser's drop-down at least as wide as its widest family name, drawn in its own font, plus
// 32 pixels. Measuring walks the items through the current index and puts the old one back.
void g_fitFontComboPopup(QFontComboBox* pCombo);

// Sets its target's minimum width each time the target is shown; a child of the target, dies with it.
class _CFontComboFilter : public QObject
{
    Q_OBJECT

public:
    _CFontComboFilter(QWidget* pTarget, int nWidth);
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    int minimumWidth() const { return m_nMinWidth; }

private:
    int m_nMinWidth;
    QWidget* m_pTarget;
};
