// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "platform/DisplayLoss.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

using namespace corvadine;

namespace
{
// An X server of the test's own, which it can stop; its display number, or -1.
struct OwnServer
{
    pid_t pid = -1;
    int number = -1;

    OwnServer()
    {
        int fds[2];

        if (::pipe (fds) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
        {
            ::close (fds[0]);
            const auto devNull = ::open ("/dev/null", O_WRONLY);
            ::dup2 (devNull, 1);
            ::dup2 (devNull, 2);
            const auto fd = std::to_string (fds[1]);
            ::execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24",
                      "-nolisten", "tcp", (char*) nullptr);
            std::_Exit (127);
        }

        ::close (fds[1]);
        char text[16] {};
        const auto count = ::read (fds[0], text, sizeof (text) - 1);
        ::close (fds[0]);

        if (count > 0)
            number = std::atoi (text);
    }

    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            pid = -1;
        }
    }

    ~OwnServer() { stop(); }
};

// Connects to a server, stops it, and asks it something. The X library
// looks for the server's end before it writes, so the first write that meets
// the closed connection is made here by hand, as happens when the server
// stops between that look and the write (a repaint under way, say).
[[noreturn]] void talkToAServerThatStopped()
{
    OwnServer server;

    if (server.number < 0)
    {
        std::fprintf (stderr, "no server\n");
        std::_Exit (3);
    }

    const auto name = ":" + std::to_string (server.number);
    auto* display = ::XOpenDisplay (name.c_str());

    if (display == nullptr)
    {
        std::fprintf (stderr, "no connection\n");
        std::_Exit (3);
    }

    DisplayLoss watch ([] { std::fprintf (stderr, "written before the end\n"); });
    server.stop();

    const char request[4] {};
    [[maybe_unused]] const auto written = ::write (ConnectionNumber (display), request, sizeof (request));

    for (int i = 0; i < 100; ++i)
    {
        ::XNoOp (display);
        ::XSync (display, False);
    }

    std::fprintf (stderr, "the lost connection went unnoticed\n");
    std::_Exit (4);
}
} // namespace

// A write into the broken connection must not end the process with SIGPIPE
// before the watch has run: the document is written on the way out.
TEST (DisplayLoss, AWriteIntoALostConnectionRunsTheWatchAndEndsWithOne)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (talkToAServerThatStopped(), testing::ExitedWithCode (1), "written before the end");
}
