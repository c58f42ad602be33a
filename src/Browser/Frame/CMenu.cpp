/*
 * Builds the search panel in the menu bar and runs its searches. CSearchSelectButton stores the
 * chosen target in the settings, and CMenu::slot_doSearch() reads it back from there, so the two
 * classes need no link to each other. A web target opens a browser address built by
 * webSearchUrl(); the local target packs the text into tSearchData and emits signal_doSearching.
 * The texts searched for are kept in the settings as well and feed the input's completer.
 */
#include "Frame/CMenu.h"

#include <QAction>
#include <QCompleter>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QUrlQuery>

#include "CCmdManager.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_CBrowserFrameAddons.h"

namespace
{
const char* const c_szLastFindIn = "__CBrowserFrame_last_findin";
const char* const c_szHistory = "brow_searching_history";
// Past this number the oldest entries are dropped.
constexpr int c_nHistoryMax = 50;
// Number of local search criteria, each with its own on/off setting; see slot_doSearch().
constexpr int c_nSearchKeys = 10;

CSettings& settings()
{
    return CSettings::getInstance();
}

// These texts are more than labels: _slot_selected() finds the chosen target by comparing them, so
// they must differ from one another in every translation.
QString targetText(int nIndex)
{
    switch (nIndex)
    {
    case CSearchSelectButton::TARGET_COMPUTER:
        return CSearchSelectButton::tr("На компьютере");
    case CSearchSelectButton::TARGET_IMZEL:
        return CSearchSelectButton::tr("Тарвик.Имзел");
    case CSearchSelectButton::TARGET_IMAGES:
        return CSearchSelectButton::tr("Тарвик.Лумис");
    case CSearchSelectButton::TARGET_WEB:
        return CSearchSelectButton::tr("Тарвик");
    default:
        return QString();
    }
}
} // namespace

// ---- CSearchSelectButton ----

CSearchSelectButton::CSearchSelectButton(QWidget* pParent) : QPushButton(pParent)
{
    auto* pMenu = new QMenu(this);
    for (int i = 0; i < TARGET_COUNT; ++i)
    {
        QAction* pAction = pMenu->addAction(_targetIcon(i), targetText(i));
        VERIFY(g_connect(pAction, SIGNAL(triggered()), this, SLOT(_slot_selected())));
    }
    setMenu(pMenu);
    // A stored index outside the range is not corrected; the button just stays without an icon.
    const int nIndex = settings().value(CSettings::SETTING_WND_BROWSER, QLatin1String(c_szLastFindIn)).toInt();
    if (nIndex < 0 || nIndex >= TARGET_COUNT)
        ASSERT(nIndex >= 0 && nIndex < TARGET_COUNT);
    else
        setIcon(_targetIcon(nIndex));
    // The button shows its icon alone; the texts appear in its menu.
    setText(QString());
}

QIcon CSearchSelectButton::_targetIcon(int nIndex) const
{
    switch (nIndex)
    {
    case TARGET_COMPUTER:
        return QIcon(QStringLiteral(":/general/find_local.png"));
    case TARGET_IMZEL:
        return QIcon(settings().pixmap(CSettings::IMAGE_ID(83)));
    case TARGET_IMAGES:
        return QIcon(QStringLiteral(":/contextmenu/search_images.png"));
    case TARGET_WEB:
        return QIcon(QStringLiteral(":/contextmenu/search_web.png"));
    default:
        return QIcon();
    }
}

// Has to be reached through an action's signal, because sender() tells which entry was chosen; a
// direct call finds no action and changes nothing.
void CSearchSelectButton::_slot_selected()
{
    auto* pAction = qobject_cast<QAction*>(sender());
    if (!pAction)
    {
        ASSERT(pAction);
        return;
    }
    // The computer is the fallback: the loop begins at the next target, and a label that matches
    // none of them leaves this value.
    int nIndex = TARGET_COMPUTER;
    for (int i = TARGET_IMZEL; i < TARGET_COUNT; ++i)
    {
        if (pAction->text() == targetText(i))
        {
            nIndex = i;
            break;
        }
    }
    setIcon(pAction->icon());
    settings().setValue(CSettings::SETTING_WND_BROWSER, QLatin1String(c_szLastFindIn), nIndex);
}

