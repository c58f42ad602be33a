/*
 * Builds a filter's settings panel from a Qt form and wires its controls to the image processor
 * while they are being created. QUiLoader calls createWidget for each widget of the form; a few
 * classes are replaced by the program's own, and connectControl then picks the signal and slot by
 * the form's class name. The connections are queued, so a control finishes its own signal handling
 * before the processor reacts. Font choosers are measured first, and an event filter widens their
 * popup whenever it is shown.
 */
#include "CUILoader.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>

#include <algorithm>

#include "CGUIControls.h"
#include "CImageProcessor.h"
#include "CPaneSplitter.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

// The parent argument is dropped and the base gets null, so no QObject parent deletes the loader;
// its creator has to.
CUILoader::CUILoader(CImageProcessor* pProcessor, QObject* /*pParent*/)
    : QUiLoader(nullptr), m_pImageProcessor(pProcessor)
{
}

QWidget* CUILoader::createWidget(const QString& strClassName, QWidget* pParent, const QString& strName)
{
    // Stays null for classes without a replacement, which sends them to the base loader below.
    QWidget* pWidget = nullptr;
    if (strClassName == QLatin1String("PANESPLITTER::CFrame"))
        pWidget = new PANESPLITTER::CFrame(pParent);
    else if (strClassName == QLatin1String("QSpinBox"))
        pWidget = new CSpinBox(pParent);
    else if (strClassName == QLatin1String("QDoubleSpinBox"))
        pWidget = new CDoubleSpinBox(pParent);
    // The base loader is given the name, but the replacements are not. It must be set here because
    // the processor passes changes to the filter by object name.
    if (pWidget)
        pWidget->setObjectName(strName);
    else
        pWidget = QUiLoader::createWidget(strClassName, pParent, strName);
    // Wiring uses the form's class name, so a CSpinBox is still handled as "QSpinBox". Without a
    // processor the panel is built but stays unconnected.
    if (pWidget && m_pImageProcessor)
        connectControl(pWidget, strClassName, strName);
    return pWidget;
}

