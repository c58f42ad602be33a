/*
 * Forwards to the generated form class, whose full definition the unique_ptr needs where the
 * constructor and destructor are defined.
 */
#include "CEditorForm.h"

#include <QMainWindow>

#include "ui_CEditorFrameClass.h"

CEditorForm::CEditorForm() : m_pui(new Ui::CEditorFrameClass) {}

CEditorForm::~CEditorForm() = default;

void CEditorForm::setupUi(QMainWindow* pWindow)
{
    m_pui->setupUi(pWindow);
}

void CEditorForm::retranslateUi(QMainWindow* pWindow)
{
    m_pui->retranslateUi(pWindow);
}
