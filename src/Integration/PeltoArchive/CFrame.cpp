#include "CFrame.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "Browser/List/CListGraphicsView.h"
#include "Browser/Trees/FoldersList.h"
#include "CGUIControls.h"
#include "CGuiTools.h"
#include "Integration/CTarvikImzelProcess.h"
#include "QLM.h"
#include "Settings/CSettings.h"
#include "Settings/CSettingsNotify.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "ui_CPeltoArchiveFrame.h"

namespace
{
INTEGRATION::PELTO_ARCHIVE::CFrame::FClientFactory& clientFactory()
{
    static INTEGRATION::PELTO_ARCHIVE::CFrame::FClientFactory s_fnFactory;
    return s_fnFactory;
}
} // namespace

namespace INTEGRATION::PELTO_ARCHIVE
{
void CFrame::setClientFactory(FClientFactory fnFactory)
{
    clientFactory() = std::move(fnFactory);
}

CFrame::CFrame(QWidget* pParent) : QFrame(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_PELTO_FILES));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);

    m_pui = new Ui::CPeltoArchiveFrameClass;
    m_pui->setupUi(this);
    // Before anything else: the list shows the archive texts only in frame 9's mode.
    m_pui->graphicsView->setThumbsMode(QLM::FRAME_PELTO_FILES, QLM::THUMB_EXPORT);
    VERIFY(g_connect(m_pui->lineEdit_filter, SIGNAL(textChanged(const QString&)), m_pui->treeView,
                     SLOT(slot_FilterChanged(QString))));

    const int nOperation = int(CTarvikImzelProcess::OP_PELTO_FILES);
    m_proc = clientFactory() ? clientFactory()(nOperation) : nullptr;
    if (!m_proc)
        m_proc = new CTarvikImzelProcess(nOperation);
    m_proc->setParent(this);
    VERIFY(g_connect(m_proc, SIGNAL(signal_archiveSynced(bool)), this, SLOT(slot_archiveSynced(bool))));
    VERIFY(g_connect(m_proc, SIGNAL(signal_Auth(bool)), this, SLOT(slot_Auth(bool))));

    QPushButton* pOptions = m_pui->pushButton_listImages_showOptions;
    auto* pMenu = new QMenu(pOptions);
    pOptions->setMenu(pMenu);
    const struct
    {
        const char* szKey;
        const char* szText;
    } aEntries[] = {{"export_show_names", "Название"}, {"export_show_dates", "Дата"}, {"export_show_descr", "Описание"}};
    for (const auto& entry : aEntries)
    {
        // The caption keys are the export frames' own: one choice for every list of uploads.
        auto* pAction = new CSettingAction(CSettings::SETTING_WND_IMZEL_EXPORT, QString::fromLatin1(entry.szKey), pMenu,
                                           QString(), true);
        pAction->setText(tr(entry.szText));
        pMenu->addAction(pAction);
    }

    g_gui_tuneChilds(this, CSettings::SETTING_WND_PELTO_ARCHIVE);
    {
        CGuiStateRestore restore(this, CSettings::SETTING_WND_PELTO_ARCHIVE);
    }
    CSettings& store = CSettings::getInstance();
    if (!store.value(CSettings::SETTING_SEEN_44, QString()).toBool())
    {
        store.setValue(CSettings::SETTING_SEEN_44, QString(), true);
        setGeometry(g_optimalGeometry(this));
        showNormal();
    }
    else
        show();

    // Last: the client's sign-in and progress windows come over the shown frame.
    m_proc->authBegin(this, QString());
}

CFrame::~CFrame()
{
    CGuiStateSave save(this, CSettings::SETTING_WND_PELTO_ARCHIVE);
    delete m_proc;
    m_proc = nullptr;
    delete m_pui;
    m_pui = nullptr;
}

void CFrame::on_pb_Copy_clicked()
{
    QGuiApplication::clipboard()->setText(m_pui->le_Link->text(), QClipboard::Clipboard);
}

void CFrame::slot_Auth(bool /*bOk*/)
{
    // Whatever the sign-in gave, the frame shows what the catalogue holds; only the archive report speaks.
}

void CFrame::slot_putFolders2List(QVariant folders)
{
    if (folders.userType() != qMetaTypeId<FoldersList>())
    {
        ASSERT(0);
        return;
    }
    const FoldersList lstFolders = folders.value<FoldersList>();
    if (!lstFolders.isEmpty() && !lstFolders.first().isEmpty())
    {
        // An archive's full path is its download page; its start is what tells one link from another.
        m_pui->le_Link->setText(lstFolders.first().getIface()->displayName(true, false));
        m_pui->le_Link->setCursorPosition(0);
    }
    m_pui->graphicsView->loadFolders(lstFolders, false);
}

void CFrame::slot_archiveSynced(bool bHasArchives)
{
    if (bHasArchives)
        m_pui->graphicsView->setEmptyText(
            tr("Выберите архив из списка, для того чтобы просмотреть содержимое и его адрес на сервисе"), true);
    else
        m_pui->graphicsView->setEmptyText(tr("Нет загруженных архивов"), false);
}
} // namespace INTEGRATION::PELTO_ARCHIVE