// ---- CMenu ----

CMenu::CMenu(QWidget* pParent) : QMenuBar(pParent), m_pui(std::make_unique<Ui::CBrowserFrameAddons>())
{
    // Done first, since slot_doSearch() sends the search data inside a QVariant.
    g_registerSearchDataType();
    {
        // The form's outer frame only carries the panel while it is built.
        QFrame outer;
        m_pui->setupUi(&outer);
        // The panel must change its parent before the block ends: a QWidget deletes its children,
        // so the panel would go down with the outer frame.
        m_pui->frame_menu_search->setParent(this);
    }
    // One signal is forwarded straight to another; the menu does not handle the login button
    // itself.
    VERIFY(g_connect(m_pui->pushButton_in_out, SIGNAL(clicked()), this, SIGNAL(signal_tarvikInOut())));
    // A search always runs on a later pass of the event loop, after the key or click is handled.
    VERIFY(g_connect(m_pui->pushButton_search_do, SIGNAL(clicked()), this, SLOT(slot_doSearch()),
                     Qt::QueuedConnection));
    VERIFY(g_connect(m_pui->lineEdit_search_string, SIGNAL(returnPressed()), this, SLOT(slot_doSearch()),
                     Qt::QueuedConnection));

    _setupCompleter(settings().value(CSettings::SETTING_WND_BROWSER, QLatin1String(c_szHistory)).toStringList());

    // A shortcut works only while its action belongs to a widget, hence addAction() below.
    auto* pFind = new QAction(this);
    pFind->setShortcut(QKeySequence(tr("Ctrl+F")));
    VERIFY(g_connect(pFind, SIGNAL(triggered()), this, SLOT(slot_focusInput())));
    addAction(pFind);

    if (!m_pui->frame_menu_search->layout())
    {
        ASSERT(m_pui->frame_menu_search->layout());
        return;
    }
    // The menu bar is in the list as well, so its own entries take the same size as the panel's
    // texts.
    QFont oFont = font();
    oFont.setPixelSize(11);
    for (QWidget* pw : std::initializer_list<QWidget*>{m_pui->pushButton_search_do, m_pui->pushButton_in_out,
                                                        m_pui->label_login, this})
        pw->setFont(oFont);
    m_pui->label_login->hide();
    m_pui->frame_menu_search->setContentsMargins(10, 0, 0, 1);
}

CMenu::~CMenu() = default;

void CMenu::setLoginState(const QString& strUser, const QString& strButton)
{
    m_pui->label_login->setText(strUser);
    m_pui->pushButton_in_out->setText(strButton);
    m_pui->label_login->setVisible(!strButton.isEmpty());
}

bool CMenu::event(QEvent* pEvent)
{
    // The panel is no part of the menu bar's layout and is placed by hand to the right of the
    // menus. For a bar 1000 pixels wide with a size hint of 300, it starts at 300 and is 700 wide.
    // The event then goes on to QMenuBar, which arranges its own entries.
    if (pEvent->type() == QEvent::Resize && m_pui && m_pui->frame_menu_search)
        m_pui->frame_menu_search->setGeometry(rect().adjusted(sizeHint().width(), 0, 0, 0));
    return QMenuBar::event(pEvent);
}

void CMenu::slot_focusInput()
{
    // With the Tab reason a line edit selects its text on gaining focus, so typing replaces the
    // previous search.
    m_pui->lineEdit_search_string->setFocus(Qt::TabFocusReason);
}

// Replaces the input's completer by one for the given texts. An empty history leaves the line
// without any.
void CMenu::_setupCompleter(const QStringList& lstHistory)
{
    QLineEdit* pLine = m_pui->lineEdit_search_string;
    // The line deletes a completer it owns as it lets it go; one it does not own goes here.
    const QPointer<QCompleter> pOld = pLine->completer();
    pLine->setCompleter(nullptr);
    if (pOld)
        pOld->deleteLater();
    if (lstHistory.isEmpty())
        return;
    // The completer works on its own copy of the list, so a changed history needs a new completer.
    auto* pCompleter = new QCompleter(lstHistory, pLine);
    pCompleter->setObjectName(QStringLiteral("xxx_completere"));
    pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    pLine->setCompleter(pCompleter);
}

