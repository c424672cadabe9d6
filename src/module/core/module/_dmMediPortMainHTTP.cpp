// Turning the MediData Box's answers into errors a user can act on, and the connection check of the
// configuration.
#include "host/core/Exception.hpp"
#include "host/json/JSONUtils.hpp"
#include "http/_MediDataHTTP.hpp"
#include "module/_dmMediPortMain.hpp"

namespace medidata {

namespace {

// The path asks for at most one participant; the connection check reads only the response code of
// this request, not its body.
constexpr const char* CheckPath = "ela/participants?limit=1";

// For example, code 404 gives "HTTP-Error 404 ", and the trailing space separates the text
// appended after it.
std::string ErrorPrefix(int code) {
    return "HTTP-Error " + std::to_string(code) + " ";
}

} // namespace

// Codes below 300 count as success. A success whose body was cut off raises EAnswerLost, naming
// how many bytes arrived. Any other code raises EMediPortException. If the body is complete, typed
// application/json and looks like JSON, the first entry of its "errors" array supplies the text;
// otherwise the status text does. Example: 401 with errors
// [{"internalMessage":"a","userMessage":"b"}] gives "HTTP-Error 401 a b".
void TdmMediPortMain::CheckHTTPResponse(const host::TIdHTTPResponse& AResponse, const std::string& AJsonStr) {
    const int code = AResponse.ResponseCode();
    if (code < 300 && !AResponse.BodyComplete) {
        throw host::EAnswerLost("The MediData Box answered \"" + AResponse.ResponseText +
                                "\", but the rest of its answer was lost after " +
                                std::to_string(AJsonStr.size()) + " bytes of its body");
    }
    if (code < 300) {
        return;
    }
    if (AResponse.BodyComplete && AResponse.ContentType == "application/json" &&
        host::TJSONUtils::GuessIsJSON(AJsonStr)) {
        const boost::json::value body = host::TJSONUtils::Parse(AJsonStr);
        const auto* object = body.if_object();
        const auto* errors = object != nullptr ? object->if_contains("errors") : nullptr;
        if (errors != nullptr && errors->is_array() && !errors->get_array().empty()) {
            const auto* first = errors->get_array().front().if_object();
            const std::string internalMessage =
                first ? host::TJSONUtils::SafeAsString(*first, "internalMessage") : "";
            const std::string userMessage =
                first ? host::TJSONUtils::SafeAsString(*first, "userMessage") : "";
            throw EMediPortException(ErrorPrefix(code) + internalMessage + " " + userMessage);
        }
    }
    throw EMediPortException(ErrorPrefix(code) + AResponse.ResponseText);
}

// The certificate bytes and their password are read inside one ReadTogether call. The check
// callback captures this, so the module must outlive every session built from the context.
TBoxSessionContext TdmMediPortMain::BoxSessionContext(std::string baseURL, std::string username,
                                                      std::string password, std::string clientID) {
    host::TMemoryStream certificate;
    std::string certPassword;
    ReadTogether([&] {
        LoadPFXFileToStream(certificate);
        certPassword = GetMediDataCertPassword();
    });
    return {std::move(baseURL),
            std::move(username),
            std::move(password),
            std::move(clientID),
            certificate.Bytes(),
            std::move(certPassword),
            [this](const host::TIdHTTPResponse& response, const std::string& body) {
                CheckHTTPResponse(response, body);
            }};
}

// The settings are read afresh on each call, and an empty base URL stops before any session is
// built. A successful check returns, for example, "ok: <base URL> answered 200".
std::string TdmMediPortMain::CheckBoxConnection() {
    if (GetMediDataBaseURL().empty()) {
        throw EMediPortException("No MediData Box is configured: the setting BaseURL is empty");
    }
    const auto session = CreateMediDataSession(BoxSessionContext(
        GetMediDataBaseURL(), GetMediDataUsername(), GetMediDataPassword(), GetMediDataClientID()));
    session->GetBoxAnswer(CheckPath);
    return "ok: " + session->BaseURL() + " answered " + std::to_string(session->Response.ResponseCode());
}

} // namespace medidata
