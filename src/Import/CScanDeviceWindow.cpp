#include "CScanDeviceWindow.h"

#include <QTimer>

namespace
{
CScanDeviceWindow::FFactory& factory()
{
    static CScanDeviceWindow::FFactory s_fnFactory;
    return s_fnFactory;
}
} // namespace

CScanDeviceWindow::CScanDeviceWindow(QStringList& lstPaths, bool bHasParentFrame, QWidget* pParent)
    : QDialog(pParent), m_lstPaths(lstPaths)
{
    Q_UNUSED(bHasParentFrame);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Импорт"));
    // Nothing to search yet: the scan ends at once, so the import is not left marked as running.
    QTimer::singleShot(0, this,
                       [this]
                       {
                           emit signal_Scanned();
                           close();
                       });
}

CScanDeviceWindow* CScanDeviceWindow::create(QStringList& lstPaths, bool bHasParentFrame, QWidget* pParent)
{
    if (factory())
        return factory()(lstPaths, bHasParentFrame, pParent);
    return new CScanDeviceWindow(lstPaths, bHasParentFrame, pParent);
}

void CScanDeviceWindow::setFactory(FFactory fnFactory)
{
    factory() = std::move(fnFactory);
}
