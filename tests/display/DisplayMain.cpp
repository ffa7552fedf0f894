#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>
#include <cstdlib>

// The display tests run on Qt's offscreen platform unless told otherwise: no
// window manager, no screen needed.
int main(int argc, char** argv) {
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
