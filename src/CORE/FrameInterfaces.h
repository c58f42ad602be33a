#pragma once

// What the command manager asks of objects that are made above CORE (the browser, the export frames, the
// upload process): CORE links none of those folders, so it reaches them through these small interfaces,
// found on a QObject with qobject_cast. Each class lists the interface in Q_INTERFACES. GUI thread.

#include <QList>
#include <QObject>
#include <QtPlugin>

#include "Items/CImageItem.h"

class QWidget;

// The browser's sign-in button: after a successful sign-in it turns into the sign-out button and shows the
// stored login.
class ISignInView
{
public:
    virtual ~ISignInView() = default;
    virtual void showLogin(bool bLoggedIn) = 0;
};

// An export frame: it takes the pictures to export, and signals signal_Exported() when it closes after its
// export.
class IExportFrame
{
public:
    virtual ~IExportFrame() = default;
    // Always true.
    virtual bool loadImages(QList<ImageItemContainer> lstImages) = 0;
};

// The client of the web services as command 12 drives it: signal_Auth(bool) when the sign-in ends,
// signal_Done(bool) when the upload ends. Operations: 0 photo upload, 1 file upload, 2 list the stored
// files, 5 sign in only.
class IServicesProcess
{
public:
    virtual ~IServicesProcess() = default;
    virtual int operation() const = 0;
    virtual QList<ImageItemContainer> items() const = 0;
    // True until setModalProgress(): the automatic mode, whose progress dialogs are not modal.
    virtual bool isModeless() const = 0;
    virtual void setAlbumId(quint64 nAlbumId) = 0;
    virtual void uploadBegin(QWidget* pParent) = 0;
};

Q_DECLARE_INTERFACE(ISignInView, "tarimzel.ISignInView/1")
Q_DECLARE_INTERFACE(IExportFrame, "tarimzel.IExportFrame/1")
Q_DECLARE_INTERFACE(IServicesProcess, "tarimzel.IServicesProcess/1")
