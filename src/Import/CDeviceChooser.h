#pragma once

// The device chooser of a device import: the devices of one type in a list to choose from. It always asks,
// even for one device; a list that changes while it is open keeps its rows. GUI thread.

#include <QDialog>
#include <QList>
#include <QString>

#include "WiaDevices.h"

class QDialogButtonBox;
class QPushButton;
class QTreeWidget;

class CDeviceChooser : public QDialog
{
    Q_OBJECT

public:
    enum CHOOSER_RESULT
    {
        CR_CHOSEN = 0,
        CR_CANCELLED = 1,
        CR_NONE_AVAILABLE = 2, // no device of the type: nothing was shown
    };

    // The devices of nType (0 all, 1 scanners, 2 cameras, 3 video) among lstDevices, in their order.
    CDeviceChooser(const QList<SWiaDevice>& lstDevices, int nType, QWidget* pParent);

    // Shows the chooser over the devices of nType and answers the chosen id in *pId.
    static CHOOSER_RESULT choose(QWidget* pParent, const QList<SWiaDevice>& lstDevices, int nType, QString* pId);

    // The rows it shows; the chosen device's id (empty while none is chosen).
    const QList<SWiaDevice>& devices() const { return m_lstDevices; }
    QString chosenId() const;
    QTreeWidget* list() const { return m_pList; }
    QDialogButtonBox* buttons() const { return m_pButtons; }
    QPushButton* okButton() const { return m_pOk; }

    // The word for a device's kind, as the import's folders name it.
    static QString kindText(int nType);

private:
    void updateOk();

    QList<SWiaDevice> m_lstDevices;
    QTreeWidget* m_pList = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
    QPushButton* m_pOk = nullptr;
};
