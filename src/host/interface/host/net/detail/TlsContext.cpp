#include "host/net/detail/TlsContext.hpp"

#include "host/core/Exception.hpp"
#include "host/net/detail/ClientCertificate.hpp"
#include "host/net/detail/SystemTrust.hpp"
#include "host/util/FileUtils.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace host {

namespace ssl = boost::asio::ssl;

namespace {

std::shared_ptr<TTlsClientContext> MakeTlsContext(const TTlsOptions& tls, const std::optional<TBytes>& pfx,
                                                  const std::string& systemCaDirectory) {
    auto shared = std::make_shared<TTlsClientContext>();
    ssl::context& context = shared->Context;
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    TrustSystemCertificates(context.native_handle(), systemCaDirectory);
    if (!tls.TrustedCertificates.empty()) {
        boost::system::error_code error;
        context.add_certificate_authority(boost::asio::buffer(tls.TrustedCertificates), error);
        if (error) {
            throw Exception("The trusted CA certificates of the host cannot be read: " + error.message());
        }
    }
    context.set_verify_mode(ssl::verify_peer);
    if (pfx) {
        UseClientCertificate(context.native_handle(), *pfx, tls.CertPassword);
    }
    return shared;
}

// The PKCS#12 bytes to use; none when no client certificate is asked for.
std::optional<TBytes> ClientCertificateOf(const TTlsOptions& tls) {
    if (!tls.CertData.empty()) {
        return tls.CertData;
    }
    if (!tls.CertFile.empty()) {
        return ReadFileBytes(tls.CertFile, "the client certificate file");
    }
    return std::nullopt;
}

// Everything a context is made of. A session asks for its context at every request: comparing these few
// kilobytes costs far less than a digest of them. The password is kept beside a context that holds the key it
// opened, so keeping it adds no secret to the process.
struct TContextKey {
    std::optional<TBytes> Pfx;
    std::string CertPassword;
    std::string TrustedCertificates;
    std::string SystemCaDirectory;

    bool operator==(const TContextKey&) const = default;
};

} // namespace

TTlsClientContext::TTlsClientContext()
    : Context(ssl::context::tls_client), Sessions(Context.native_handle()) {}

// Opening a PKCS#12 file (its key derivation) takes milliseconds, far more than a handshake: contexts for the
// same certificate bytes, password and trusted CAs are made once and shared, and with them the sessions the
// servers gave them. A context that cannot be made is not kept, so a wrong password is reported every time.
std::shared_ptr<TTlsClientContext> SharedTlsContext(const TTlsOptions& tls) {
    constexpr std::size_t CacheSize = 8;
    static std::mutex lock;
    static std::vector<std::pair<TContextKey, std::shared_ptr<TTlsClientContext>>> cache;

    TContextKey key{ClientCertificateOf(tls), tls.CertPassword, tls.TrustedCertificates, SystemCaDirectory()};
    std::lock_guard guard(lock);
    const auto found =
        std::find_if(cache.begin(), cache.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != cache.end()) {
        // The most recently used last, so that the oldest goes first when the cache is full.
        std::rotate(found, found + 1, cache.end());
        return cache.back().second;
    }
    auto context = MakeTlsContext(tls, key.Pfx, key.SystemCaDirectory);
    if (cache.size() >= CacheSize) {
        cache.erase(cache.begin());
    }
    cache.emplace_back(std::move(key), context);
    return context;
}

} // namespace host
