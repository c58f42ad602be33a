#pragma once

// A window of the test's own (TFrame, offering the slots the form binds by name) with a generated form
// (TUi) set up on it, and the lookups the form tests share.

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "support/GuiFixtures.h"

namespace tz::test
{
template <class TFrame, class TUi> class CFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepareSettingsServices());
        m_pFrame = std::make_unique<TFrame>();
        m_ui.setupUi(m_pFrame.get());
    }
    void TearDown() override { m_pFrame.reset(); }

    template <class T = QWidget> T* find(const char* szName) const
    {
        return m_pFrame->template findChild<T*>(QLatin1String(szName));
    }
    static int fixedHeight(QWidget* p) { return p->minimumHeight() == p->maximumHeight() ? p->minimumHeight() : -1; }
    static int fixedWidth(QWidget* p) { return p->minimumWidth() == p->maximumWidth() ? p->minimumWidth() : -1; }

    std::unique_ptr<TFrame> m_pFrame;
    TUi m_ui;
};
} // namespace tz::test
