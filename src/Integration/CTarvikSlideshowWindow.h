#pragma once

// The small dialog that names a slide show before its album is made: 2 for "Опубликовать", 3 for
// "Отмена", 0 for Escape or the caption's close.

#include <QDialog>
#include <memory>

namespace Ui
{
class CTarvikSlideshowWindowClass;
}

class CTarvikSlideshowWindow : public QDialog
{
    Q_OBJECT

public:
    CTarvikSlideshowWindow(const QString& strName, QWidget* parent);
    ~CTarvikSlideshowWindow() override;

    QString slideShowName() const;

private slots:
    void on_pb_Ok_clicked();
    void on_pb_Cancel_clicked();

private:
    std::unique_ptr<Ui::CTarvikSlideshowWindowClass> ui;
};
