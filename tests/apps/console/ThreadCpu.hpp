#pragma once

#include <ctime>
#include <string>

namespace console_test {

// The CPU time the calling thread has used, in seconds: what a piece of work costs, however busy the machine
// is with others.
inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The hostile body of 2 MB: "--a" and "\r\n\r\n--a" again and again, each an empty part head that a reader
// going once over the body per part turns into quadratic work.
inline std::string HostileMultipartBody() {
    std::string body = "--a";
    while (body.size() < 2 * 1024 * 1024) {
        body += "\r\n\r\n--a";
    }
    return body;
}

} // namespace console_test
