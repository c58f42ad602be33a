/*
 * Ties small behaviours to widgets, either from outside or by thin subclasses. The group objects,
 * the edit hint and the release updater watch their widgets through clicked signals or event
 * filters, and the filters return false, so the watched widget still handles the event itself. The
 * spin boxes listen to textChanged of their own line edit and rewrite its text, which calls the
 * same slot again, so a rewrite must produce a text that the slot then leaves alone. The static
 * setup helpers stand apart: they cast a plain QObject, set it up and hand it back typed, or
 * assert and return null.
 */
#include "CGUIControls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>

#include <cmath>

#include "CCmdManager.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

// ---- CDeps_OneChecked ----

CDeps_OneChecked::CDeps_OneChecked(QObject* pParent) : QObject(pParent) {}

void CDeps_OneChecked::addButton(QAbstractButton* pButton)
{
    if (!pButton || !pButton->isCheckable())
    {
        ASSERT(0);
        return;
    }
    // clicked() comes after a checkable button has taken its new state, and setChecked() does not
    // emit it, so unchecking the others in the slot does not call the slot again.
    VERIFY(g_connect(pButton, SIGNAL(clicked()), this, SLOT(slot_clicked())));
    // The list holds plain pointers and nothing here takes one out, so a button has to outlive the
    // use of the group.
    m_listButtons.append(pButton);
}

void CDeps_OneChecked::slot_clicked()
{
    // The clicked button is known only through sender(); a direct call of the slot has none and
    // ends in the assert.
    auto* pClicked = qobject_cast<QAbstractButton*>(sender());
    if (!pClicked)
    {
        ASSERT(0);
        return;
    }
    for (QAbstractButton* pButton : std::as_const(m_listButtons))
        if (pButton != pClicked && pButton->isChecked())
            pButton->setChecked(false);
}

// ---- CDeps_OneShow_OneDisabled ----

CDeps_OneShow_OneDisabled::CDeps_OneShow_OneDisabled(QObject* pParent) : QObject(pParent) {}

void CDeps_OneShow_OneDisabled::addWidget(QWidget* pWidget)
{
    if (!pWidget)
    {
        ASSERT(pWidget);
        return;
    }
    pWidget->installEventFilter(this);
    m_listWidgets.append(pWidget);
}

bool CDeps_OneShow_OneDisabled::eventFilter(QObject* pObject, QEvent* pEvent)
{
    // Qt has already switched the visible flag when it delivers Show or Hide, so isVisible() below
    // gives the new state.
    if (pEvent->type() != QEvent::Show && pEvent->type() != QEvent::Hide)
        return false;
    if (!m_listWidgets.contains(pObject))
        return false;
    int nHidden = 0;
    QWidget* pVisible = nullptr;
    for (QWidget* pWidget : std::as_const(m_listWidgets))
    {
        if (!pWidget->isVisible())
            ++nHidden;
        else
            pVisible = pWidget;
        // Every widget is enabled first, which frees the one disabled earlier once a second widget
        // appears beside it.
        pWidget->setEnabled(true);
    }
    // With three widgets and two hidden, 2 >= 2 holds and the remaining one is disabled. When the
    // whole group is hidden, for instance with its parent, pVisible is null and all stay enabled.
    if (nHidden >= m_listWidgets.size() - 1 && pVisible)
        pVisible->setEnabled(false);
    return false;
}

// ---- Spin boxes ----

CSpinBox::CSpinBox(QWidget* pParent) : QSpinBox(pParent)
{
    if (QLineEdit* pEdit = lineEdit())
    {
        VERIFY(g_connect(pEdit, SIGNAL(textChanged(const QString&)), this, SLOT(slot_ValueChanged(const QString&))));
        // Counts characters, not digits: 9999 fits, and so does -999 with its sign.
        pEdit->setMaxLength(4);
    }
    setStyleSheet(QStringLiteral("QSpinBox { border: none; background-color:transparent; } "));
}

