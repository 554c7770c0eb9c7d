// The widget tests run on the offscreen platform with one application object for the whole run.
#include "ui/look/WindowStyle.hpp"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowStyle::install();
    return RUN_ALL_TESTS();
}
