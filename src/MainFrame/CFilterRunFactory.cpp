/*
 * Passes filter creation and the steps of a filter run straight to the filter provider and the
 * image processor, keeping no state of its own, so the caller holds the processor pointer between
 * calls and must not pass null.
 */
#include "CFilterRunFactory.h"

#include "CImageFilterProvider.h"
#include "CImageProcessor.h"

CAbstractImageFilter* CFilterRunFactory::createFilter(QLM::CMD_IDS eCmd)
{
    return CImageFilterProvider::getInstance().createFilter(eCmd);
}

CImageProcessor* CFilterRunFactory::createProcessor(const QList<ImageItemContainer>& lstImages,
                                                    CAbstractImageFilter* pFilter, CMainWindow* pFrame)
{
    // Each call allocates a new processor, and the factory keeps no pointer to it.
    return new CImageProcessor(lstImages, pFilter, pFrame, nullptr);
}

QObject* CFilterRunFactory::object(CImageProcessor* pProcessor)
{
    // The implicit upcast compiles only where the full class is included; a forward declaration
    // does not show the QObject base.
    return pProcessor;
}

void CFilterRunFactory::prepareFilter(CImageProcessor* pProcessor)
{
    pProcessor->prepareFilter();
}

void CFilterRunFactory::applyFilter(CImageProcessor* pProcessor)
{
    pProcessor->applyFilter();
}

void CFilterRunFactory::cancelFilter(CImageProcessor* pProcessor, bool bKeepImage)
{
    pProcessor->cancelFilter(bKeepImage);
}

void CFilterRunFactory::pressCancelButton(CImageProcessor* pProcessor)
{
    pProcessor->slot_PressCancelButton(true);
}

void CFilterRunFactory::mainWindowClosed(CImageProcessor* pProcessor)
{
    pProcessor->slot_MainWindowClosed();
}

QString CFilterRunFactory::filterName(CImageProcessor* pProcessor)
{
    return pProcessor->filterName();
}

void CFilterRunFactory::release(CImageProcessor* pProcessor)
{
    pProcessor->release();
}

CFilterRunFactory& g_filterRunFactory()
{
    // Built on the first call; later calls return the same object.
    static CFilterRunFactory s_factory;
    return s_factory;
}
