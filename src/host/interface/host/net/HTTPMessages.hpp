#pragma once

#include "host/core/Api.hpp"
#include "host/core/Stream.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host {

// Custom request header lines by name (names compared without regard to case, as HTTP does).
class HOST_API TIdHeaderList {
public:
    // Sets a header, replacing one of the same name; an empty value removes it. Raises host::Exception for a
    // name that is no HTTP token or a value holding CR, LF or NUL.
    void SetValue(const std::string& name, const std::string& value);
    std::string Value(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& Items() const noexcept { return FItems; }

private:
    std::vector<std::pair<std::string, std::string>> FItems;
};

// What goes out: the request's properties and, once assembled, its header lines.
struct HOST_API TIdHTTPRequest {
    std::string URL;
    std::string Method;
    std::int64_t ContentLength = -1; // -1: no body
    TStream* Source = nullptr;       // the body, owned by the caller
    std::string ContentType;
    std::string Accept = "application/json, text/plain;q=0.9, */*;q=0.8";
    std::string Username;
    std::string Password;
    bool BasicAuthentication = false;
    TIdHeaderList CustomHeaders;
    // The header fields built by AssembleHeaders, each a name and its value, in sending order.
    std::vector<std::pair<std::string, std::string>> RawHeaders;

    // Builds RawHeaders from the properties above. Raises host::Exception for a value that would break a
    // line.
    void AssembleHeaders();
};

// What came back.
struct HOST_API TIdHTTPResponse {
    // The whole status line, e.g. "HTTP/1.1 201 Created".
    std::string ResponseText;
    // The media type without parameters, e.g. "application/json".
    std::string ContentType;
    TStream* ContentStream = nullptr;
    // "Name: value" lines of the final response.
    std::vector<std::string> RawHeaders;
    // False when the final response's status line and headers arrived but its body did not come whole (the
    // connection ended, broke or fell silent first, or the body was shorter than its Content-Length): the
    // status counts as the server's answer, and the content stream holds the part of the body that came.
    bool BodyComplete = true;

    // The status code in the status line, or -1 when the line holds none.
    int ResponseCode() const;
    // The first header of that name (without regard to case), or empty.
    std::string HeaderValue(const std::string& name) const;
};

} // namespace host
