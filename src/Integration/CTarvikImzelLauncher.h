#pragma once

// The question asked before pictures go to one of the maker's services: upload at once (1), choose the
// album and options by hand first (2) or cancel (0), with a check box that remembers the choice. The
// web-service subsystem gives it its form; until then it answers "cancel" without showing anything, so no
// upload starts. Command 12 makes it through create(), which tests replace. GUI thread.

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>

class CTarvikImzelLauncher : public QDialog
{
    Q_OBJECT

public:
    CTarvikImzelLauncher(const QPixmap& picture, const QString& strQuestion, const QString& strTitle, QWidget* pParent);

    QString question() const { return m_strQuestion; }
    QPixmap picture() const { return m_picture; }
    // 0 cancel, 1 automatic upload, 2 choose by hand.
    int exec() override;
    virtual bool isRememberChecked() const { return false; }

    using FFactory = std::function<std::unique_ptr<CTarvikImzelLauncher>(
        const QPixmap& picture, const QString& strQuestion, const QString& strTitle, QWidget* pParent)>;
    static std::unique_ptr<CTarvikImzelLauncher> create(const QPixmap& picture, const QString& strQuestion,
                                                        const QString& strTitle, QWidget* pParent);
    // An empty function restores the plain launcher.
    static void setFactory(FFactory fnFactory);

private:
    QPixmap m_picture;
    QString m_strQuestion;
};
