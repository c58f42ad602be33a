#include "CTarvikImzelProcess.h"

CTarvikImzelProcess::CTarvikImzelProcess(int nOperation, QObject* pParent) : QObject(pParent), m_nOperation(nOperation)
{
}

void CTarvikImzelProcess::authBegin(QWidget* pParent, const QString& strMode) {}

void CTarvikImzelProcess::uploadBegin(QWidget* pParent) {}
