#pragma once

#include <functional>
#include <memory>

namespace corvadine
{
// Runs a function in a later pass of the message loop: not in the pass that
// asks for it, whatever else that pass still has to do, and after the
// window events and messages that were waiting when it asked. Work spread
// over passes this way leaves the window responsive between its parts (a
// message posted from a message, or a timer that came due meanwhile, may run
// in the same pass as the one before it).
//
// On Linux the message loop waits on file descriptors and serves each ready
// one once a pass: this one's is made ready by request(), and seen by the
// pass after. Elsewhere a short timer stands in. Message thread only.
class NextPass
{
public:
    explicit NextPass (std::function<void()> callback);
    ~NextPass();

    // Asks for one call in a later pass; asking again before it runs changes
    // nothing.
    void request();
    void cancel();
    bool isPending() const noexcept { return pending; }

private:
    void run();

    std::function<void()> function;
    bool pending = false;

    struct Waker;
    std::unique_ptr<Waker> waker;

    NextPass (const NextPass&) = delete;
    NextPass& operator= (const NextPass&) = delete;
};
} // namespace corvadine
