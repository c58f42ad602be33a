#include "CTarvikImzelLauncher.h"

namespace
{
CTarvikImzelLauncher::FFactory& factory()
{
    static CTarvikImzelLauncher::FFactory s_fnFactory;
    return s_fnFactory;
}
} // namespace

CTarvikImzelLauncher::CTarvikImzelLauncher(const QPixmap& picture, const QString& strQuestion, const QString& strTitle,
                                           QWidget* pParent)
    : QDialog(pParent), m_picture(picture), m_strQuestion(strQuestion)
{
    setWindowTitle(strTitle);
    setModal(true);
}

int CTarvikImzelLauncher::exec()
{
    return 0;
}

std::unique_ptr<CTarvikImzelLauncher> CTarvikImzelLauncher::create(const QPixmap& picture, const QString& strQuestion,
                                                                   const QString& strTitle, QWidget* pParent)
{
    if (factory())
        return factory()(picture, strQuestion, strTitle, pParent);
    return std::make_unique<CTarvikImzelLauncher>(picture, strQuestion, strTitle, pParent);
}

void CTarvikImzelLauncher::setFactory(FFactory fnFactory)
{
    factory() = std::move(fnFactory);
}
