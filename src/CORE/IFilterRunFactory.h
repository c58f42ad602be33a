#pragma once

// How the command manager makes and drives a filter run without linking the image processing: the main
// frame library registers one factory that builds the filter of a command and the image processor over a
// frame's pictures, and passes the manager's calls on to that processor. The manager holds each processor
// by one reference, which release() gives back. GUI thread.

#include <QList>
#include <QString>

#include "Items/CImageItem.h"
#include "QLM.h"

class CAbstractImageFilter;
class CImageProcessor;
class CMainWindow;
class QObject;

class IFilterRunFactory
{
public:
    virtual ~IFilterRunFactory() = default;

    // A new filter for the command, null for a command without one; the caller gets its creation reference.
    virtual CAbstractImageFilter* createFilter(QLM::CMD_IDS eCmd) = 0;
    // A new processor of the filter over the pictures for the frame; it keeps its own reference on the
    // filter, and the caller gets the processor's creation reference.
    virtual CImageProcessor* createProcessor(const QList<ImageItemContainer>& lstImages, CAbstractImageFilter* pFilter,
                                             CMainWindow* pFrame) = 0;
    // The processor as the sender of signal_PrepareDone(bool, CMainWindow*) and signal_ApplyDone(CMainWindow*).
    virtual QObject* object(CImageProcessor* pProcessor) = 0;
    // Shows the filter's panel in the frame, or reports the preparation done at once.
    virtual void prepareFilter(CImageProcessor* pProcessor) = 0;
    // Starts the application as a background task.
    virtual void applyFilter(CImageProcessor* pProcessor) = 0;
    virtual void cancelFilter(CImageProcessor* pProcessor, bool bKeepImage) = 0;
    // The panel's cancel: hides the panel and reports the preparation cancelled.
    virtual void pressCancelButton(CImageProcessor* pProcessor) = 0;
    // The frame closes: waits for the running step and cancels.
    virtual void mainWindowClosed(CImageProcessor* pProcessor) = 0;
    virtual QString filterName(CImageProcessor* pProcessor) = 0;
    virtual void release(CImageProcessor* pProcessor) = 0;
};
