#pragma once

// The tinted surface behind the viewer's title strip: a dark base with the tint of the shown pictures laid
// over it, both translucent, so the picture behind the strip shows through. GUI thread.

#include <QColor>
#include <QFrame>

class CColorSurface : public QFrame
{
public:
    explicit CColorSurface(QWidget* parent = nullptr);
    ~CColorSurface() override;

    // The new tint shows at the next paint; nothing is repainted here.
    void setColor(const QColor& color) { m_color = color; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = QColor(72, 99, 146, 133);
};
