#pragma once

// The filter runs of the command bus: the filter of a command from the filter factory, the image processor
// over a frame's pictures, and the manager's calls passed on to it. Registered once by the installer.

#include "IFilterRunFactory.h"

class CFilterRunFactory : public IFilterRunFactory
{
public:
    CAbstractImageFilter* createFilter(QLM::CMD_IDS eCmd) override;
    CImageProcessor* createProcessor(const QList<ImageItemContainer>& lstImages, CAbstractImageFilter* pFilter,
                                     CMainWindow* pFrame) override;
    QObject* object(CImageProcessor* pProcessor) override;
    void prepareFilter(CImageProcessor* pProcessor) override;
    void applyFilter(CImageProcessor* pProcessor) override;
    void cancelFilter(CImageProcessor* pProcessor, bool bKeepImage) override;
    void pressCancelButton(CImageProcessor* pProcessor) override;
    void mainWindowClosed(CImageProcessor* pProcessor) override;
    QString filterName(CImageProcessor* pProcessor) override;
    void release(CImageProcessor* pProcessor) override;
};

// The program's one factory of filter runs.
CFilterRunFactory& g_filterRunFactory();
