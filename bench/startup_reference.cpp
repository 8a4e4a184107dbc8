// The reference for the start-up benchmark: a bare Qt 6 program with a main window holding
// one OpenGL widget that clears, nothing else. Prints "first-frame NS" (CLOCK_MONOTONIC)
// after its first frame was swapped to the screen, then ends.
#include <QApplication>
#include <QMainWindow>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

class ClearingView : public QOpenGLWidget, protected QOpenGLFunctions
{
protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* view = new ClearingView;
    QObject::connect(view, &QOpenGLWidget::frameSwapped, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame %lld\n",
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        _exit(0);
    });
    window.setCentralWidget(view);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
