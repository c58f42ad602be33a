#pragma once

// Two small widgets of the kit. CSlider: a slider that minus and plus buttons beside it can drive one single
// step at a time (the thumbnail size of the browser, the export frames and the import window).
// CCropListAspects: a plain list widget under a class name of its own. GUI thread only.

#include <QListWidget>
#include <QSlider>

class CSlider : public QSlider
{
    Q_OBJECT

public:
    explicit CSlider(QWidget* pParent = nullptr);

public slots:
    // value ± single step through setValue: the range bounds it, and valueChanged comes only on a change.
    void addStep();
    void substractStep();
};

// A list of crop aspects; a plain list widget under its own class name, which forms can name.
class CCropListAspects : public QListWidget
{
    Q_OBJECT

public:
    explicit CCropListAspects(QWidget* pParent = nullptr);
};
