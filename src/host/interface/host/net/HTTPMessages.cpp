/*
 * Builds outgoing HTTP request headers and reads parts of an incoming response. Custom headers are
 * kept as one entry per case-insensitive name. AssembleHeaders turns the request's properties plus
 * those custom headers into name/value pairs, each checked by THTTPUtils::CheckHeaderValue before
 * it is kept. On the response side, the status code comes from the status line and header lookups
 * scan the raw "Name: value" lines.
 */
#include "host/net/HTTPMessages.hpp"

#include "host/core/Exception.hpp"
#include "host/core/Numbers.hpp"
#include "host/net/HTTPUtils.hpp"

#include <algorithm>
#include <cctype>
#include <openssl/evp.h>

namespace host {

namespace {

bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as
               // negative values, which it does not accept.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string Base64(const std::string& text) {
    // Four characters for every three bytes begun, and the NUL that EVP_EncodeBlock writes after them.
    std::string encoded((text.size() + 2) / 3 * 4 + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_EncodeBlock returns the count without the NUL. For example, 5 bytes reserve (5+2)/3*4+1
    // = 9 characters and come back as 8.
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

void AddField(std::vector<std::pair<std::string, std::string>>& fields, const std::string& name,
              const std::string& value) {
    THTTPUtils::CheckHeaderValue(name, value);
    fields.emplace_back(name, value);
}

} // namespace

void TIdHeaderList::SetValue(const std::string& name, const std::string& value) {
    THTTPUtils::CheckHeaderValue(name, value);
    // SetValue keeps at most one entry per name, so removing the first match is enough. A replaced
    // header moves to the end and takes the new spelling of its name.
    const auto existing = std::find_if(
        FItems.begin(), FItems.end(), [&](const auto& item) { return EqualsIgnoringCase(item.first, name); });
    if (existing != FItems.end()) {
        FItems.erase(existing);
    }
    if (!value.empty()) {
        FItems.emplace_back(name, value);
    }
}

std::string TIdHeaderList::Value(const std::string& name) const {
    for (const auto& [itemName, value] : FItems) {
        if (EqualsIgnoringCase(itemName, name)) {
            return value;
        }
    }
    return {};
}

void TIdHTTPRequest::AssembleHeaders() {
    // Cleared first so that calling it again does not repeat every field.
    RawHeaders.clear();
    if (!ContentType.empty()) {
        AddField(RawHeaders, "Content-Type", ContentType);
    }
    // -1 means no body and sends no length; 0 sends "Content-Length: 0".
    if (ContentLength >= 0) {
        AddField(RawHeaders, "Content-Length", std::to_string(ContentLength));
    }
    if (!Accept.empty()) {
        AddField(RawHeaders, "Accept", Accept);
    }
    AddField(RawHeaders, "User-Agent", "MediData-Provider/1.0");
    if (BasicAuthentication && !Username.empty()) {
        // Basic authentication splits user and password at the first colon, so a colon in the user
        // name would shift text into the password. A colon in the password does no harm.
        if (Username.find(':') != std::string::npos) {
            throw Exception("A user name for basic authentication must not contain \":\"");
        }
        AddField(RawHeaders, "Authorization", "Basic " + Base64(Username + ":" + Password));
    }
    // Custom headers come last, in the order they were set, and each is validated again.
    for (const auto& [name, value] : CustomHeaders.Items()) {
        AddField(RawHeaders, name, value);
    }
}

int TIdHTTPResponse::ResponseCode() const {
    const auto firstSpace = ResponseText.find(' ');
    if (firstSpace == std::string::npos) {
        return -1;
    }
    // The three characters after the first space are the code: "HTTP/1.1 201 Created" gives "201",
    // hence 201. A value outside 100–999 yields -1.
    const auto code = TryStrToInt64(std::string_view(ResponseText).substr(firstSpace + 1, 3));
    return code && *code >= 100 && *code <= 999 ? static_cast<int>(*code) : -1;
}

std::string TIdHTTPResponse::HeaderValue(const std::string& name) const {
    for (const auto& line : RawHeaders) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && EqualsIgnoringCase(std::string_view(line).substr(0, colon), name)) {
            // Only spaces after the colon are skipped: "Content-Type:  text/plain" gives
            // "text/plain", and "X-Empty:" gives the empty text.
            const auto start = line.find_first_not_of(' ', colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

} // namespace host
