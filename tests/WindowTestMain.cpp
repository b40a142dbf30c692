#include <gtest/gtest.h>

#include <QApplication>

// The window tests need a QApplication. They run on the offscreen platform unless told otherwise,
// also when CTest lists them at build time.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
