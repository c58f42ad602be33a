#pragma once

// Asks for further tags to attach to the selected pictures. Its command runs it modally and, after a result
// of 2 ("Добавить"), reads tags(); 3 is "Отмена", 0 closed otherwise. The edit completes from the tags the
// catalogue knew when the dialog opened. GUI thread.

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui
{
class CAddTagsWindowClass;
}

class CAddTagsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CAddTagsWindow(QWidget* parent = nullptr);
    ~CAddTagsWindow() override;

    // The names of the edit's chips, in order; empty when none was typed.
    QStringList tags() const;

private slots:
    void on_pb_Ok_clicked();
    void on_pb_Cancel_clicked();

private:
    std::unique_ptr<Ui::CAddTagsWindowClass> m_pUi;
};
