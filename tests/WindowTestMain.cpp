#include <gtest/gtest.h>

#include <QApplication>

// The window tests need a QApplication. On Linux they run on the offscreen platform unless told
// otherwise, also when CTest lists them at build time; on Windows on the windows platform (under
// Wine on a virtual display), as the program does.
int main(int argc, char** argv) {
#ifndef _WIN32
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
