// The input log writer under failing writes: a full device, a file that stops growing at a size
// limit (RLIMIT_FSIZE, with SIGXFSZ ignored: the write fails with EFBIG). Every failure is kept
// in error() and closes the file, whether it shows at a flush or only at the close.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "glfw/input_log.h"

namespace {

using glfw2::input_log::entry;
using glfw2::input_log::writer;

// Limits the size of files this process writes until destroyed.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

entry cursor_entry(long frame)
{
    entry e;
    e.frame = frame;
    e.event.type = glfw2::input::event_type::cursor;
    e.event.x = 123.25;
    e.event.y = 456.5;
    return e;
}

std::string temp_path()
{
    std::string path = testing::TempDir() + "input_log_writer.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0)
        close(fd);
    return path;
}

TEST(InputLogWriter, AFullDeviceFailsTheOpen)
{
    writer w;
    EXPECT_FALSE(w.open("/dev/full"));
    EXPECT_TRUE(w.created());
    EXPECT_EQ(ENOSPC, w.error());
    EXPECT_FALSE(w.is_open());

    EXPECT_FALSE(w.open("/nonexistent/dir/log"));
    EXPECT_FALSE(w.created());
    EXPECT_EQ(ENOENT, w.error());
}

TEST(InputLogWriter, AFailedFlushEndsTheRecording)
{
    const std::string path = temp_path();
    writer w;
    ASSERT_TRUE(w.open(path));
    {
        const file_size_limit limit(200);
        for (long frame = 0; frame < 20; ++frame) // far more than 200 bytes
            w.write(cursor_entry(frame));
        w.flush();
    }
    EXPECT_EQ(EFBIG, w.error());
    EXPECT_FALSE(w.is_open());
    w.write(cursor_entry(21)); // nothing more happens
    w.close();
    EXPECT_EQ(EFBIG, w.error());
    unlink(path.c_str());
}

TEST(InputLogWriter, AFailureAtTheCloseIsKept)
{
    const std::string path = temp_path();
    writer w;
    ASSERT_TRUE(w.open(path));
    w.write(cursor_entry(1));
    w.flush();
    EXPECT_EQ(0, w.error());
    {
        const file_size_limit limit(40);
        w.write(cursor_entry(2)); // buffered: the close writes it
        w.close();
    }
    EXPECT_EQ(EFBIG, w.error());
    // A new file starts with no error.
    ASSERT_TRUE(w.open(path));
    w.close();
    EXPECT_EQ(0, w.error());
    unlink(path.c_str());
}

// A recording on the fixed clock notes its rate in a comment that the reader gives back; a
// recording on the real clock writes none, and a log without the note reads as rate 0.
TEST(InputLogWriter, TheFixedClocksRateIsNotedAndReadBack)
{
    const std::string path = temp_path();
    for (int fps : {60, 0}) {
        writer w;
        ASSERT_TRUE(w.open(path, fps));
        w.write(cursor_entry(3));
        w.close();
        std::vector<entry> entries;
        std::string error;
        int recorded_fps = -1;
        ASSERT_TRUE(glfw2::input_log::read(path, entries, error, &recorded_fps)) << error;
        EXPECT_EQ(fps, recorded_fps);
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(3, entries[0].frame);
    }
    unlink(path.c_str());
}

} // namespace
