#include "host/net/detail/TlsContext.hpp"

#include "host/core/Exception.hpp"
#include "host/net/detail/ClientCertificate.hpp"
#include "host/net/detail/SystemTrust.hpp"
#include "host/util/Digest.hpp"
#include "host/util/FileUtils.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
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

// One digest of everything a context is made of, each part behind its length so that no two sets of parts
// give the same text: a session asks for its context at every request, and one digest costs less than four.
std::string KeyOf(const std::optional<TBytes>& pfx, const TTlsOptions& tls,
                  const std::string& systemCaDirectory) {
    std::string material;
    const auto add = [&material](std::string_view part) {
        material += std::to_string(part.size());
        material += ':';
        material += part;
    };
    material += pfx ? "certificate " : "none ";
    if (pfx) {
        add(std::string_view(reinterpret_cast<const char*>(pfx->data()), pfx->size()));
    }
    add(tls.CertPassword);
    add(tls.TrustedCertificates);
    add(systemCaDirectory);
    return Sha256Hex(material);
}

} // namespace

TTlsClientContext::TTlsClientContext()
    : Context(ssl::context::tls_client), Sessions(Context.native_handle()) {}

// Opening a PKCS#12 file (its key derivation) takes milliseconds, far more than a handshake: contexts for the
// same certificate bytes, password and trusted CAs are made once and shared, and with them the sessions the
// servers gave them. A context that cannot be made is not kept, so a wrong password is reported every time.
std::shared_ptr<TTlsClientContext> SharedTlsContext(const TTlsOptions& tls) {
    constexpr std::size_t CacheSize = 8;
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::shared_ptr<TTlsClientContext>>> cache;

    const std::optional<TBytes> pfx = ClientCertificateOf(tls);
    const std::string systemCaDirectory = SystemCaDirectory();
    const std::string key = KeyOf(pfx, tls, systemCaDirectory);
    std::lock_guard guard(lock);
    const auto found =
        std::find_if(cache.begin(), cache.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != cache.end()) {
        auto context = found->second;
        cache.erase(found);
        cache.emplace_back(key, context);
        return context;
    }
    auto context = MakeTlsContext(tls, pfx, systemCaDirectory);
    if (cache.size() >= CacheSize) {
        cache.erase(cache.begin());
    }
    cache.emplace_back(key, context);
    return context;
}

} // namespace host
