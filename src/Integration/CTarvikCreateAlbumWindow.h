#pragma once

// The small modal dialog in which the user names a new album on the photo-hosting service. It only
// collects the name; the client sends the command. exec() gives 2 for "Создать" with a name, 1 for
// "Отмена", 0 for a close by the caption or Escape.

#include <QDialog>
#include <memory>

namespace Ui
{
class CTarvikCreateAlbumWindowClass;
}

class CTarvikCreateAlbumWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CTarvikCreateAlbumWindow(QWidget* parent);
    ~CTarvikCreateAlbumWindow() override;

    // As typed, not trimmed.
    QString albumName() const;
    // The form offers no choice: always public (0).
    int access() const { return 0; }

private slots:
    void on_pb_Create_clicked();
    void on_pb_Cancel_clicked();

private:
    std::unique_ptr<Ui::CTarvikCreateAlbumWindowClass> ui;
};
