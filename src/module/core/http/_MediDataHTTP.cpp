/*
 * A session with the MediData Box over the HTTPS client: every request URL is taken relative to a
 * base URL, and read and connect wait at most a minute. CreateMediDataSession builds it from a
 * TBoxSessionContext, setting credentials, headers and the stored certificate, and that context
 * also judges each answer. The GET helpers return the checked body or its parsed JSON;
 * GetBoxJSONOrLog hands its answer to ParseBoxAnswer, which logs an empty or unparsable answer and
 * returns nothing instead of throwing. A certificate written to disk lives in a process temp
 * directory that the destructor removes.
 */
#include "http/_MediDataHTTP.hpp"

#include "host/json/JSONUtils.hpp"
#include "host/platform/Platform.hpp"
#include "host/util/FileUtils.hpp"
#include "host/util/ProcessTempDirectory.hpp"
#include "module/_MediPortSettingChecks.hpp"
#include "module/_MediPortSettingKeys.hpp"

#include <boost/json/serialize.hpp>
#include <fstream>

namespace medidata {

namespace {

// One minute, used below for both the read and the connect timeout.
constexpr int SessionTimeoutMs = 60000;

} // namespace

TMediDataHTTP::TMediDataHTTP(host::TComponent* AOwner, TBoxSessionContext context)
    : TIdSSLHTTPClient(AOwner), FContext(std::move(context)) {
    ReadTimeout = SessionTimeoutMs;
    ConnectTimeout = SessionTimeoutMs;
}

TMediDataHTTP::~TMediDataHTTP() {
    // The directory exists only if CreateCertFile ran; removing it takes the certificate files
    // written into it with it.
    if (!FTempCertDir.empty()) {
        host::DeleteDirectory(FTempCertDir);
    }
}

void TMediDataHTTP::SetBaseURL(const std::string& value) {
    FBaseURL = value.empty() || value.back() != '/' ? value + "/" : value;
}

void TMediDataHTTP::DoRequest(const std::string& AMethod, const std::string& AURL, host::TStream* ASource,
                              host::TStream* AResponseContent,
                              const std::vector<std::int16_t>& AIgnoreReplies) {
    // The relative URL is appended as it stands to the base URL set by SetBaseURL.
    TIdSSLHTTPClient::DoRequest(AMethod, FBaseURL + AURL, ASource, AResponseContent, AIgnoreReplies);
}

void TMediDataHTTP::UseStoredCertificate() {
    CertData = FContext.Certificate;
}

void TMediDataHTTP::CreateCertFile() {
    // The directory is made on the first call only; later calls each add a new, uniquely named
    // file to it.
    if (FTempCertDir.empty()) {
        // Owner-only access: the file holds the practice's private key.
        FTempCertDir = host::CreateProcessTempDirectory(host::GetTempPath(), "medidata-cert-");
    }
    CertFile = CreateTempCertFile(FTempCertDir);
}

std::string TMediDataHTTP::CreateTempCertFile(const std::string& ADest) {
    const host::TBytes& certificate = FContext.Certificate;
    // With no stored certificate no file is written, and CertFile ends up empty.
    if (certificate.empty()) {
        return {};
    }
    const std::string path =
        host::platform::CreateUniqueFile(host::IncludeTrailingDirSeparator(ADest), "client-", ".pfx")
            .string();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(certificate.data()),
               static_cast<std::streamsize>(certificate.size()));
    file.close();
    // Checked after close, so a write that fails only when the file is flushed still throws.
    if (!file) {
        throw host::Exception("Cannot write the client certificate to a temporary file");
    }
    return path;
}

std::string TMediDataHTTP::GetBoxAnswer(const std::string& relativeURL) {
    return WithRequestURL(*this, relativeURL, [&] { return GetCheckedAnswer(relativeURL); });
}

boost::json::value TMediDataHTTP::GetBoxJSON(const std::string& relativeURL) {
    return WithRequestURL(*this, relativeURL,
                          [&] { return host::TJSONUtils::Parse(GetCheckedAnswer(relativeURL)); });
}

std::optional<boost::json::value>
TMediDataHTTP::GetBoxJSONOrLog(const std::string& relativeURL,
                               const std::shared_ptr<host::ITesselEventLogger>& logger) {
    const std::string answer = WithRequestURL(*this, relativeURL, [&] {
        std::string body = Get(relativeURL);
        CheckStatusOfListAnswer(body);
        return body;
    });
    // The full URL goes into the log entry, which names the answer that could not be used.
    return ParseBoxAnswer(answer, BaseURL() + relativeURL, logger);
}

void TMediDataHTTP::PutBoxJSON(const std::string& relativeURL, const boost::json::object& value) {
    host::TMemoryStream body(host::BytesOf(boost::json::serialize(value)));
    WithRequestURL(*this, relativeURL, [&] {
        Request.ContentType = "application/json";
        Put(relativeURL, body);
        // The PUT's answer body is not kept, so the context judges the status alone.
        CheckAnswer(std::string());
    });
}

std::string TMediDataHTTP::GetCheckedAnswer(const std::string& relativeURL) {
    std::string answer = Get(relativeURL);
    CheckAnswer(answer);
    return answer;
}

void TMediDataHTTP::CheckAnswer(const std::string& body) const {
    FContext.CheckAnswer(Response, body);
}

void TMediDataHTTP::CheckStatusOfListAnswer(const std::string& body) const {
    if (Response.ResponseCode() < 300 && !Response.BodyComplete) {
        return;
    }
    CheckAnswer(body);
}

std::unique_ptr<TMediDataHTTP> CreateMediDataSession(TBoxSessionContext context) {
    // A value stored before such values were refused still must not send the password in clear text.
    CheckStoredSetting(KeyBaseURL, BaseURLProblem(context.BaseURL));
    // Made without an owner; the returned unique_ptr alone owns the session.
    auto session = std::make_unique<TMediDataHTTP>(nullptr, context);
    session->Request.Username = context.Username;
    session->Request.Password = context.Password;
    session->Request.BasicAuthentication = true;
    session->SetBaseURL(context.BaseURL);
    session->Request.Accept = "application/json";
    session->Request.CustomHeaders.SetValue("X-CLIENT-ID", context.ClientID);
    session->CertPassword = context.CertPassword;
    // The certificate is handed over in memory; CreateCertFile is the path that puts it on disk.
    session->UseStoredCertificate();
    return session;
}

std::optional<boost::json::value> ParseBoxAnswer(const std::string& answer, const std::string& url,
                                                 const std::shared_ptr<host::ITesselEventLogger>& logger) {
    try {
        // An answer of only spaces, tabs or line breaks is treated like a parse failure: it is
        // thrown here and logged by the catch below.
        if (answer.find_first_not_of(" \t\r\n") == std::string::npos) {
            throw host::Exception("The answer is empty");
        }
        return host::TJSONUtils::Parse(answer);
    } catch (const host::Exception& error) {
        if (logger) {
            logger->Log("The MediData Box gave an answer that is no JSON; nothing was changed for it: " +
                            error.Message() + "\r\nURL: " + url,
                        host::elkError, true, false);
        }
        // An empty optional tells the caller to change nothing for this answer.
        return std::nullopt;
    }
}

} // namespace medidata
