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

// A request whose body (or part of it) went out, and whose answer was then lost: the server may have acted on
// it. Whoever sent it must not simply send it again.
class HOST_API EAnswerLost : public Exception {
public:
    explicit EAnswerLost(std::string message);
    ~EAnswerLost() override;
};

} // namespace host
