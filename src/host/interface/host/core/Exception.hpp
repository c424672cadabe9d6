#pragma once

#include "host/core/Api.hpp"

#include <exception>
#include <string>

namespace host {

// Root of every failure the host and its modules raise. The message can be changed after construction so that
// an outer layer can add context (a request URL, say) and rethrow the very same object with `throw;`.
class HOST_API Exception : public std::exception {
public:
    explicit Exception(std::string message);
    ~Exception() override;

    const char* what() const noexcept override;
    const std::string& Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    void AppendToMessage(const std::string& text) { FMessage += text; }

private:
    std::string FMessage;
};

// The silent abort: ends an operation without anything being shown or logged.
class HOST_API EAbort : public Exception {
public:
    explicit EAbort(std::string message = "Operation aborted");
    ~EAbort() override;
};

// Raised when an internal precondition does not hold: a caller used an operation out of its order.
class HOST_API EAssertionFailed : public Exception {
public:
    explicit EAssertionFailed(std::string message);
    ~EAssertionFailed() override;
};

// A request may have reached the server, but its answer did not come back: the connection dropped, failed or
// fell silent after the request's last part began to leave and before the final answer's status line and
// headers arrived. Whatever the request asked for may have been done; repeating it may do it twice.
class HOST_API EAnswerLost : public Exception {
public:
    explicit EAnswerLost(std::string message);
    ~EAnswerLost() override;
};

} // namespace host
