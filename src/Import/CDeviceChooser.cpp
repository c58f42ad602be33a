/*
 * Lists the import devices of one type in a modal dialog and hands back the id of the row the user
 * accepts. The constructor filters the given devices into a member list and adds one tree row for
 * each in the same order, so a row's index is also its index in that list, which chosenId() relies
 * on. Each change of selection runs updateOk(), which ties the OK button to chosenId(). choose()
 * wraps the whole run and reads the id while the dialog still exists.
 */
#include "CDeviceChooser.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDeviceChooser::CDeviceChooser(const QList<SWiaDevice>& lstDevices, int nType, QWidget* pParent) : QDialog(pParent)
{
    for (const SWiaDevice& device : lstDevices)
    {
        // Type 0 lets every device through; with type 2, a device of type 1 is left out and gets
        // no row.
        if (nType == 0 || device.type == nType)
            m_lstDevices.append(device);
    }
    setWindowTitle(QStringLiteral("Выбор устройства"));
    auto* pLayout = new QVBoxLayout(this);
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(QStringLiteral("treeWidget_devices"));
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setHeaderHidden(true);
    m_pList->setColumnCount(3);
    for (const SWiaDevice& device : m_lstDevices)
        new QTreeWidgetItem(m_pList, {device.name, device.description, kindText(device.type)});
    // A port's long path gives way to the kind: the description takes what is left, elided.
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->setTextElideMode(Qt::ElideMiddle);
    m_pList->header()->setStretchLastSection(false);
    m_pList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_pList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_pList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    pLayout->addWidget(m_pList);

    m_pButtons = new QDialogButtonBox(this);
    m_pOk = m_pButtons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    m_pOk->setObjectName(QStringLiteral("pushButton_ok"));
    m_pButtons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("pushButton_cancel"));
    pLayout->addWidget(m_pButtons);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &CDeviceChooser::updateOk);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this,
            [this]
            {
                // A double click accepts under the same condition that enables OK, so an accepted
                // dialog has an id to give.
                if (!chosenId().isEmpty())
                    accept();
            });
    resize(520, 260);
    // Nothing is selected yet, so this first call disables OK until a row is picked.
    updateOk();
}

QString CDeviceChooser::chosenId() const
{
    const QList<QTreeWidgetItem*> lstSelected = m_pList->selectedItems();
    if (lstSelected.isEmpty())
        return {};
    const int nRow = m_pList->indexOfTopLevelItem(lstSelected.first());
    // indexOfTopLevelItem() answers -1 for an item it does not hold; that and an index past the
    // list both end as an empty id, which callers read as no choice.
    return nRow >= 0 && nRow < m_lstDevices.size() ? m_lstDevices.at(nRow).id : QString();
}

QString CDeviceChooser::kindText(int nType)
{
    // Everything but type 1 reads as a camera, a video device (3) included.
    return nType == 1 ? QStringLiteral("Сканер") : QStringLiteral("Цифровая камера");
}

void CDeviceChooser::updateOk()
{
    m_pOk->setEnabled(!chosenId().isEmpty());
}

CDeviceChooser::CHOOSER_RESULT CDeviceChooser::choose(QWidget* pParent, const QList<SWiaDevice>& lstDevices, int nType,
                                                      QString* pId)
{
    CDeviceChooser chooser(lstDevices, nType, pParent);
    // Asked before exec(), so an empty list never appears on the screen; *pId is written only on
    // the way to CR_CHOSEN.
    if (chooser.devices().isEmpty())
        return CR_NONE_AVAILABLE;
    if (chooser.exec() != QDialog::Accepted || chooser.chosenId().isEmpty())
        return CR_CANCELLED;
    if (pId)
        *pId = chooser.chosenId();
    return CR_CHOSEN;
}
