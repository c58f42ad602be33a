#pragma once

// The question asked before pictures go to one of the maker's services: upload at once (1), choose the
// album and options by hand first (2) or cancel (0: "Отмена", Escape or the caption's close), with a check
// box that remembers the choice. Command 12 makes it through create(), which tests replace. GUI thread.

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>

namespace Ui
{
class CTarvikImzelLauncherClass;
}

class CTarvikImzelLauncher : public QDialog
{
    Q_OBJECT

public:
    CTarvikImzelLauncher(const QPixmap& picture, const QString& strQuestion, const QString& strTitle, QWidget* pParent);
    ~CTarvikImzelLauncher() override;

    QString question() const { return m_strQuestion; }
    QPixmap picture() const { return m_picture; }
    // 0 cancel, 1 automatic upload, 2 choose by hand.
    int exec() override;
    virtual bool isRememberChecked() const;

    using FFactory = std::function<std::unique_ptr<CTarvikImzelLauncher>(
        const QPixmap& picture, const QString& strQuestion, const QString& strTitle, QWidget* pParent)>;
    static std::unique_ptr<CTarvikImzelLauncher> create(const QPixmap& picture, const QString& strQuestion,
                                                        const QString& strTitle, QWidget* pParent);
    // An empty function restores the real launcher.
    static void setFactory(FFactory fnFactory);

private slots:
    void on_pb_AutoUpload_clicked();
    void on_pb_ManualUpload_clicked();
    void on_pb_Cancel_clicked();

private:
    std::unique_ptr<Ui::CTarvikImzelLauncherClass> ui;
    QPixmap m_picture;
    QString m_strQuestion;
};
