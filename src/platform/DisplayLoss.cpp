#include "platform/DisplayLoss.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <unistd.h>

#include <X11/Xlib.h>

namespace corvadine
{
namespace
{
std::function<void()>* beforeEnd = nullptr;
XIOErrorHandler previousHandler = nullptr;
struct sigaction previousPipeAction {};

int connectionLost (Display*)
{
    // The first thread to find the connection gone ends the process; any
    // other waits here for that.
    static std::atomic<bool> ending { false };

    if (ending.exchange (true))
        for (;;)
            ::pause();

    if (beforeEnd != nullptr && *beforeEnd != nullptr)
        (*beforeEnd)();

    std::fflush (stderr);
    std::_Exit (1);
}
} // namespace

DisplayLoss::DisplayLoss (std::function<void()> beforeTheProcessEnds)
{
    beforeEnd = new std::function<void()> (std::move (beforeTheProcessEnds));
    previousHandler = ::XSetIOErrorHandler (connectionLost);

    // A write into the connection after the server closed its end raises
    // SIGPIPE, whose default ends the process there and then, before the X
    // library reports the broken connection and before anything is written.
    // Ignored, the write fails and the connection's loss comes here.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    ::sigaction (SIGPIPE, &ignore, &previousPipeAction);
}

DisplayLoss::~DisplayLoss()
{
    ::sigaction (SIGPIPE, &previousPipeAction, nullptr);
    ::XSetIOErrorHandler (previousHandler);
    previousHandler = nullptr;
    delete std::exchange (beforeEnd, nullptr);
}
} // namespace corvadine
