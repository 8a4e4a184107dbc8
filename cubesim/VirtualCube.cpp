#include "VirtualCube.h"

#include "CubeModel.h"
#include "Panel.h"
#include "QtUserDialogs.h"
#include "RotationState.h"
#include "TOpenGL.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace cubesim {

namespace {

// As often as the editor redraws its view.
constexpr int FrameIntervalMs = 30;
constexpr int MouseRotationModeValue = 3;

class VirtualCubeWindow : public QWidget
{
public:
    explicit VirtualCubeWindow(UserDialogs& dialogs)
    {
        setWindowTitle(QString::fromLatin1(VirtualCubeTitle));
        resize(480, 480);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_panel = new Panel(this);
        m_panel->setObjectName(QStringLiteral("OpenGLPanel"));
        m_panel->setColor(Qt::black);
        m_panel->setTextColor(Qt::white);
        layout->addWidget(m_panel);
        // Dragging turns the cube as in the editor's "Mouse Rotation".
        RotationMode = MouseRotationModeValue;
        connect(m_panel, &Panel::mouseMoved, this,
                [](Qt::MouseButtons b, Qt::KeyboardModifiers m, int x, int y) {
                    MouseRotationMove(b, m, x, y);
                });
        connect(m_panel, &Panel::resized, this, [this](int w, int h) {
            if (m_view)
                m_view->Resize(w, h);
        });
        m_timer.setInterval(FrameIntervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_view && m_view->Ready())
                m_view->RenderFrame();
        });
        show();
        m_view = std::make_unique<TOpenGL>(m_panel, m_panel->width(), m_panel->height(), dialogs);
        if (m_view->Ready())
            m_timer.start();
        else
            m_panel->setCaption(QStringLiteral("No OpenGL support!"));
    }
    ~VirtualCubeWindow() override
    {
        m_timer.stop();
        m_view.reset();
    }

    void showFrame(const Frame& editor)
    {
        std::copy(editor.begin(), editor.end(), ViewCube.begin());
    }

private:
    Panel* m_panel = nullptr;
    std::unique_ptr<TOpenGL> m_view;
    QTimer m_timer;
};

} // namespace

int RunVirtualCube(int& argc, char** argv, const std::function<void()>& serve,
                   std::function<void(const Frame&)>& frameSink)
{
    QApplication app(argc, argv);
    QtUserDialogs dialogs;
    VirtualCubeWindow window(dialogs);
    // The sockets wait in poll() on a thread of their own, so a frame or a command is taken
    // the moment it arrives instead of on a timer's next tick; frames reach the window through
    // its event loop, which alone touches the view.
    frameSink = [&window](const Frame& editor) {
        QMetaObject::invokeMethod(&window, [&window, editor] { window.showFrame(editor); });
    };
    std::atomic<bool> closing = false;
    std::thread serving([&] {
        while (!closing.load())
            serve();
    });
    // Tests and scripts wait for this line before they look at the window.
    std::printf("showing %s\n", VirtualCubeTitle);
    std::fflush(stdout);
    const int result = app.exec();
    closing = true;
    serving.join();
    frameSink = nullptr;
    return result;
}

} // namespace cubesim
