// The recovery copy written off the UI thread: handing a snapshot over writes nothing on the
// caller's thread, later edits never reach a snapshot already taken, only the newest of the
// snapshots waiting is written, removing drops what waits, failures are reported once, and
// waiting for the writer returns only with the copy on disk.
#include "RecoveryWriter.h"

#include "LedseqFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>

namespace {

Sequence framesMarked(std::uint8_t mark, int count = 3)
{
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) {
        CubeBuffer cube{};
        cube[static_cast<std::size_t>(i % CubeBytes)] = mark;
        frames.push_back({cube, 50});
    }
    return Sequence(std::move(frames));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps every job until the test runs it, on the test's own thread.
struct HeldJobs
{
    std::deque<std::function<void()>> jobs;
    RecoveryWriter::Executor executor()
    {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void runAll()
    {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
};

class RecoveryWriterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecoveryStore store{dir.filePath(QStringLiteral("recovery")), 5151};
    HeldJobs held;
};

TEST_F(RecoveryWriterTest, ASnapshotIsWrittenByTheJobNotByTheCallerAndLaterEditsStayOut)
{
    RecoveryWriter writer(store, held.executor());
    Sequence animation = framesMarked(1);
    writer.write(animation, {QStringLiteral("/shows/a.ledseq"), {}, 2});
    EXPECT_TRUE(writer.busy());
    EXPECT_FALSE(store.hasOwnFile()) << "nothing written on the caller's thread";
    ASSERT_EQ(held.jobs.size(), 1u);
    // Edited after the handover, while the write has not run: the copy holds the snapshot.
    animation.setCube(0, framesMarked(9).frame(0).cube);
    held.runAll();
    EXPECT_FALSE(writer.busy());
    EXPECT_EQ(readFile(store.ownFile()), LedseqFormat::toBytes(framesMarked(1)));
    RecoveryStore::Context context;
    RecoveryStore::read({store.ownFile(), {}, nullptr}, &context);
    EXPECT_EQ(context, (RecoveryStore::Context{QStringLiteral("/shows/a.ledseq"), {}, 2}));
}

TEST_F(RecoveryWriterTest, SnapshotsHandedOverWhileOneWaitsLeaveOnlyTheNewest)
{
    RecoveryWriter writer(store, held.executor());
    for (std::uint8_t mark = 1; mark <= 4; ++mark)
        writer.write(framesMarked(mark), {});
    EXPECT_EQ(held.jobs.size(), 1u) << "one job drains whatever waits";
    held.runAll();
    EXPECT_EQ(readFile(store.ownFile()), LedseqFormat::toBytes(framesMarked(4)));
    // The next one after a finished write starts a job again.
    writer.write(framesMarked(5), {});
    ASSERT_EQ(held.jobs.size(), 1u);
    held.runAll();
    EXPECT_EQ(readFile(store.ownFile()), LedseqFormat::toBytes(framesMarked(5)));
}

TEST_F(RecoveryWriterTest, RemovingDropsTheWaitingSnapshotAndTheCopy)
{
    RecoveryWriter writer(store, held.executor());
    writer.write(framesMarked(1), {});
    held.runAll();
    ASSERT_TRUE(store.hasOwnFile());
    writer.write(framesMarked(2), {});
    // The job has not run yet; it must find nothing to write once it does.
    std::thread runner([&] { held.runAll(); });
    writer.remove();
    runner.join();
    EXPECT_FALSE(store.hasOwnFile());
    EXPECT_FALSE(QFileInfo::exists(RecoveryStore::contextFileOf(store.ownFile())));
    EXPECT_FALSE(writer.busy());
}

TEST_F(RecoveryWriterTest, AFailedWriteIsReportedOnceAndTheNextOneWorks)
{
    RecoveryWriter writer(store, held.executor());
    ASSERT_TRUE(QDir().mkpath(store.ownFile() + QStringLiteral("/in-the-way")));
    writer.write(framesMarked(1), {});
    held.runAll();
    const std::optional<QString> error = writer.takeError();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(store.ownFile())) << error->toStdString();
    EXPECT_FALSE(writer.takeError().has_value());
    ASSERT_TRUE(QDir(store.ownFile()).removeRecursively());
    writer.write(framesMarked(2), {});
    held.runAll();
    EXPECT_FALSE(writer.takeError().has_value());
    EXPECT_EQ(readFile(store.ownFile()), LedseqFormat::toBytes(framesMarked(2)));
}

TEST_F(RecoveryWriterTest, WaitingForTheWriterReturnsWithTheCopyOnDisk)
{
    // The write runs on a thread that starts only once the caller is about to wait.
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::vector<std::thread> threads;
    RecoveryWriter writer(store, [&](std::function<void()> job) {
        threads.emplace_back([open, job = std::move(job)] {
            open.wait();
            job();
        });
    });
    const Sequence big = framesMarked(7, 2000);
    writer.write(big, {});
    EXPECT_TRUE(writer.busy());
    gate.set_value();
    writer.waitForIdle();
    EXPECT_FALSE(writer.busy());
    EXPECT_EQ(readFile(store.ownFile()), LedseqFormat::toBytes(big));
    for (std::thread& t : threads)
        t.join();
}

TEST_F(RecoveryWriterTest, ItsOwnThreadWritesAndTheWriterWaitsForItWhenItGoes)
{
    const Sequence big = framesMarked(3, 5000);
    {
        RecoveryWriter writer(store);
        writer.write(framesMarked(1), {});
        writer.write(big, {});
    }
    EXPECT_EQ(readFile(store.ownFile()), LedseqFormat::toBytes(big));
}

} // namespace
