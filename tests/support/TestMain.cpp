// Main of every test program: each process gets its own empty profile (XDG folders and HOME under a
// temporary folder) and an offscreen Qt application, so no test touches a real profile or display.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    tz::test::prepareProcessEnvironment();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