void CSpinBox::slot_ValueChanged(const QString& strText)
{
    bool bOk = false;
    // An empty text or a lone "-" does not convert and stays as typed, so the user can go on
    // entering a number.
    const int nValue = strText.toInt(&bOk, 10);
    // "00", "-0" become "0"; "0" itself is left alone, so this does not recurse.
    if (bOk && nValue == 0 && lineEdit())
        lineEdit()->setText(QStringLiteral("0"));
}

CDoubleSpinBox::CDoubleSpinBox(QWidget* pParent) : QDoubleSpinBox(pParent)
{
    if (QLineEdit* pEdit = lineEdit())
    {
        VERIFY(g_connect(pEdit, SIGNAL(textChanged(const QString&)), this, SLOT(slot_ValueChanged(const QString&))));
        pEdit->setMaxLength(7);
    }
    setStyleSheet(QStringLiteral("QDoubleSpinBox { border: none; background-color:transparent; } "));
}

void CDoubleSpinBox::slot_ValueChanged(const QString& strText)
{
    QLineEdit* pEdit = lineEdit();
    if (!pEdit)
        return;
    // Read with a point on purpose: the shown text has the locale's comma, so it reads only when the
    // user typed a bare number.
    bool bOk = false;
    double dNumber = strText.toDouble(&bOk);
    if (!bOk)
        dNumber = 0;
    // qFuzzyCompare is relative and unfit for comparing with 0 itself, so both sides are shifted
    // by 1. A text that did not convert counts as zero here, and bOk tells the two cases apart.
    const bool bZero = qFuzzyCompare(1.0 + dNumber, 1.0);
    if (decimals() == 0)
    {
        // Without decimals an emptied or unreadable text becomes "0" as well. Setting "0" over "0"
        // changes nothing and emits no signal, which ends the recursion.
        if (bZero)
            pEdit->setText(QStringLiteral("0"));
        return;
    }
    if (value() > 2.0)
    {
        // Replaces a bare zero such as "0". The new text has a comma and does not convert, so the
        // repeated call finds bOk false and stops.
        if (bOk && bZero)
            pEdit->setText(QStringLiteral("0,00"));
        return;
    }
    // Up to 2.0 the comma must be the first or second character: "1,50" and ",5" stay, while "150"
    // and "12,5" are replaced. "0,00" has its comma at 1 and passes the repeated call.
    const int nComma = strText.indexOf(QLatin1Char(','));
    if (nComma != 0 && nComma != 1)
        pEdit->setText(QStringLiteral("0,00"));
}

// ---- CCueBanner ----

CCueBanner::CCueBanner(QLineEdit* pEdit, const QRect& rcMargins) : QObject(pEdit)
{
    // A widget can carry one layout, and the label needs it. On refusal both members stay null, so
    // label() returns null.
    if (!pEdit || pEdit->layout())
    {
        ASSERT(0);
        return;
    }
    m_pEdit = pEdit;
    auto* pLayout = new QHBoxLayout(pEdit);
    pLayout->setContentsMargins(rcMargins.left(), rcMargins.top(), rcMargins.width(), rcMargins.height());
    m_pLabel = new QLabel(pEdit);
    m_pLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The property and the font are read once, so both must be set on the edit before the banner
    // is made.
    m_pLabel->setText(pEdit->property("cueBanner").toString());
    QFont font = pEdit->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    m_pLabel->setFont(font);
    m_pLabel->show();
    pLayout->addWidget(m_pLabel);
    pEdit->installEventFilter(this);
}

bool CCueBanner::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pObject != m_pEdit)
    {
        ASSERT(0);
        return false;
    }
    if (pEvent->type() == QEvent::FocusIn)
    {
        if (m_pLabel->isVisible())
            m_pLabel->hide();
    }
    else if (pEvent->type() == QEvent::FocusOut)
    {
        if (m_pEdit->text().isEmpty())
            m_pLabel->show();
    }
    return false;
}

