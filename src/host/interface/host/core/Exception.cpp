/*
 * Defines the host's exception classes, each of which only stores its message; what() returns that
 * message's C string, which stays valid until the message is changed or the object is destroyed.
 */
#include "host/core/Exception.hpp"

namespace host {

Exception::Exception(std::string message) : FMessage(std::move(message)) {}
Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    return FMessage.c_str();
}

EAbort::EAbort(std::string message) : Exception(std::move(message)) {}
EAbort::~EAbort() = default;

EAssertionFailed::EAssertionFailed(std::string message) : Exception(std::move(message)) {}
EAssertionFailed::~EAssertionFailed() = default;

EAnswerLost::EAnswerLost(std::string message) : Exception(std::move(message)) {}
EAnswerLost::~EAnswerLost() = default;

} // namespace host
