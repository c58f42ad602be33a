#pragma once

// The browser window's menu strip. To the right of its menus it carries the search panel of the form
// "CBrowserFrameAddons": the target button (the catalogue or one of the maker's web searches), the search
// line with the history of past texts as its completer, the "Найти" button and the sign-in area. A
// catalogue search leaves as signal_doSearching with a tSearchData; a web search opens the system's web
// browser. GUI thread only.

#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

#include "Frame/SearchData.h"

class QEvent;

namespace Ui
{
class CBrowserFrameAddons;
}

// The small button before the search line: its menu chooses where a search runs, kept in the browser's
// settings under "__CBrowserFrame_last_findin".
class CSearchSelectButton : public QPushButton
{
    Q_OBJECT

public:
    // The targets, in menu order (the stored index).
    enum TARGET
    {
        TARGET_COMPUTER = 0,
        TARGET_IMZEL = 1,
        TARGET_IMAGES = 2,
        TARGET_WEB = 3,
        TARGET_COUNT = 4
    };

    explicit CSearchSelectButton(QWidget* pParent = nullptr);

private slots:
    void _slot_selected();

private:
    QIcon _targetIcon(int nIndex) const;
};

class CMenu : public QMenuBar
{
    Q_OBJECT

public:
    explicit CMenu(QWidget* pParent = nullptr);
    ~CMenu() override;

    // The signed-in user's text and the sign-in button's text; the label shows only beside a button text.
    void setLoginState(const QString& strUser, const QString& strButton);

    // The address of a web search for the text, the text a query value of its own; empty for a target
    // that is no web search.
    static QUrl webSearchUrl(int nTarget, const QString& strText);

    Ui::CBrowserFrameAddons* ui() const { return m_pui.get(); }

signals:
    void signal_doSearching(QVariant searchData);
    void signal_tarvikInOut();

protected:
    bool event(QEvent* pEvent) override;

protected slots:
    void slot_doSearch();
    void slot_focusInput();

private:
    void _setupCompleter(const QStringList& lstHistory);

    std::unique_ptr<Ui::CBrowserFrameAddons> m_pui;
};
