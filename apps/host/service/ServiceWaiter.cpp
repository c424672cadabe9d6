#include "ServiceWaiter.hpp"

#include "host/core/Exception.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>

namespace hostapp {

TSignalWaiter::TSignalWaiter() {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGTERM);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGHUP);
    sigaddset(&FSignals, SIGQUIT);
    if (const int error = pthread_sigmask(SIG_BLOCK, &FSignals, nullptr); error != 0) {
        throw host::Exception(std::string("The service cannot take its stop signals: ") +
                              std::strerror(error));
    }
}

bool TSignalWaiter::WaitUntil(host::TMonotonicTime deadline) {
    while (!FStopped) {
        const auto left = deadline - host::MonotonicNow();
        if (left <= decltype(left)::zero()) {
            return true;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{
            static_cast<std::time_t>(seconds.count()),
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
        if (sigtimedwait(&FSignals, nullptr, &timeout) >= 0) {
            FStopped = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            throw host::Exception(std::string("The service cannot wait: ") + std::strerror(errno));
        }
    }
    return false;
}

bool TSignalWaiter::StopRequested() {
    if (!FStopped) {
        const timespec now{0, 0};
        FStopped = sigtimedwait(&FSignals, nullptr, &now) >= 0;
    }
    return FStopped;
}

} // namespace hostapp