// ---- Search fields ----

void CSearchLineEdit::focusInEvent(QFocusEvent* pEvent)
{
    // The focus reason is not looked at: leaving for a pop-up menu or another window also runs the
    // command with true, and coming back runs it with false again.
    CCmdManager::getInstance().runCommand(QLM::CMD_ENABLE_ACTIONS, false, nullptr, false);
    QLineEdit::focusInEvent(pEvent);
}

void CSearchLineEdit::focusOutEvent(QFocusEvent* pEvent)
{
    CCmdManager::getInstance().runCommand(QLM::CMD_ENABLE_ACTIONS, true, nullptr, false);
    QLineEdit::focusOutEvent(pEvent);
}

void CSearchTagsLineEdit::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Escape)
    {
        clear();
        // Escape ends here and does not travel on to the parent, where a dialog would close on it.
        pEvent->accept();
        return;
    }
    QLineEdit::keyPressEvent(pEvent);
}

void CClearButton::slot_tryShow(QString strText)
{
    if (!strText.isEmpty())
    {
        show();
        return;
    }
    // Hiding a focused button makes Qt move the focus on, so the field gets it back after hide(),
    // not before. The field is the sender of the signal; a direct call leaves the focus alone.
    hide();
    if (auto* pField = qobject_cast<QWidget*>(sender()))
        pField->setFocus(Qt::BacktabFocusReason);
}

void CDateEdit::slot_press()
{
    // Where the pop-up arrow sits.
    const QPoint pt = rect().topRight() + QPoint(-5, 5);
    // The handler is called directly with a made-up press. At a width of 100 the point is (94, 5),
    // as topRight() lies at x = 99. The arrow exists only while calendarPopup is on.
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(pt), QPointF(mapToGlobal(pt)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    mousePressEvent(&event);
}

// ---- CShadowAngle ----

CShadowAngle::CShadowAngle(QWidget* pParent) : QDial(pParent) {}

void CShadowAngle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(112, 112, 112, 255));
    painter.setBrush(Qt::NoBrush);
    // The inset of one pixel keeps the outline and its smoothed edge inside the widget.
    const QRectF rcCircle = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.drawEllipse(rcCircle);
    const QPointF ptCentre = rcCircle.center();
    painter.drawEllipse(QRectF(ptCentre.x() - 1, ptCentre.y() - 1, 2, 2));
    const int nRange = maximum() - minimum();
    // Equal limits would divide by zero, so they count as the minimum.
    const double f = nRange != 0 ? static_cast<double>(value() - minimum()) / nRange : 0.0;
    // Screen y grows downwards, so a quarter turn points down. For a range of 0 to 360, value 90
    // gives f = 0.25 and the angle pi, whose cosine of -1 points left.
    const double dAngle = f * 2 * M_PI + M_PI / 2;
    const double dRadius = rcCircle.width() / 2;
    painter.drawLine(ptCentre, ptCentre + QPointF(std::cos(dAngle) * dRadius, std::sin(dAngle) * dRadius));
}

// ---- CMouseReleaseUpdater ----

CMouseReleaseUpdater::CMouseReleaseUpdater(QWidget* pParent) : QObject(pParent), m_pWidget(pParent)
{
    ASSERT(pParent);
    if (pParent)
        pParent->installEventFilter(this);
}

bool CMouseReleaseUpdater::eventFilter(QObject*, QEvent* pEvent)
{
    // The filter runs before the widget handles the release, but update() only schedules the
    // painting, which therefore shows the released state.
    if (pEvent->type() == QEvent::MouseButtonRelease && m_pWidget)
        m_pWidget->update();
    return false;
}

// ---- CGUIControls ----

