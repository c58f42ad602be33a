/*
 * Forwards building and retranslation to the generated form object.
 */
#include "CViewerPanels.h"

#include <QFrame>

#include "ui_viewer_panels.h"

CViewerPanels::CViewerPanels() : m_pui(new Ui::viewer_panels) {}

// Defaulted here, where the form type is complete, as unique_ptr's deleter requires.
CViewerPanels::~CViewerPanels() = default;

void CViewerPanels::setupUi(QFrame* pCarrier)
{
    m_pui->setupUi(pCarrier);
}

void CViewerPanels::retranslateUi(QFrame* pCarrier)
{
    m_pui->retranslateUi(pCarrier);
}
