#include "MailSender.hpp"

#include "CurlLibrary.hpp"
#include "SmtpAddress.hpp"
#include "TextTrim.hpp"
#include "host/core/Exception.hpp"
#include "host/net/TrustStore.hpp"
#include "sslhandles/OpenSslHandles.hpp"

#include <memory>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace hostapp {

namespace {

struct TEasyFree {
    void operator()(CURL* handle) const { Curl().EasyCleanup(handle); }
};
struct TListFree {
    void operator()(curl_slist* list) const { Curl().SlistFreeAll(list); }
};

// What libcurl reads the message from, and what the server last refused with.
struct TTransfer {
    std::string Text;
    std::size_t Sent = 0;
    std::string LastRefusal;
    std::string TrustedPem;
};

std::size_t ReadMessage(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto& transfer = *static_cast<TTransfer*>(data);
    const std::size_t length = std::min(size * count, transfer.Text.size() - transfer.Sent);
    transfer.Text.copy(buffer, length, transfer.Sent);
    transfer.Sent += length;
    return length;
}

// An answer of the server that refuses ("4xx", "5xx") says best what went wrong.
bool IsRefusal(const std::string& answer) {
    return !answer.empty() && (answer.front() == '4' || answer.front() == '5');
}

// Only what the server says is looked at (its answers come as "headers in"), never what we send, the
// credentials among it. The last refusal is kept: the goodbye that follows it says nothing.
int KeepServerRefusal(CURL*, curl_infotype type, char* data, std::size_t size, void* transfer) {
    if (type == CURLINFO_HEADER_IN) {
        const std::string answer = Trimmed(std::string_view(data, size));
        if (IsRefusal(answer)) {
            static_cast<TTransfer*>(transfer)->LastRefusal = answer;
        }
    }
    return 0;
}

// libcurl has read the system's CA certificates into the context by now; the CAs the host trusts join them.
CURLcode TrustHostCertificates(CURL*, void* context, void* transfer) {
    const std::string& pem = static_cast<TTransfer*>(transfer)->TrustedPem;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    const sslhandles::TBioPtr input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    while (
        const sslhandles::TX509Ptr certificate{PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)}) {
        X509_STORE_add_cert(store, certificate.get());
    }
    ERR_clear_error();
    return CURLE_OK;
}

long UseSslFor(TSmtpTls tls) {
    return tls == TSmtpTls::StartTlsIfOffered ? CURLUSESSL_TRY : CURLUSESSL_ALL;
}

std::string Bracketed(const std::string& address) {
    return "<" + address + ">";
}

void Configure(CURL* curl, const TAlertSettings& settings, TTransfer& transfer, curl_slist* recipients,
               char* error) {
    const TSmtpAddress address = ReadSmtpAddress(settings.SmtpUrl);
    const auto setopt = Curl().EasySetopt;
    setopt(curl, CURLOPT_URL, settings.SmtpUrl.c_str());
    setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    setopt(curl, CURLOPT_USE_SSL, UseSslFor(address.Tls));
    setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    setopt(curl, CURLOPT_SSL_CTX_FUNCTION, TrustHostCertificates);
    setopt(curl, CURLOPT_SSL_CTX_DATA, &transfer);
    if (!settings.User.empty()) {
        setopt(curl, CURLOPT_USERNAME, settings.User.c_str());
        setopt(curl, CURLOPT_PASSWORD, settings.Password.c_str());
    }
    setopt(curl, CURLOPT_MAIL_FROM, Bracketed(settings.From).c_str());
    setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    setopt(curl, CURLOPT_UPLOAD, 1L);
    setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
    setopt(curl, CURLOPT_READDATA, &transfer);
    setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(MailConnectTimeout.count()));
    setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(MailAnswerTimeout.count()));
    setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(MailTotalTimeout.count()));
    // No signal for the time-outs: the service mails from a thread of its own.
    setopt(curl, CURLOPT_NOSIGNAL, 1L);
    setopt(curl, CURLOPT_ERRORBUFFER, error);
    setopt(curl, CURLOPT_DEBUGFUNCTION, KeepServerRefusal);
    setopt(curl, CURLOPT_DEBUGDATA, &transfer);
    setopt(curl, CURLOPT_VERBOSE, 1L);
}

} // namespace

void SendMail(const TAlertSettings& settings, const TMailMessage& message) {
    CheckAlertSettings(settings);
    const std::unique_ptr<CURL, TEasyFree> curl(Curl().EasyInit());
    if (!curl) {
        throw host::Exception("libcurl could not start a mail transfer");
    }
    std::unique_ptr<curl_slist, TListFree> recipients;
    for (const std::string& recipient : message.To) {
        curl_slist* longer = Curl().SlistAppend(recipients.get(), Bracketed(recipient).c_str());
        if (longer == nullptr) {
            throw host::Exception("No memory for the mail's recipients");
        }
        // The list keeps its head: the handle owns the same list, now one longer.
        (void)recipients.release();
        recipients.reset(longer);
    }
    TTransfer transfer{FormatMailMessage(message, host::Now(), NewMessageId(message.From)),
                       0,
                       {},
                       host::AdditionalTrustedCertificates()};
    char error[CURL_ERROR_SIZE] = {};
    Configure(curl.get(), settings, transfer, recipients.get(), error);
    const CURLcode result = Curl().EasyPerform(curl.get());
    if (result == CURLE_OK) {
        return;
    }
    const std::string reason =
        error[0] != '\0' ? std::string(error) : std::string(Curl().EasyStrerror(result));
    throw host::Exception(
        "The mail server " + settings.SmtpUrl + " did not take the message: " + reason +
        (transfer.LastRefusal.empty() ? std::string() : "; it answered \"" + transfer.LastRefusal + "\""));
}

} // namespace hostapp
