#pragma once

// The start of a benchmark of widgets: a temporary profile made before the application object, the
// application itself and the settings store, in the order every such benchmark needs them.

#include <QApplication>

namespace tz::test
{
class CGuiBenchApplication
{
public:
    CGuiBenchApplication(int& argc, char** argv);
    CGuiBenchApplication(const CGuiBenchApplication&) = delete;
    CGuiBenchApplication& operator=(const CGuiBenchApplication&) = delete;

    // False, with a line on standard error, when the settings store did not start.
    bool isReady() const { return m_bReady; }
    QApplication& app() { return m_app; }

private:
    // Made first: the profile's folders must be in place before the application object reads them.
    struct SProfile
    {
        SProfile();
    } m_profile;
    QApplication m_app;
    bool m_bReady = false;
};
} // namespace tz::test
