/*
 * Owns the generated form object and passes the building and translating of the main window to it.
 */
#include "CBrowserForm.h"

#include <QMainWindow>

#include "ui_CBrowserFrame.h"

CBrowserForm::CBrowserForm() : m_pui(new Ui::CBrowserFrameClass) {}

CBrowserForm::~CBrowserForm() = default;

void CBrowserForm::setupUi(QMainWindow* pWindow)
{
    m_pui->setupUi(pWindow);
}

void CBrowserForm::retranslateUi(QMainWindow* pWindow)
{
    m_pui->retranslateUi(pWindow);
}
