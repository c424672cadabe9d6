#include "host/net/detail/TlsContext.hpp"

#include "host/core/Exception.hpp"
#include "host/net/detail/ClientCertificate.hpp"
#include "host/util/FileUtils.hpp"

#include <algorithm>
#include <mutex>
#include <openssl/evp.h>
#include <optional>
#include <utility>
#include <vector>

namespace host {

namespace ssl = boost::asio::ssl;

namespace {

std::shared_ptr<ssl::context> MakeTlsContext(const TTlsOptions& tls, const std::optional<TBytes>& pfx) {
    auto shared = std::make_shared<ssl::context>(ssl::context::tls_client);
    ssl::context& context = *shared;
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    context.set_default_verify_paths();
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

std::string Sha256(const void* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Sha256(const std::string& text) {
    return Sha256(text.data(), text.size());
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

} // namespace

// Opening a PKCS#12 file (its key derivation) and loading the system's CA store take milliseconds, far more
// than a handshake: contexts for the same certificate bytes, password and trusted CAs are made once and
// shared. A context that cannot be made is not kept, so a wrong password is reported every time.
std::shared_ptr<ssl::context> SharedTlsContext(const TTlsOptions& tls) {
    constexpr std::size_t CacheSize = 8;
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::shared_ptr<ssl::context>>> cache;

    const std::optional<TBytes> pfx = ClientCertificateOf(tls);
    const std::string key = (pfx ? Sha256(pfx->data(), pfx->size()) : "-") + Sha256(tls.CertPassword) +
                            Sha256(tls.TrustedCertificates);
    std::lock_guard guard(lock);
    const auto found =
        std::find_if(cache.begin(), cache.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != cache.end()) {
        auto context = found->second;
        cache.erase(found);
        cache.emplace_back(key, context);
        return context;
    }
    auto context = MakeTlsContext(tls, pfx);
    if (cache.size() >= CacheSize) {
        cache.erase(cache.begin());
    }
    cache.emplace_back(key, context);
    return context;
}

} // namespace host
