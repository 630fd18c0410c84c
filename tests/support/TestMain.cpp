// The main function of every test executable.
#include <gtest/gtest.h>

#ifdef VYLA_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

namespace vylatest {
void PrepareEnvironment();
void WatchTestStarts();
} // namespace vylatest

int main(int argc, char **argv)
{
    // This runs before the application object is built below, so the XDG and platform variables it
    // sets are already in place when Qt reads them.
    vylatest::PrepareEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    vylatest::WatchTestStarts();
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
