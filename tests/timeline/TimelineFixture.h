#pragma once

// The program's windows as start-up creates them, the animation window shown beside the
// main window, every box going to a recorder.

#include "CubeModel.h"
#include "FrameStrip.h"
#include "PaintBox.h"
#include "RecordingDialogs.h"
#include "SequenceDocument.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "TfrmTimeline.h"
#include "VellmoorApplication.h"

#include <QLabel>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

class TimelineFixture : public ::testing::Test
{
protected:
    RecordingDialogs dialogs;
    AppWindows windows;
    TfrmLEDProject* w = nullptr;
    TfrmTimeline* t = nullptr;

    void SetUp() override
    {
        EditCube.fill(0);
        ViewCube.fill(0);
        app()->setDialogs(&dialogs);
        windows = createAppWindows(dialogs);
        w = windows.main.get();
        t = windows.timeline.get();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        dialogs.clear(); // the 3D view's notice on a machine without OpenGL
    }
    void TearDown() override
    {
        windows = AppWindows();
        app()->setDialogs(nullptr);
    }
    static VellmoorApplication* app()
    {
        return qobject_cast<VellmoorApplication*>(QCoreApplication::instance());
    }

    void openTimeline()
    {
        w->AnimationAction->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
    }
    Sequence& sequence() { return windows.animation->sequence(); }
    QUndoStack& undoStack() { return *windows.undoStack; }
    // Puts a whole animation in place as a file would, outside the undo history.
    void setSequence(Sequence s)
    {
        sequence() = std::move(s);
        windows.animation->sequenceChanged({SequenceChange::Kind::Strip, 0});
    }
    void clickCell(int row, int column)
    {
        QTest::mouseRelease(w->PaintBox1, Qt::LeftButton, {},
                            QPoint(4 + column * 24 + 10, 4 + row * 24 + 10));
    }
    void clickFrame(int frame)
    {
        QTest::mouseClick(t->FrameStrip1->viewport(), Qt::LeftButton, {},
                          t->FrameStrip1->slotRect(frame).center());
    }
    // The editor shows the selected frame: its pattern, the 3D view's copy and the grid.
    void expectEditorShowsSelectedFrame()
    {
        const CubeBuffer& cube = sequence().selectedFrame().cube;
        EXPECT_EQ(EditCube, cube);
        EXPECT_EQ(ViewCube, cube);
        int lit = 0;
        for (int i = 0; i < LayerBytes; ++i)
            lit += cube[static_cast<std::size_t>(w->SelectedLayer() * LayerBytes + i)] != 0;
        w->PaintBox1->repaint();
        EXPECT_EQ(w->Label2->text(), QStringLiteral("LED's on: %1").arg(lit));
    }
};

// A pattern that tells frames apart: frame `n` lights LED n and every LED whose index is a
// multiple of n + 2.
inline CubeBuffer patternFor(int n)
{
    CubeBuffer cube{};
    for (int i = 0; i < CubeBytes; ++i)
        cube[static_cast<std::size_t>(i)] = (i == n || i % (n + 2) == 0) ? 1 : 0;
    return cube;
}

inline Sequence sequenceOf(int count, std::uint16_t durationMs)
{
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back({patternFor(i), durationMs});
    return Sequence(std::move(frames));
}
