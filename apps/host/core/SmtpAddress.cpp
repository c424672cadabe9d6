/*
 * Parses a mail server URL with libcurl's URL API and decides how TLS is used. ReadSmtpAddress
 * parses the text, then rejects, in this order, another scheme, a missing host, user information
 * and a query or fragment. Last, it picks the TLS mode from the scheme and from whether the host
 * is a loopback address. Every URL handle is held in a TUrl, so it is freed on each throw.
 */
#include "SmtpAddress.hpp"

#include "CurlLibrary.hpp"
#include "host/core/Exception.hpp"

#include <arpa/inet.h>
#include <memory>

namespace hostapp {

namespace {

// Frees the handle through the same Curl() accessor that created it.
struct TUrlFree {
    void operator()(CURLU* url) const { Curl().UrlCleanup(url); }
};
using TUrl = std::unique_ptr<CURLU, TUrlFree>;

// The part of the URL, or nothing when it has none.
std::string PartOf(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // A part that curl cannot give, or gives as null, reads as empty, so a missing user and an
    // empty one are treated alike.
    if (Curl().UrlGet(url, part, &text, 0) != CURLUE_OK || text == nullptr) {
        return {};
    }
    std::string value(text);
    Curl().Free(text);
    return value;
}

// Strips IPv6 brackets: "[::1]" becomes "::1", while "[]" and shorter strings stay as they are.
std::string Unbracketed(const std::string& host) {
    return host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2)
                                                                        : host;
}

TSmtpTls TlsFor(const std::string& scheme, const std::string& host) {
    if (scheme == "smtps") {
        return TSmtpTls::Implicit;
    }
    return IsLoopbackHost(host) ? TSmtpTls::StartTlsIfOffered : TSmtpTls::StartTlsRequired;
}

} // namespace

bool IsLoopbackHost(const std::string& host) {
    const std::string name = Unbracketed(host);
    if (name == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

TSmtpAddress ReadSmtpAddress(const std::string& url) {
    const TUrl parsed(Curl().Url());
    if (!parsed ||
        Curl().UrlSet(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        throw host::Exception("The mail server address \"" + url +
                              "\" is no URL; give it as smtp://SERVER:PORT or smtps://SERVER:PORT");
    }
    TSmtpAddress address{PartOf(parsed.get(), CURLUPART_SCHEME), PartOf(parsed.get(), CURLUPART_HOST)};
    if (address.Scheme != "smtp" && address.Scheme != "smtps") {
        throw host::Exception("The mail server address must start with smtp:// (STARTTLS) or smtps:// (TLS), "
                              "not " +
                              address.Scheme + "://");
    }
    if (address.Host.empty()) {
        throw host::Exception("The mail server address names no server");
    }
    if (!PartOf(parsed.get(), CURLUPART_USER).empty() || !PartOf(parsed.get(), CURLUPART_PASSWORD).empty()) {
        throw host::Exception(
            "The mail server address holds a user name; give it with --user and the password "
            "with --password-stdin instead");
    }
    if (!PartOf(parsed.get(), CURLUPART_QUERY).empty() || !PartOf(parsed.get(), CURLUPART_FRAGMENT).empty()) {
        throw host::Exception("The mail server address has a query or fragment, which SMTP does not use");
    }
    address.Tls = TlsFor(address.Scheme, address.Host);
    return address;
}

} // namespace hostapp
