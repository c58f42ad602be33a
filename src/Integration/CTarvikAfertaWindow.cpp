#include "CTarvikAfertaWindow.h"

#include "ui_CTarvikAfertaWindow.h"

#include "CGUIControls.h"
#include "Settings/ServiceEndpoints.h"
#include "Settings/CSettings.h"
#include "platform/DesktopLaunch.h"

CTarvikAfertaWindow::CTarvikAfertaWindow(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::CTarvikAfertaWindowClass>())
{
    ui->setupUi(this);
    g_gui_tuneChilds(this, CSettings::SETTING_ID(0));
}

CTarvikAfertaWindow::~CTarvikAfertaWindow() = default;

QUrl CTarvikAfertaWindow::offerAddress()
{
    const QString strPhotoHost = ServiceEndpoints::hostValue(ServiceEndpoints::Host::Imzel);
    // The photo host stands inside the query: a value that is no host would change the address.
    if (!ServiceEndpoints::addressFor(strPhotoHost, QString()).isValid())
        return QUrl();
    return ServiceEndpoints::address(ServiceEndpoints::Host::Vorna,
                                     QStringLiteral("/vorna?mode=auth&retpath=https%3A%2F%2F") + strPhotoHost +
                                         QStringLiteral("%2Foferta.xml%3Fretpath%3Dhttps%253A%252F%252F") + strPhotoHost +
                                         QStringLiteral("%252Fmy%252F&from=imzel"));
}

void CTarvikAfertaWindow::on_pb_Create_clicked()
{
    // Without a browser nothing is said: the user can still continue or give up.
    platform::openInBrowser(offerAddress());
}

void CTarvikAfertaWindow::on_pb_Continue_clicked()
{
    done(2);
}

void CTarvikAfertaWindow::on_pb_Cancel_clicked()
{
    done(1);
}
