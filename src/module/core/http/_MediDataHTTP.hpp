#pragma once

#include "host/core/Exception.hpp"
#include "host/log/EventLogger.hpp"
#include "http/_HTTPSSLClient.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace medidata {

// Turns an answer with an error status into the Box's error (the data module's CheckHTTPResponse); returns
// for a success.
using TAnswerCheck = std::function<void(const host::TIdHTTPResponse& response, const std::string& body)>;

// What a Box session needs, handed to it by the provider instance that makes it: the settings snapshot of the
// operation, the stored client certificate and its password, and the answer check.
struct TBoxSessionContext {
    std::string BaseURL;
    std::string Username;
    std::string Password;
    std::string ClientID;
    // The PKCS#12 bytes of the client certificate; empty when none is stored.
    host::TBytes Certificate;
    std::string CertPassword;
    TAnswerCheck CheckAnswer;
};

// One short-lived session with the MediData Box: base URL, credentials, client id, client certificate.
// Requests take URLs relative to the base URL ("ela/uploads"). The client certificate goes to the TLS layer
// from memory (UseStoredCertificate); where a file of it is asked for (CreateCertFile), it is written to a
// private directory of the session's own and removed with it. The connection below a session may have
// served an earlier session (the base client keeps connections); the session itself lives for one operation.
class TMediDataHTTP : public TIdSSLHTTPClient {
public:
    TMediDataHTTP(host::TComponent* AOwner, TBoxSessionContext context);
    ~TMediDataHTTP() override;

    const std::string& BaseURL() const noexcept { return FBaseURL; }
    // Keeps the base URL with exactly the "/" at its end that relative URLs need.
    void SetBaseURL(const std::string& value);

    void DoRequest(const std::string& AMethod, const std::string& AURL, host::TStream* ASource,
                   host::TStream* AResponseContent, const std::vector<std::int16_t>& AIgnoreReplies) override;

    // Hands the stored client certificate to the TLS layer as bytes (CertData, empty when none is stored);
    // nothing is written to the disk.
    void UseStoredCertificate();
    // Writes the stored client certificate to the session's directory and points CertFile at it (empty when
    // no certificate is stored; the PKCS#12 file holds the key as well). The directory,
    // "medidata-cert-<process id>-..." in the temporary folder, is private and goes with the session; making
    // it removes those that killed processes left behind.
    void CreateCertFile();
    // Writes the stored certificate into a new ".pfx" file in ADest; returns its path, or empty text when no
    // certificate is stored.
    std::string CreateTempCertFile(const std::string& ADest);

    const std::string& TempCertDir() const noexcept { return FTempCertDir; }

    // The requests of the Box operations. Each sends one request, checks the status of its answer with the
    // data module's CheckHTTPResponse and reads the answer; a failure anywhere on the way leaves with the
    // request's full URL on its last line, as the same exception object (WithRequestURL).
    //
    // The body of the answer to a GET.
    std::string GetBoxAnswer(const std::string& relativeURL);
    // The answer to a GET, which must be JSON: an empty answer or one that is no JSON raises.
    boost::json::value GetBoxJSON(const std::string& relativeURL);
    // The answer to a GET as ParseBoxAnswer reads it: a success whose body is empty, cut off or no JSON is
    // written to the event log with its URL and yields nothing (CheckStatusOfListAnswer lets it through).
    std::optional<boost::json::value>
    GetBoxJSONOrLog(const std::string& relativeURL, const std::shared_ptr<host::ITesselEventLogger>& logger);
    // PUTs a JSON object. Only the status of the answer counts: an error status is reported by its status
    // line, whatever the body says.
    void PutBoxJSON(const std::string& relativeURL, const boost::json::object& value);

    // Checks the status of the last answer with the context's check.
    void CheckAnswer(const std::string& body) const;
    // Checks the status of an answer whose body ParseBoxAnswer reads next: a success whose body broke off is
    // left to it (logged as no JSON), every other answer goes through the check.
    void CheckStatusOfListAnswer(const std::string& body) const;

private:
    std::string GetCheckedAnswer(const std::string& relativeURL);

    TBoxSessionContext FContext;
    std::string FBaseURL;
    std::string FTempCertDir;
};

// A session ready for requests: basic credentials, base URL, JSON accepted, the client id header, the
// certificate password and the client certificate, from memory. A base URL that cannot work (not https) is
// refused before anything is sent. A session whose setup fails is freed before the failure propagates.
std::unique_ptr<TMediDataHTTP> CreateMediDataSession(TBoxSessionContext context);

// Runs one request step of a Box operation; a failure leaves with the full request URL on its last line, as
// the same exception object.
template <typename Operation>
decltype(auto) WithRequestURL(const TMediDataHTTP& session, const std::string& relativeURL,
                              Operation&& operation) {
    try {
        return operation();
    } catch (host::Exception& error) {
        error.AppendToMessage("\r\nURL: " + session.BaseURL() + relativeURL);
        throw;
    }
}

// The Box's answer as JSON. An answer that is empty or no JSON is written to the event log as an error with
// its URL and yields nothing: one bad answer leaves states as they were, and the operation goes on.
std::optional<boost::json::value> ParseBoxAnswer(const std::string& answer, const std::string& url,
                                                 const std::shared_ptr<host::ITesselEventLogger>& logger);

} // namespace medidata
