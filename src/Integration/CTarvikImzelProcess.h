#pragma once

// The client of the maker's two web services for one operation: 0 photo upload, 1 file upload, 2 list the
// files stored on the file-hosting service, 5 sign in only. It starts in the automatic mode, whose progress
// dialogs are not modal; setModalProgress() makes them window-modal (the mode of a choice by hand). It
// signals signal_Auth(bool) when the sign-in ends and signal_Done(bool) when the upload ends. GUI thread.

#include <QList>
#include <QObject>
#include <QString>

#include "FrameInterfaces.h"
#include "Items/CImageItem.h"

class QWidget;

class CTarvikImzelProcess : public QObject, public IServicesProcess
{
    Q_OBJECT
    Q_INTERFACES(IServicesProcess)

public:
    CTarvikImzelProcess(int nOperation, QObject* pParent = nullptr);

    void setModalProgress() { m_bModeless = false; }
    void setItems(const QList<ImageItemContainer>& lstItems) { m_lstItems = lstItems; }
    // Starts the sign-in; "force" asks again even with a stored login.
    virtual void authBegin(QWidget* pParent, const QString& strMode);
    // Starts the upload of the stored pictures (for the file service, packing them first).
    void uploadBegin(QWidget* pParent) override;
    void setAlbumId(quint64 nAlbumId) override { m_nAlbumId = nAlbumId; }
    quint64 albumId() const { return m_nAlbumId; }

    int operation() const override { return m_nOperation; }
    QList<ImageItemContainer> items() const override { return m_lstItems; }
    bool isModeless() const override { return m_bModeless; }

signals:
    void signal_Auth(bool bOk);
    void signal_Done(bool bOk);

private:
    int m_nOperation;
    bool m_bModeless = true;
    quint64 m_nAlbumId = 0;
    QList<ImageItemContainer> m_lstItems;
};
