#pragma once

// What the tag panel's tests share: a panel in a shown view, hover and clicks at a button's place, the
// tag selections the panel posts (command 2002) recorded, and the shared animation clock held still so
// that only the ticks a test gives move a fade.

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsSceneHoverEvent>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include "Browser/TextItemsFixture.h"
#include "CCmdManager.h"
#include "Gui/CAnimationTimer.h"
#include "List/CListGraphicsView.h"
#include "List/CTumbTagsViewer.h"
#include "Settings/CSettings.h"
#include "support/GuiFixtures.h"

namespace tz::test
{
// Records the tags of every command 2002 while alive, freeing each copy as the command does.
class CSelectKeywordRecorder
{
public:
    CSelectKeywordRecorder()
    {
        CCmdManager::getInstance().setCommandHandler(QLM::CMD_SELECT_KEYWORD,
                                                     [this](bool bChecked, void* pData)
                                                     {
                                                         auto* pName = static_cast<QString*>(pData);
                                                         m_lstTags << (pName ? *pName : QStringLiteral("<null>"));
                                                         m_lstChecked << bChecked;
                                                         m_lstData << pData;
                                                         delete pName;
                                                         return 0;
                                                     });
    }
    ~CSelectKeywordRecorder() { CCmdManager::getInstance().setCommandHandler(QLM::CMD_SELECT_KEYWORD, {}); }
    CSelectKeywordRecorder(const CSelectKeywordRecorder&) = delete;
    CSelectKeywordRecorder& operator=(const CSelectKeywordRecorder&) = delete;

    QStringList m_lstTags;
    QList<bool> m_lstChecked;
    QList<void*> m_lstData;
};

// The real clock stopped while alive: fades move by the test's ticks alone.
class CStillClock
{
public:
    CStillClock() { CAnimationTimer::getInstance().stop(); }
    ~CStillClock() { CAnimationTimer::getInstance().start(); }
    CStillClock(const CStillClock&) = delete;
    CStillClock& operator=(const CStillClock&) = delete;
};

using SListView = TSceneView<LIST::CListGraphicsView>;

inline QFont chipFont()
{
    QFont font = CSettings::getInstance().value(CSettings::SETTING_FONT_97, QString()).value<QFont>();
    font.setUnderline(true);
    return font;
}
inline int textWidth(const QString& strText)
{
    return QFontMetrics(chipFont()).boundingRect(strText).width();
}
inline int textHeight(const QString& strText)
{
    return QFontMetrics(chipFont()).boundingRect(strText).height();
}

inline void hoverAt(CTumbTagsViewer* pPanel, const QPointF& ptItem, QEvent::Type eType = QEvent::GraphicsSceneHoverMove)
{
    QGraphicsSceneHoverEvent e(eType);
    e.setPos(ptItem);
    e.setScenePos(pPanel->mapToScene(ptItem));
    if (pPanel->scene())
        pPanel->scene()->sendEvent(pPanel, &e);
}

// Over the middle of the button at the position, then a left click there through the view.
inline void clickButton(SListView& sv, CTumbTagsViewer* pPanel, int nPosition)
{
    const QPointF pt = QRectF(pPanel->rects().at(nPosition)).center();
    hoverAt(pPanel, pt);
    QTest::mouseClick(sv.view.viewport(), Qt::LeftButton, Qt::NoModifier, sv.view.mapFromScene(pPanel->mapToScene(pt)));
}

class CTagChipsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(prepareSettingsServices()); }

    // A panel of the width at (20, 30) in the view's scene, clickable unless said otherwise.
    CTumbTagsViewer* addPanel(SListView& sv, int nWidth, const QStringList& lstTags, bool bClickable = true,
                              double* pdOpacity = nullptr)
    {
        auto* pPanel = new CTumbTagsViewer(nullptr, nWidth, pdOpacity, true, bClickable, nullptr);
        pPanel->setPos(20, 30);
        sv.scene.addItem(pPanel);
        pPanel->setTags(lstTags);
        return pPanel;
    }

    static QStringList numberedTags(int nCount)
    {
        static const char* s_aNames[] = {"море",   "закат", "пляж",   "Комарово", "лето",  "семья", "2026",
                                         "отпуск", "песок", "чайки",  "берег",    "вечер", "сосны", "залив",
                                         "дача",   "ветер", "облака", "солнце",   "волны", "камни"};
        QStringList lst;
        for (int i = 0; i < nCount; ++i)
            lst << QString::fromUtf8(s_aNames[i % 20]) + (i >= 20 ? QString::number(i) : QString());
        return lst;
    }

    CStillClock m_clock;
};
} // namespace tz::test