// Builds the address for a web target, with the host taken from the settings. The computer and
// unknown targets give an empty QUrl.
QUrl CMenu::webSearchUrl(int nTarget, const QString& strText)
{
    QString strHostKey;
    // Shared by the image and web targets; the other one sets its own path. The leading slash is
    // required, because QUrl treats an address with a host and a relative path as invalid.
    QString strPath = QStringLiteral("/tarviksearch");
    switch (nTarget)
    {
    case CSearchSelectButton::TARGET_IMZEL:
        strHostKey = QStringLiteral("search_host_imzel");
        strPath = QStringLiteral("/search.xml");
        break;
    case CSearchSelectButton::TARGET_IMAGES:
        strHostKey = QStringLiteral("search_host_images");
        break;
    case CSearchSelectButton::TARGET_WEB:
        strHostKey = QStringLiteral("search_host_web");
        break;
    default:
        return QUrl();
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(settings().value(CSettings::SETTING_WND_BROWSER, strHostKey).toString());
    url.setPath(strPath);
    // Each value is percent-encoded whole: "&", "=", "+", "%" and "#" of the text stay in the text and never
    // reach the service's own keys.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("clid"), QStringLiteral("999745"));
    query.addQueryItem(QStringLiteral("tvsoft"), QStringLiteral("kolvant"));
    // "a&b" becomes "a%26b". The encoded bytes are plain ASCII, so reading them as Latin-1 loses
    // nothing.
    query.addQueryItem(QStringLiteral("text"), QString::fromLatin1(QUrl::toPercentEncoding(strText)));
    url.setQuery(query);
    return url;
}

void CMenu::slot_doSearch()
{
    auto* pLine = findChild<QLineEdit*>(QStringLiteral("lineEdit_search_string"));
    if (!pLine)
    {
        ASSERT(pLine);
        return;
    }
    const QString strText = pLine->text().trimmed();

    QStringList lstHistory =
        settings().value(CSettings::SETTING_WND_BROWSER, QLatin1String(c_szHistory)).toStringList();
    // A text already known keeps its place; a new one goes to the end, which leaves the oldest at
    // the front for the trimming below. The comparison is exact, so "Sea" and "sea" are two
    // entries.
    if (!lstHistory.contains(strText, Qt::CaseSensitive))
        lstHistory << strText;
    while (lstHistory.size() > c_nHistoryMax)
        lstHistory.removeFirst();
    settings().setValue(CSettings::SETTING_WND_BROWSER, QLatin1String(c_szHistory), lstHistory);

    const int nTarget = settings().value(CSettings::SETTING_WND_BROWSER, QLatin1String(c_szLastFindIn)).toInt();
    // The test treats the web targets as one unbroken range of values; any value outside it means
    // a local search.
    if (nTarget >= CSearchSelectButton::TARGET_IMZEL && nTarget <= CSearchSelectButton::TARGET_WEB)
    {
        QDesktopServices::openUrl(webSearchUrl(nTarget, strText));
        return;
    }

    tSearchData data;
    for (int k = 0; k < c_nSearchKeys; ++k)
    {
        // Setting 50 + k switches criterion k: with 52 and 55 on, the text is stored under the
        // keys 2 and 5.
        if (settings().value(CSettings::SETTING_ID(50 + k), QString()).toBool())
            data.insert(k, strText);
    }
    // Checked before the empty text, so missing criteria are reported even when nothing was typed.
    // An empty text alone ends the search without a message.
    if (data.isEmpty())
    {
        CCmdManager::showInformation(this, tr("Внимание"),
                                     tr("Не задан критерий поиска. Укажите, пожалуйста, где искать."));
        return;
    }
    if (strText.isEmpty())
        return;
    emit signal_doSearching(QVariant::fromValue(data));
    _setupCompleter(lstHistory);
}
