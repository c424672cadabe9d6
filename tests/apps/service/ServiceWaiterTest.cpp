#include "ServiceWaiter.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

namespace hostapp {
namespace {

using namespace std::chrono_literals;

struct TPipe {
    int Read = -1;
    int Write = -1;
    TPipe() {
        int ends[2];
        if (::pipe(ends) == 0) {
            Read = ends[0];
            Write = ends[1];
        }
    }
    ~TPipe() {
        for (const int end : {Read, Write}) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
};

// Waits for `wait` at most and says how long it took.
std::chrono::milliseconds TimedWait(TSignalWaiter& waiter, std::chrono::milliseconds wait) {
    const auto start = host::MonotonicNow();
    EXPECT_TRUE(waiter.WaitUntil(start + wait));
    return std::chrono::duration_cast<std::chrono::milliseconds>(host::MonotonicNow() - start);
}

// A connection given up while the service waits (the database's notice connection): its descriptor, closed
// under the wait, must not end the wait at once, again and again.
TEST(ServiceWaiter, ADescriptorClosedUnderTheWaitDoesNotEndIt) {
    TSignalWaiter waiter;
    TPipe pipe;
    waiter.Watch({pipe.Read});
    ::close(pipe.Read);
    pipe.Read = -1;
    EXPECT_GE(TimedWait(waiter, 300ms), 290ms);
}

TEST(ServiceWaiter, AReadableDescriptorEndsTheWaitAtOnce) {
    TSignalWaiter waiter;
    TPipe pipe;
    TPipe closed;
    waiter.Watch({closed.Read, pipe.Read});
    ::close(closed.Read);
    closed.Read = -1;
    ASSERT_EQ(::write(pipe.Write, "x", 1), 1);
    EXPECT_LT(TimedWait(waiter, 5000ms), 1000ms);
}

} // namespace
} // namespace hostapp
