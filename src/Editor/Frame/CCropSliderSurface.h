#pragma once

// The editor's horizon strip under the picture: the straightening slider of the crop filter and the value
// label "label_slider_value" that rides above the slider's handle, showing the angle from -45 to +45
// degrees. It follows every value change of the slider, whoever makes it. GUI thread only.

#include <QFrame>

class QChildEvent;
class QResizeEvent;
class QSlider;

namespace EDITOR
{
class CCropSliderSurface : public QFrame
{
    Q_OBJECT

public:
    explicit CCropSliderSurface(QWidget* pParent = nullptr);

    // The slider's place in its range, 0 at the minimum, 1 at the maximum.
    double position() const { return m_dPosition; }

public slots:
    void slot_sliderMoved();

protected:
    void childEvent(QChildEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void _follow(const QSlider* pSlider);
    void _placeLabel();

    double m_dPosition = 0.0;
};
} // namespace EDITOR