QSlider* CGUIControls::setupSlider(QObject* pControl, int nValue)
{
    auto* pSlider = qobject_cast<QSlider*>(pControl);
    if (!pSlider)
    {
        ASSERT(pControl && pSlider);
        return nullptr;
    }
    // The value is bounded by the range the slider has now, so the range must be set before this
    // call.
    pSlider->setValue(nValue);
    return pSlider;
}

QComboBox* CGUIControls::setupComboBox(QObject* pObject, int nIndex)
{
    auto* pControl = qobject_cast<QComboBox*>(pObject);
    if (!pControl)
    {
        ASSERT(pControl);
        return nullptr;
    }
    // The items must be in the box already, since an index without an item selects nothing.
    pControl->setCurrentIndex(nIndex);
    return pControl;
}

QCheckBox* CGUIControls::setupCheckBox(QObject* pObject, Qt::CheckState eState)
{
    auto* pControl = qobject_cast<QCheckBox*>(pObject);
    if (!pControl)
    {
        ASSERT(pControl);
        return nullptr;
    }
    // Qt::PartiallyChecked also turns the box into a three-state one.
    pControl->setCheckState(eState);
    return pControl;
}

QDoubleSpinBox* CGUIControls::setupDoubleSpinBox(QObject* pObject, double fMinimum, double fMaximum, double fValue,
                                                 int nDecimals)
{
    auto* pControl = qobject_cast<QDoubleSpinBox*>(pObject);
    if (!pControl)
    {
        ASSERT(pControl);
        return nullptr;
    }
    pControl->setMinimum(fMinimum);
    pControl->setMaximum(fMaximum);
    pControl->setDecimals(nDecimals);
    // Set any earlier, the value would be cut by the old range: a new box ends at 99.99, so 150
    // would be lost.
    pControl->setValue(fValue);
    return pControl;
}

QSpinBox* CGUIControls::setupSpinBox(QObject* pObject, int nMinimum, int nMaximum, int nValue)
{
    auto* pControl = qobject_cast<QSpinBox*>(pObject);
    if (!pControl)
    {
        ASSERT(pControl);
        return nullptr;
    }
    pControl->setMinimum(nMinimum);
    // A maximum below the minimum pulls the minimum down with it: 10 and 5 leave both at 5.
    pControl->setMaximum(nMaximum);
    pControl->setValue(nValue);
    return pControl;
}

QLineEdit* CGUIControls::setupLineEdit(QObject* pObject, const QString& strText)
{
    auto* pControl = qobject_cast<QLineEdit*>(pObject);
    if (!pControl)
    {
        ASSERT(pControl);
        return nullptr;
    }
    // Emits textChanged when the text differs, but not textEdited, which is kept for the user's
    // typing.
    pControl->setText(strText);
    return pControl;
}

QLabel* CGUIControls::setupLabel(QObject* pObject, const QImage& image)
{
    auto* pLabel = qobject_cast<QLabel*>(pObject);
    if (!pLabel)
    {
        ASSERT(pLabel);
        return nullptr;
    }
    pLabel->setPixmap(QPixmap::fromImage(image));
    return pLabel;
}

QAbstractButton* CGUIControls::setupButton(QObject* pButton, QImage& image)
{
    auto* pAbstractButton = qobject_cast<QAbstractButton*>(pButton);
    if (!pAbstractButton)
    {
        ASSERT(pButton && pAbstractButton);
        return nullptr;
    }
    // The icon is drawn at the button's iconSize, not at the size of the picture.
    pAbstractButton->setIcon(QPixmap::fromImage(image, Qt::AutoColor));
    return pAbstractButton;
}

QAbstractButton* CGUIControls::setupButton(QObject* pObject, bool bChecked)
{
    auto* pButton = qobject_cast<QAbstractButton*>(pObject);
    if (!pButton)
    {
        ASSERT(pButton);
        return nullptr;
    }
    // Has no effect on a button that is not checkable. It emits toggled but not clicked, so a
    // CDeps_OneChecked group does not uncheck the others in answer to it.
    pButton->setChecked(bChecked);
    return pButton;
}
