/*
 * Both step slots read the current value and write it back through setValue.
 */
#include "CSmallWidgets.h"

CSlider::CSlider(QWidget* pParent) : QSlider(pParent) {}

void CSlider::addStep()
{
    setValue(value() + singleStep());
}

void CSlider::substractStep()
{
    setValue(value() - singleStep());
}

CCropListAspects::CCropListAspects(QWidget* pParent) : QListWidget(pParent) {}
