// Actions on a selection of a long animation, through the widget-free parts the animation
// window uses: the clipboard forms and one undo step per action. Prints the time of each
// action, of its undo and of its redo on N frames (default 100,000, the longest animation),
// against the goal of 1 s per action.
//   ./bin/selection_bench [N]
#include "FrameClipboard.h"
#include "SelectionCommands.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QUndoStack>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The call through std::function is part of the measured time, a negligible cost against actions
// reported in tenths of a millisecond.
double timed(const std::function<void()>& action)
{
    const auto start = Clock::now();
    action();
    return msSince(start);
}

// A negative undoMs leaves out both the undo and the redo column, for actions that put no step on
// the stack. The mark needs more than 1000 ms in at least one figure, so exactly 1000.0 still
// passes.
void row(const char* name, double actionMs, double undoMs = -1, double redoMs = -1)
{
    std::printf("%-34s %9.1f", name, actionMs);
    if (undoMs >= 0)
        std::printf(" %9.1f %9.1f", undoMs, redoMs);
    std::printf("%s\n", actionMs > 1000 || undoMs > 1000 || redoMs > 1000 ? "   OVER 1 s" : "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // At least two frames, so that the second half and "all but the first" each have something to
    // delete. Text that atoi can't read gives 0 and so also ends up as 2.
    const int count =
        argc > 1 ? std::clamp(std::atoi(argv[1]), 2, Sequence::MaxFrames) : Sequence::MaxFrames;

    std::vector<Frame> frames(static_cast<std::size_t>(count));
    // The fixed seed gives the same frames on every run with the same count, which keeps runs
    // comparable.
    std::mt19937 random(1);
    for (Frame& f : frames) {
        CubeBuffer cube;
        for (auto& led : cube)
            led = static_cast<std::uint8_t>(random() & 1);
        f = Frame{cube, static_cast<std::uint16_t>(1 + random() % 500)};
    }
    SequenceDocument doc{Sequence(std::move(frames))};
    QUndoStack stack;
    std::printf("%d frames; times in ms\n%-34s %9s %9s %9s\n", count, "action", "action", "undo",
                "redo");

    std::vector<int> all;
    row("select all", timed([&] {
            std::vector<int> indexes(static_cast<std::size_t>(count));
            std::iota(indexes.begin(), indexes.end(), 0);
            all = normalizedSelection(std::move(indexes), count);
        }));

    // Pushes a step and times it, its undo and its redo.
    auto step = [&](const char* name, const std::function<QUndoCommand*()>& make) {
        // Making the command is timed together with the push, and QUndoStack::push() calls the
        // command's redo() at once, so the figure covers both preparing and applying the action.
        // The stack then owns the command.
        const double action = timed([&] {
            QUndoCommand* command = make();
            // Without a command, the undo below would time the step before it under the wrong
            // name.
            if (!command) {
                std::fprintf(stderr, "%s: no command\n", name);
                std::exit(1);
            }
            stack.push(command);
        });
        const double undo = timed([&] { stack.undo(); });
        // The redo also leaves the action applied, so the next step starts from its result.
        const double redo = timed([&] { stack.redo(); });
        row(name, action, undo, redo);
    };

    QMimeData mime;
    row("copy (both forms)", timed([&] { FrameClipboard::put(mime, doc.sequence(), all); }));
    std::printf("  clipboard: %.1f MB own form, %.1f MB text\n",
                double(mime.data(QString::fromLatin1(FrameClipboard::MimeType)).size()) / 1e6,
                double(mime.text().size()) / 1e6);

    // Pasting the whole animation would pass the longest one, so first make room.
    const int half = count / 2;
    std::vector<int> secondHalf(all.begin() + half, all.end());
    step("delete the second half", [&] { return DeleteFramesCommand::make(doc, secondHalf); });
    std::vector<Frame> pasted;
    row("paste: read own form", timed([&] { pasted = FrameClipboard::take(mime); }));
    // Exactly as many frames as were deleted: with 5 frames, half is 2, indexes 2 to 4 go, and 3
    // frames are pasted, which makes 5 again. The indexes in all therefore fit the later steps.
    pasted.resize(static_cast<std::size_t>(count - half));
    // Holds the text alone, so take() can't find the own form here.
    QMimeData text;
    text.setText(mime.text());
    row("paste: read text form", timed([&] { FrameClipboard::take(text); }));
    step("paste after the first frame",
         [&] { return InsertFramesCommand::make(doc, 1, pasted, QStringLiteral("Paste")); });

    step("reverse all", [&] { return ReverseFramesCommand::make(doc, all); });
    for (auto op : {CubeOperation::ShiftLeft, CubeOperation::RotateVertical,
                    CubeOperation::MirrorFrontBack, CubeOperation::Invert}) {
        const CubeTransform transform(op, true);
        // Keeps the bytes alive while step() uses the pointer into them.
        const QByteArray name = transform.name().toUtf8();
        step(name.constData(), [&] { return TransformFramesCommand::make(doc, all, transform); });
    }
    step("set duration of all", [&] { return SetDurationsCommand::make(doc, all, 40); });
    std::vector<int> allButFirst(all.begin() + 1, all.end());
    step("delete all but the first", [&] { return DeleteFramesCommand::make(doc, allButFirst); });
    std::printf("%d steps on the stack\n", stack.count());
    return 0;
}
