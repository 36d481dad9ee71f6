/*
 * Defers the stored function to a later pass of the message loop: request() marks it pending and
 * arms the Waker, and the loop later calls run(). On Linux and BSD the Waker is an eventfd
 * registered with the event loop; writing to it makes it ready, and reading drains it. A 1 ms
 * timer takes over where no descriptor was made or a write fails, and is the only mechanism on
 * other platforms. cancel() clears pending and disarms both.
 */
#include "platform/NextPass.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

namespace corvadine
{
namespace
{
// A short timer: where there is no descriptor to wait on, and should making
// one fail.
struct TimerWaker : private juce::Timer
{
    explicit TimerWaker (std::function<void()> onTime) : callback (std::move (onTime)) {}
    ~TimerWaker() override { stopTimer(); }

    void wake() { startTimer (1); }
    void clear() { stopTimer(); }

private:
    void timerCallback() override { callback(); }
    std::function<void()> callback;
};
} // namespace

#if JUCE_LINUX || JUCE_BSD
// An event counter that the message loop polls with its other descriptors.
struct NextPass::Waker
{
    explicit Waker (NextPass& owner)
        : fd (::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC)),
          fallback ([&owner] { owner.run(); })
    {
        if (fd >= 0)
            juce::LinuxEventLoop::registerFdCallback (fd, [&owner] (int) { owner.run(); });
    }

    ~Waker()
    {
        if (fd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (fd);
            ::close (fd);
        }
    }

    void wake()
    {
        const std::uint64_t one = 1;

        // With no descriptor, or a failed write, the timer wakes the loop instead, so a request
        // still reaches run().
        if (fd < 0 || ::write (fd, &one, sizeof (one)) != (ssize_t) sizeof (one))
            fallback.wake();
    }

    void clear()
    {
        std::uint64_t count = 0;

        if (fd >= 0)
        {
            // Reading resets the counter to zero so the descriptor stops being ready. On the
            // nonblocking descriptor, reading an empty counter fails at once, so the result is
            // ignored.
            [[maybe_unused]] const auto numRead = ::read (fd, &count, sizeof (count));
        }

        // Both paths are disarmed, since either one may have carried the wake.
        fallback.clear();
    }

    int fd = -1;
    TimerWaker fallback;
};
#else
struct NextPass::Waker : public TimerWaker
{
    explicit Waker (NextPass& owner) : TimerWaker ([&owner] { owner.run(); }) {}
};
#endif

NextPass::NextPass (std::function<void()> callback)
    : function (std::move (callback)),
      waker (std::make_unique<Waker> (*this))
{
}

NextPass::~NextPass() = default;

void NextPass::request()
{
    if (pending)
        return;

    pending = true;
    waker->wake();
}

void NextPass::cancel()
{
    if (! pending)
        return;

    pending = false;
    waker->clear();
}

void NextPass::run()
{
    // Disarming comes before the call, so a request() made from inside the function arms a fresh
    // wake rather than having it drained.
    waker->clear();

    // A wake that arrives with nothing pending does nothing.
    if (! std::exchange (pending, false))
        return;

    if (function)
        function();
}
} // namespace corvadine
