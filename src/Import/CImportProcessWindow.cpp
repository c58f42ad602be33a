#include "CImportProcessWindow.h"

namespace
{
CImportProcessWindow::FFactory& factory()
{
    static CImportProcessWindow::FFactory s_fnFactory;
    return s_fnFactory;
}
} // namespace

CImportProcessWindow::CImportProcessWindow(quint64 nFolderId, QString& strDragText, QWidget* pParent)
    : QDialog(pParent), m_nFolderId(nFolderId), m_strDragText(strDragText)
{
    setModal(true);
}

int CImportProcessWindow::exec()
{
    return QDialog::Rejected;
}

std::unique_ptr<CImportProcessWindow> CImportProcessWindow::create(quint64 nFolderId, QString& strDragText,
                                                                   QWidget* pParent)
{
    if (factory())
        return factory()(nFolderId, strDragText, pParent);
    return std::make_unique<CImportProcessWindow>(nFolderId, strDragText, pParent);
}

void CImportProcessWindow::setFactory(FFactory fnFactory)
{
    factory() = std::move(fnFactory);
}
