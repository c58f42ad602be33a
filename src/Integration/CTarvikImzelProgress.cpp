#include "CTarvikImzelProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

CTarvikImzelProgress::CTarvikImzelProgress(QWidget* parent, bool bPhotoMode)
    : QDialog(parent), m_bPhotoMode(bPhotoMode), m_pPicture(new QLabel(this)), m_pLine1(new QLabel(this)),
      m_pLine2(new QLabel(this)), m_pBar(new QProgressBar(this)), m_pCancel(new QPushButton(tr("Отмена"), this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(bPhotoMode ? tr("Загрузка фотографий") : tr("Загрузка архива"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pTop = new QHBoxLayout;
    pTop->addWidget(m_pPicture);
    auto* pLines = new QVBoxLayout;
    pLines->addWidget(m_pLine1);
    pLines->addWidget(m_pLine2);
    pTop->addLayout(pLines, 1);
    pLayout->addLayout(pTop);
    pLayout->addWidget(m_pBar);
    m_pBar->setRange(0, 100);
    pLayout->addWidget(m_pCancel, 0, Qt::AlignHCenter);
    VERIFY(g_connect(m_pCancel, SIGNAL(clicked()), this, SLOT(cancel())));
}

int CTarvikImzelProgress::percent() const
{
    return m_pBar->value();
}

QString CTarvikImzelProgress::line1() const
{
    return m_pLine1->text();
}

QString CTarvikImzelProgress::line2() const
{
    return m_pLine2->text();
}

void CTarvikImzelProgress::slot_ChangePhoto(const QPixmap& pixPreview, const QString& strLine1, const QString& strLine2)
{
    m_pPicture->setPixmap(pixPreview);
    m_pLine1->setText(strLine1);
    m_pLine2->setText(strLine2);
}

void CTarvikImzelProgress::slot_Progress(int nPercent, qint64 nDone, qint64 nTotal, uint nStartTime)
{
    m_pBar->setValue(qBound(0, nPercent, 100));
}

void CTarvikImzelProgress::cancel()
{
    if (m_bCanceled)
        return;
    m_bCanceled = true;
    emit signal_Cancel();
}

void CTarvikImzelProgress::closeEvent(QCloseEvent* pEvent)
{
    if (!m_bCanceled)
        cancel();
    QDialog::closeEvent(pEvent);
}