// By the form's class name, exactly; controls of other classes (labels, frames, group boxes, lists, dials,
// splitters) are the filter's to connect in setupGUI when it needs them.
void CUILoader::connectControl(QWidget* pWidget, const QString& strClassName, const QString& strName)
{
    if (strClassName == QLatin1String("QDialog"))
    {
        // A dialog can also end without its buttons, for example Escape rejects it, so its own
        // signals lead to the same press slots.
        VERIFY(g_connect(pWidget, SIGNAL(rejected()), m_pImageProcessor, SLOT(slot_PressCancelButton()),
                         Qt::QueuedConnection));
        VERIFY(g_connect(pWidget, SIGNAL(accepted()), m_pImageProcessor, SLOT(slot_PressOKButton()),
                         Qt::QueuedConnection));
    }
    else if (strClassName == QLatin1String("QPushButton") || strClassName == QLatin1String("QToolButton"))
    {
        // Made first, so a click reaches slot_ValueChanged (which passes the two names over) before the
        // press slot.
        VERIFY(g_connect(pWidget, SIGNAL(clicked(bool)), m_pImageProcessor, SLOT(slot_ValueChanged(bool)),
                         Qt::QueuedConnection));
        if (strName == QLatin1String("ButtonCancel"))
        {
            VERIFY(g_connect(pWidget, SIGNAL(clicked(bool)), m_pImageProcessor, SLOT(slot_PressCancelButton(bool)),
                             Qt::QueuedConnection));
            // Counts only buttons with the two special names; other buttons merely report a value.
            ++m_nButtons;
        }
        else if (strName == QLatin1String("ButtonOK"))
        {
            VERIFY(g_connect(pWidget, SIGNAL(clicked(bool)), m_pImageProcessor, SLOT(slot_PressOKButton(bool)),
                             Qt::QueuedConnection));
            ++m_nButtons;
        }
    }
    else if (strClassName == QLatin1String("QRadioButton"))
        VERIFY(g_connect(pWidget, SIGNAL(toggled(bool)), m_pImageProcessor, SLOT(slot_ValueChanged(bool)),
                         Qt::QueuedConnection));
    else if (strClassName == QLatin1String("QDoubleSpinBox"))
        VERIFY(g_connect(pWidget, SIGNAL(valueChanged(double)), m_pImageProcessor, SLOT(slot_ValueChanged(double)),
                         Qt::QueuedConnection));
    else if (strClassName == QLatin1String("QSpinBox"))
        VERIFY(g_connect(pWidget, SIGNAL(valueChanged(int)), m_pImageProcessor, SLOT(slot_ValueChanged(int)),
                         Qt::QueuedConnection));
    else if (strClassName == QLatin1String("QCheckBox"))
        VERIFY(g_connect(pWidget, SIGNAL(stateChanged(int)), m_pImageProcessor, SLOT(slot_ValueChanged(int)),
                         Qt::QueuedConnection));
    else if (strClassName == QLatin1String("QComboBox"))
        VERIFY(g_connect(pWidget, SIGNAL(currentIndexChanged(int)), m_pImageProcessor,
                         SLOT(slot_ValueChanged(int)), Qt::QueuedConnection));
    else if (strClassName == QLatin1String("QSlider"))
        VERIFY(g_connect(pWidget, SIGNAL(valueChanged(int)), m_pImageProcessor, SLOT(slot_ValueChanged(int)),
                         Qt::QueuedConnection));
    else if (strClassName == QLatin1String("QLineEdit"))
        VERIFY(g_connect(pWidget, SIGNAL(textChanged(const QString&)), m_pImageProcessor,
                         SLOT(slot_ValueChanged(const QString&)), Qt::QueuedConnection));
    else if (strClassName == QLatin1String("QFontComboBox"))
    {
        // The measuring moves the current index: connected only afterwards, so building sends nothing.
        if (auto* pCombo = qobject_cast<QFontComboBox*>(pWidget))
            g_fitFontComboPopup(pCombo);
        VERIFY(g_connect(pWidget, SIGNAL(currentFontChanged(const QFont&)), m_pImageProcessor,
                         SLOT(slot_ValueChanged(const QFont&)), Qt::QueuedConnection));
    }
}

void g_fitFontComboPopup(QFontComboBox* pCombo)
{
    if (!pCombo)
    {
        ASSERT(pCombo);
        return;
    }
    // Remembered because currentFont follows the current index, so measuring has to select each
    // entry in turn.
    const int nCurrent = pCombo->currentIndex();
    int nWidest = 0;
    for (int i = 0; i < pCombo->count(); ++i)
    {
        pCombo->setCurrentIndex(i);
        const QFont font = pCombo->currentFont();
        // Each family name is measured in its own font, plus 32 pixels: a widest name of 180 gives
        // 212. An empty list leaves 0.
        nWidest = std::max(nWidest, QFontMetrics(font).boundingRect(font.family()).width() + 32);
    }
    pCombo->setCurrentIndex(nCurrent);
    // The item view's parent is the popup container that is shown when the chooser drops down.
    if (QWidget* pContainer = pCombo->view()->parentWidget())
        new _CFontComboFilter(pContainer, nWidest);
}

// Being a child of the target, the filter is deleted with it and needs no other owner.
_CFontComboFilter::_CFontComboFilter(QWidget* pTarget, int nWidth)
    : QObject(pTarget), m_nMinWidth(nWidth), m_pTarget(pTarget)
{
    if (pTarget)
        pTarget->installEventFilter(this);
}

bool _CFontComboFilter::eventFilter(QObject* pObject, QEvent* pEvent)
{
    // The minimum is set again at each Show, before the popup itself handles the event.
    if (pEvent->type() == QEvent::Show && m_pTarget)
        m_pTarget->setMinimumWidth(m_nMinWidth);
    // False lets the event continue to the popup; true would swallow it.
    return false;
}
