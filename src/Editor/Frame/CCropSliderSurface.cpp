#include "CCropSliderSurface.h"

#include <QChildEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QSlider>

#include "CGuiTools.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"

namespace
{
const char* const c_szValueLabel = "label_slider_value";
} // namespace

namespace EDITOR
{
CCropSliderSurface::CCropSliderSurface(QWidget* pParent) : QFrame(pParent) {}

void CCropSliderSurface::childEvent(QChildEvent* pEvent)
{
    QFrame::childEvent(pEvent);
    if (!pEvent)
    {
        ASSERT(0);
        return;
    }
    // While a slider is being added it is no QSlider yet: it is recognised when it is polished, and polish
    // may come again, so it is connected once.
    auto* pSlider = qobject_cast<QSlider*>(pEvent->child());
    if (!pSlider || pEvent->removed())
        return;
    connect(pSlider, &QSlider::valueChanged, this, &CCropSliderSurface::slot_sliderMoved, Qt::UniqueConnection);
    _follow(pSlider);
}

void CCropSliderSurface::slot_sliderMoved()
{
    auto* pSlider = qobject_cast<QSlider*>(sender());
    if (!pSlider)
    {
        ASSERT(0);
        return;
    }
    _follow(pSlider);
}

void CCropSliderSurface::resizeEvent(QResizeEvent* pEvent)
{
    QFrame::resizeEvent(pEvent);
    _placeLabel();
}

void CCropSliderSurface::_follow(const QSlider* pSlider)
{
    // Both ways of reaching here divide by the range, so a slider whose minimum is not 0 still reads 0..1.
    const int nRange = pSlider->maximum() - pSlider->minimum();
    m_dPosition = nRange > 0 ? double(pSlider->value() - pSlider->minimum()) / nRange : 0.0;
    _placeLabel();
}

void CCropSliderSurface::_placeLabel()
{
    auto* pLabel = findChild<QLabel*>(QString::fromLatin1(c_szValueLabel));
    QWidget* pParent = pLabel ? pLabel->parentWidget() : nullptr;
    if (!pParent)
    {
        ASSERT(pParent);
        return;
    }
    const double dAngle = g_roundTo(m_dPosition * 90.0 - 45.0, 1);
    const QString strSign = dAngle > 0 ? QStringLiteral("+") : (dAngle < 0 ? QStringLiteral("-") : QString());
    pLabel->setText(g_labelOriginText(pLabel).arg(strSign).arg(qAbs(dAngle) + 0.0)); // + 0.0: never "-0"
    pLabel->resize(pLabel->sizeHint());
    pLabel->move(qRound((pParent->width() - pLabel->width()) * m_dPosition), pLabel->y());
}
} // namespace EDITOR
