#include "ServiceWaiter.hpp"

#include "host/core/Exception.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace hostapp {

namespace {

// Poll's time-out for what is left until `deadline`, rounded up so that a wait never ends just before it.
int TimeoutMs(std::chrono::microseconds left) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<std::int64_t>(milliseconds, std::numeric_limits<int>::max()));
}

// Whether a watched descriptor (all but the first, the signals') can be read. One closed under the wait (a
// connection given up) tells nothing any more, and poll would report it at once again and again: it is left
// out of the rest of the wait.
bool WatchedReady(std::vector<pollfd>& descriptors) {
    bool ready = false;
    for (std::size_t i = 1; i < descriptors.size(); ++i) {
        if ((descriptors[i].revents & POLLNVAL) != 0) {
            descriptors[i].fd = -1;
        } else if (descriptors[i].revents != 0) {
            ready = true;
        }
    }
    return ready;
}

} // namespace

TSignalWaiter::TSignalWaiter() {
    sigemptyset(&FSignals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        sigaddset(&FSignals, signal);
    }
    if (const int error = pthread_sigmask(SIG_BLOCK, &FSignals, nullptr); error != 0) {
        throw host::Exception(std::string("The service cannot take its stop signals: ") +
                              std::strerror(error));
    }
    FSignalDescriptor = ::signalfd(-1, &FSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (FSignalDescriptor < 0) {
        throw host::Exception(std::string("The service cannot take its stop signals: ") +
                              std::strerror(errno));
    }
}

TSignalWaiter::~TSignalWaiter() {
    ::close(FSignalDescriptor);
}

bool TSignalWaiter::TakeSignal() {
    signalfd_siginfo information{};
    return ::read(FSignalDescriptor, &information, sizeof information) == sizeof information;
}

bool TSignalWaiter::WaitUntil(host::TMonotonicTime deadline) {
    std::vector<pollfd> descriptors{{FSignalDescriptor, POLLIN, 0}};
    for (const int watched : FWatched) {
        descriptors.push_back({watched, POLLIN, 0});
    }
    while (!FStopped) {
        const auto left = deadline - host::MonotonicNow();
        if (left <= decltype(left)::zero()) {
            return true;
        }
        const int ready = ::poll(descriptors.data(), descriptors.size(), TimeoutMs(left));
        if (ready < 0 && errno != EINTR) {
            throw host::Exception(std::string("The service cannot wait: ") + std::strerror(errno));
        }
        if (ready <= 0) {
            continue;
        }
        if ((descriptors[0].revents & POLLIN) != 0 && TakeSignal()) {
            FStopped = true;
        } else if (WatchedReady(descriptors)) {
            return true;
        }
    }
    return false;
}

bool TSignalWaiter::StopRequested() {
    if (!FStopped) {
        FStopped = TakeSignal();
    }
    return FStopped;
}

} // namespace hostapp
