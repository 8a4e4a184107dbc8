// GoogleTest main for tests of libraries that need Qt's core application object but no
// windows: the JavaScript engine refuses to start without one.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
