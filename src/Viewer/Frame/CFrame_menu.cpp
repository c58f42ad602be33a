// The viewer's right-click menu, built anew for every click so that it shows the picture's state at that
// moment (favourite, changes, folder kind, albums).

#include <QAction>
#include <QFontMetrics>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>

#include "DB/COvideraDB.h"
#include "Provider/CContentProvider.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Viewer/Frame/CFrame.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace VIEWER
{
namespace
{
// In pixels of the submenu's font; longer names are shortened in the middle.
constexpr int c_nAlbumNameWidth = 200;

QIcon icon(CSettings::IMAGE_ID eId)
{
    return QIcon(CSettings::getInstance().pixmap(eId));
}

// Qt 6 deprecates addAction with a receiver and a shortcut: the action is made, given its key, then wired.
QAction* addEntry(QMenu* pMenu, const QIcon& oIcon, const QString& strText, const QObject* pReceiver,
                  const char* szSlot, const QString& strKey)
{
    QAction* pAction = pMenu->addAction(oIcon, strText);
    // The key text has gone through tr(), so a translation can change the shortcut. An empty text
    // means an entry without one.
    if (!strKey.isEmpty())
        pAction->setShortcut(QKeySequence(strKey));
    VERIFY(g_connect(pAction, SIGNAL(triggered()), pReceiver, szSlot));
    return pAction;
}
} // namespace

// Adds the entries in display order, then sets the states that depend on the picture and fills the
// album submenu. The disabling for a missing picture comes last, because it has to reach the
// entries added before it.
QMenu* CFrame::_createContextMenu()
{
    // The frame is the parent, but the caller is expected to delete the menu after use, as
    // eventFilter does once exec() returns.
    auto* pMenu = new QMenu(this);
    ImageItemContainer current = currentImage();
    const bool bPicture = !current.isEmpty();

    addEntry(pMenu, QIcon(), tr("Открыть в браузере..."), this, SLOT(slot_backToBrowser()), tr("Enter"));
    addEntry(pMenu, QIcon(), tr("Слайд-шоу..."), this, SLOT(slot_playSlideShow()), QString());
    pMenu->addSeparator();
    addEntry(pMenu, icon(CSettings::IMG_CTX_MENU_KOLVANT), tr("Сделать колвант"), this, SLOT(slot_kolvant()),
             tr("Ctrl+M"));
    QAction* pUndo = addEntry(pMenu, icon(CSettings::IMG_CTX_MENU_UNDO), tr("Отменить все изменения"), this,
                              SLOT(slot_Cancel()), tr("Ctrl+H"));
    addEntry(pMenu, icon(CSettings::IMG_CTX_MENU_EDIT), tr("Редактировать..."), this, SLOT(slot_runEditor()),
             tr("Ctrl+E"));
    // Undo is offered only for a picture with changes. Without a picture the loop at the end
    // disables it along with the rest.
    if (bPicture)
        pUndo->setEnabled(current->isModified());
    pMenu->addSeparator();
    addEntry(pMenu, icon(CSettings::IMG_CTX_MENU_CCV), tr("Повернуть против часовой  "), this, SLOT(slot_rotateCCW()),
             tr("Ctrl+Shift+R"));
    addEntry(pMenu, icon(CSettings::IMG_CTX_MENU_CV), tr("Повернуть по часовой "), this, SLOT(slot_rotateCW()),
             tr("Ctrl+R"));
    pMenu->addSeparator();

    QAction* pFavour = pMenu->addAction(tr("Любимая имзел"));
    pFavour->setShortcut(QKeySequence(tr("Ctrl+D")));
    pFavour->setCheckable(true);
    pFavour->setChecked(false);
    // triggered(bool) carries the state after the click, so slot_Favour receives the wanted mark
    // and not the old one.
    VERIFY(g_connect(pFavour, SIGNAL(triggered(bool)), this, SLOT(slot_Favour(bool))));

    QMenu* pAlbums = pMenu->addMenu(icon(CSettings::IMG_CTX_MENU_ALBUM), tr("Добавить в альбом"));
    addEntry(pMenu, icon(CSettings::IMG_CTX_MENU_ADD_TAG), tr("Добавить метки..."), this, SLOT(slot_AddTags()),
             QString());
    pMenu->addSeparator();

    QMenu* pUpload = pMenu->addMenu(icon(CSettings::IMG_CTX_MENU_UPLOAD), tr("Загрузить"));
    // QT_TR_NOOP only marks the texts for translation; the tr() in the loop below looks them up. A
    // further upload service needs a row here and a slot of its own.
    const struct
    {
        const char* szText;
        const char* szKey;
        CSettings::IMAGE_ID eIcon;
        const char* szSlot;
    } aUploads[] = {
        {QT_TR_NOOP("Загрузить на Тарвик.Имзел..."), QT_TR_NOOP("Ctrl+B"), CSettings::IMG_CTX_MENU_IMZEL,
         SLOT(slot_tvImzel())},
        {QT_TR_NOOP("Загрузить на Пелто..."), QT_TR_NOOP("Ctrl+N"), CSettings::IMG_CTX_MENU_PELTO,
         SLOT(slot_tvPelto())},
    };
    for (const auto& u : aUploads)
    {
        QAction* pAction = pUpload->addAction(tr(u.szText));
        pAction->setShortcuts({QKeySequence(tr(u.szKey))});
        pAction->setIcon(icon(u.eIcon));
        // The upload starts from a later pass of the event loop, not inside the menu's trigger.
        VERIFY(g_connect(pAction, SIGNAL(triggered(bool)), this, u.szSlot, Qt::QueuedConnection));
    }
    addEntry(pMenu, QIcon(), tr("Распечатать..."), this, SLOT(slot_runPrinter()), tr("Ctrl+P"));
    pMenu->addSeparator();
    addEntry(pMenu, QIcon(), tr("Открыть программой по умолчанию"), this, SLOT(slot_Open()), QString());
    addEntry(pMenu, QIcon(), tr("Открыть с помощью..."), this, SLOT(slot_OpenWith()), QString());
    addEntry(pMenu, icon(CSettings::IMG_CTX_MENU_EXPLORER), tr("Показать в проводнике"), this, SLOT(slot_Explorer()),
             tr("Ctrl+Enter"));
    QAction* pWallpaper = pMenu->addAction(tr("Поставить картинку на рабочий стол"));
    VERIFY(g_connect(pWallpaper, SIGNAL(triggered(bool)), this, SLOT(slot_Wallpaper())));

    QString strDelete;
    // Only the wording depends on the folder kind; whichever text is chosen, the entry calls
    // slot_Delete.
    switch (folderType())
    {
    case COvideraDB::FT_EVENTS:
        strDelete = tr("Удалить из альбома");
        break;
    case COvideraDB::FT_KEYWORDS:
        strDelete = tr("Удалить метку");
        break;
    default:
        strDelete = tr("Удалить файл");
        break;
    }
    addEntry(pMenu, QIcon(), strDelete, this, SLOT(slot_Delete()), tr("Delete"));
    pMenu->addSeparator();
    addEntry(pMenu, QIcon(), tr("Свойства..."), this, SLOT(slot_Properties()), tr("Ctrl+I"));

    // The favourite entry by the picture's mark.
    const QString strMark = bPicture ? current->metadataText(QLM::MF_RATING) : QString();
    // An empty mark and "0" both count as not favourite; another text, such as "1", counts as
    // favourite.
    const bool bFavourite = !strMark.isEmpty() && strMark != QLatin1String("0");
    // setChecked() does not emit triggered, so showing the present state does not run slot_Favour.
    pFavour->setChecked(bFavourite);
    pFavour->setText(bFavourite ? tr("Разлюбить") : tr("Сделать любимой"));
    pFavour->setIcon(icon(bFavourite ? CSettings::IMG_THUMB_FAVOR_CHECKED : CSettings::IMG_CTX_MENU_HEART));

    pAlbums->clear();
    addEntry(pAlbums, icon(CSettings::IMG_CTX_MENU_ALBUM_ADD), tr("Создать новый альбом..."), this,
             SLOT(slot_newAlbum()), QString());
    pAlbums->addSeparator();
    QList<quint64> lstIds;
    // Names and ids are matched by index, so both lists must keep the same order. The loop stops
    // at the shorter one.
    const QStringList lstNames = CContentProvider::getInstance().albumNamesAndIds(lstIds);
    const QFontMetrics metrics(pAlbums->font());
    for (int i = 0; i < lstNames.size() && i < lstIds.size(); ++i)
    {
        // "&" would make a mnemonic: doubled before the name is shortened, so that no half pair is left.
        QString strText = lstNames.at(i);
        // An album called "Tom & Ann" becomes "Tom && Ann", which the menu draws with a single
        // "&".
        strText.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* pAlbum = pAlbums->addAction(metrics.elidedText(strText, Qt::ElideMiddle, c_nAlbumNameWidth));
        // The tool tip takes the name as stored, neither doubled nor shortened.
        pAlbum->setToolTip(lstNames.at(i));
        // This is how the album reaches slot_addImagesToAlbum, which reads the id back with
        // toULongLong(); the entry's text plays no part.
        pAlbum->setData(QVariant::fromValue<qulonglong>(lstIds.at(i)));
        VERIFY(g_connect(pAlbum, SIGNAL(triggered()), this, SLOT(slot_addImagesToAlbum())));
    }

    // A list that failed to load: the menu shows, but every entry works on a picture and is disabled.
    if (!bPicture)
    {
        // The list also holds the entries that open the album and upload submenus, so disabling
        // those makes their contents unreachable too.
        for (QAction* pAction : pMenu->actions())
            if (!pAction->isSeparator())
                pAction->setEnabled(false);
    }
    return pMenu;
}
} // namespace VIEWER
