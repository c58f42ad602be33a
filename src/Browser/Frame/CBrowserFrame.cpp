#include "CBrowserFrame.h"

#include "QLM.h"

CBrowserFrame::CBrowserFrame(QWidget* pParent) : CMainWindow(pParent)
{
    setProperty(QLM::FRAMEID_PROPERTY, int(QLM::FRAME_BROWSER));
    // The frame manager only forgets a closed frame; the frame ends itself, and the next use makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Тарвик Имзель"));
}

void CBrowserFrame::restorePreviousState() {}

void CBrowserFrame::selectImage(ImageItemContainer pImage) {}

void CBrowserFrame::selectImageMeta(const MetaFolderContainer& pMetaFolder, ImageItemContainer pImage) {}

bool CBrowserFrame::selectFolder(FolderItemContainer pFolder, bool bStartEditor)
{
    return false;
}

void CBrowserFrame::selectKeyword(const QString& strName) {}

void CBrowserFrame::autoselectImages(const QSet<quint64>& setImageIds) {}

void CBrowserFrame::forceHistoryValidate() {}

void CBrowserFrame::refreshLoadedFolders() {}

QList<FolderItemContainer> CBrowserFrame::loadedFolders()
{
    return {};
}

void CBrowserFrame::selectNeighbourItem() {}

void CBrowserFrame::updateListMetaFolder() {}

CTreeNavigator* CBrowserFrame::tree(COvideraDB::DB_FOLDER_TYPES eKind)
{
    return nullptr;
}

QString CBrowserFrame::tagFilterText()
{
    return QString();
}

void CBrowserFrame::showLogin(bool bLoggedIn)
{
    m_bLoginShown = bLoggedIn;
}

void CBrowserFrame::slot_runImport() {}
