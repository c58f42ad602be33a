#pragma once

// The date navigator's pages over the process's catalogue: pictures filed into the calendar on the days a
// test names, a stand-in for the navigator view that records which of its slots the cells reached, and a
// graphics view that shows a page the way the navigator does.

#include <QDateTime>
#include <QGraphicsView>
#include <QList>
#include <QObject>
#include <QWidget>

#include <memory>

#include "CORE/Provider/EditingFixture.h"
#include "Trees/CCalendarBody.h"
#include "Trees/CCalendarButton.h"
#include "Trees/CCalendarScene.h"
#include "tools/FileTime.h"

namespace tz::test
{
// The slots a page wires its cells to, each recording the cell that reached it.
class CFakeCalendarView : public QWidget
{
    Q_OBJECT

public:
    struct SCall
    {
        QString strSlot;
        CCalendarButton* pCell = nullptr;
    };
    QList<SCall> m_lstCalls;

    QStringList reached() const
    {
        QStringList lst;
        for (const SCall& call : m_lstCalls)
            lst << call.strSlot;
        return lst;
    }

public slots:
    void slot_ItemClicked() { record(QStringLiteral("clicked")); }
    void slot_clickedLeftButton() { record(QStringLiteral("left")); }
    void slot_clickedRightButton() { record(QStringLiteral("right")); }

private:
    void record(const QString& strSlot) { m_lstCalls.append({strSlot, qobject_cast<CCalendarButton*>(sender())}); }
};

class CCalendarTest : public CEditingTest
{
protected:
    // A picture filed into the calendar on that day, as the catalogue files one with that date taken.
    quint64 takenOn(const QDate& date, const QString& strFolder = QString())
    {
        const quint64 nImage =
            picture(strFolder, QStringLiteral("taken_%1_%2.jpg").arg(date.toString(Qt::ISODate)).arg(++m_nPictures));
        const qint64 nTime = g_dateTimeToFileTime(QDateTime(date, QTime(12, 0), Qt::UTC));
        db().setMetadataW(nImage, COvideraDB::DBI_IMAGE, QLM::MF_DATE_TAKEN, QString::number(nTime), quint64(nTime));
        db().makeCalendarEntry(nImage);
        return nImage;
    }
    void takenOn(const QDate& date, int nCount)
    {
        for (int i = 0; i < nCount; ++i)
            takenOn(date);
    }

    // A page at (10, 30) of a scene shown in a view, as the navigator places its page under the header.
    CCalendarBody* showPage(QLM::CALENDAR_STATE eState, const CCalendarDate& date, int nWidth = 280, int nHeight = 180)
    {
        m_pScene = std::make_unique<CCalendarScene>(0, 0, nWidth + 20, nHeight + 40);
        m_pPage = new CCalendarBody(eState, date, nWidth, nHeight, nullptr, &m_oView);
        m_pPage->setPos(10, 30);
        m_pScene->addItem(m_pPage);
        m_pGraphicsView = std::make_unique<QGraphicsView>(m_pScene.get());
        m_pGraphicsView->setFrameShape(QFrame::NoFrame);
        m_pGraphicsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pGraphicsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pGraphicsView->setFixedSize(nWidth + 20, nHeight + 40);
        m_pGraphicsView->setSceneRect(m_pScene->sceneRect());
        return m_pPage;
    }
    // The global point of a scene point in the shown view.
    QPoint globalOf(const QPointF& ptScene) const
    {
        return m_pGraphicsView->viewport()->mapToGlobal(m_pGraphicsView->mapFromScene(ptScene));
    }
    CCalendarButton* cell(const QDate& date) const
    {
        CCalendarButton* pCell = m_pPage->buttonByDate(CCalendarDate(date, QLM::CS_DAY));
        EXPECT_NE(pCell, nullptr) << qPrintable(date.toString());
        return pCell;
    }

    void TearDown() override
    {
        m_pGraphicsView.reset();
        m_pScene.reset();
        CEditingTest::TearDown();
    }

    static CCalendarDate year(int nYear) { return CCalendarDate(QDate(nYear, 1, 1), QLM::CS_YEAR); }
    static CCalendarDate month(int nYear, int nMonth) { return CCalendarDate(QDate(nYear, nMonth, 1), QLM::CS_MONTH); }
    static CCalendarDate day(int nYear, int nMonth, int nDay)
    {
        return CCalendarDate(QDate(nYear, nMonth, nDay), QLM::CS_DAY);
    }
    static CCalendarDate decade(int nYear)
    {
        CCalendarDate date(QLM::CS_DECADE);
        date.setDecade(nYear);
        return date;
    }
    static CCalendarDate century(int nYear)
    {
        CCalendarDate date(QLM::CS_CENTURY);
        date.setCentury(nYear);
        return date;
    }

    CFakeCalendarView m_oView;
    std::unique_ptr<CCalendarScene> m_pScene;
    std::unique_ptr<QGraphicsView> m_pGraphicsView;
    CCalendarBody* m_pPage = nullptr; // owned by the scene
    int m_nPictures = 0;
};
} // namespace tz::test
