#pragma once

// A browser frame over the process's catalogue, with the services its menus need: what the frame tests
// share (the frame made anew, its parts found by name, the list's load awaited).

#include <QPointer>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "Browser/Trees/TreeViewFixture.h"
#include "BrowserServices.h"
#include "Frame/CBrowserFrame.h"
#include "List/CListGraphicsView.h"
#include "Settings/CSettings.h"

namespace tz::test
{
// The pictures' ids, comma-separated, in their order.
inline QString idsText(const QList<ImageItemContainer>& lst)
{
    QStringList lstIds;
    for (const ImageItemContainer& image : lst)
        lstIds << QString::number(image->id());
    return lstIds.join(QLatin1Char(','));
}

class CBrowserFrameTest : public CTreeViewTest
{
protected:
    void SetUp() override
    {
        CTreeViewTest::SetUp();
        ASSERT_TRUE(prepareBrowserServices());
    }
    // A fixture that resets hooks the frame may still use deletes the frame before them.
    void TearDown() override
    {
        delete m_pFrame.data();
        CTreeViewTest::TearDown();
    }
    CBrowserFrame* build()
    {
        delete m_pFrame.data();
        m_pFrame = new CBrowserFrame;
        return m_pFrame.data();
    }
    static CSettings& store() { return CSettings::getInstance(); }
    template <class T = QWidget> T* part(const char* szName) const
    {
        T* p = m_pFrame->findChild<T*>(QString::fromLatin1(szName));
        EXPECT_NE(p, nullptr) << szName;
        return p;
    }
    LIST::CListGraphicsView* list() const { return part<LIST::CListGraphicsView>("graphicsView_ListImges_main"); }
    ::testing::AssertionResult waitLoaded(QSignalSpy& loaded) { return waitListLoaded(list(), loaded); }

    QPointer<CBrowserFrame> m_pFrame;
};
} // namespace tz::test
