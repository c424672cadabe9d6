#include "BoxConnection.hpp"
#include "CertificateSummary.hpp"
#include "ClientCertificate.hpp"
#include "ModuleSettings.hpp"
#include "WebAudit.hpp"
#include "WebCall.hpp"
#include "WebHandlers.hpp"
#include "WebPages.hpp"
#include "host/core/Exception.hpp"

#include <sstream>

namespace hostapp {

namespace {

constexpr std::string_view Back = "/configuration";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

TWebResponse Result(TWebCall& call, const std::string& title, const std::vector<std::string>& lines,
                    bool failed) {
    return Page(ResultPage(call.Context, title, lines, Back, failed));
}

} // namespace

TWebResponse Configuration(TWebCall& call) {
    return Page(ConfigurationPage(call.Context, ListSettings(call.Console.Module),
                                  StoredCertificateSummary(call.Console.Module)));
}

TWebResponse SaveSetting(TWebCall& call) {
    try {
        const TSettingLine saved = SetSetting(call.Console.Module, call.Form["key"], call.Form["value"]);
        Audit(call, "setting " + saved.Key + "=" + saved.Value);
        return Result(call, Label(call.Context.Language, "saved"), {saved.Key + "=" + saved.Value}, false);
    } catch (const host::Exception& error) {
        return Refused(call, error.what(), Back, 422);
    }
}

TWebResponse UploadCertificate(TWebCall& call) {
    const TLanguage language = call.Context.Language;
    TCertificateImport certificate;
    certificate.Pfx = host::BytesOf(call.Form["certificate"]);
    certificate.Password = call.Form["password"];
    certificate.Source = "uploaded";
    certificate.PasswordOrigin = "typed";
    certificate.PasswordHint = Label(language, "certificate password");
    std::vector<std::string> lines;
    try {
        const TCertificateStored stored = ImportClientCertificate(call.Console.Module, certificate);
        lines.push_back("certificate stored (" + std::to_string(certificate.Pfx.size()) + " bytes), " +
                        CertReleaseKey + "=" + stored.Release);
        Audit(call, "client " + lines.back());
    } catch (const host::Exception& error) {
        return Refused(call, error.what(), Back, 422);
    }
    if (const auto summary = SummariseCertificate(certificate.Pfx, *certificate.Password)) {
        lines.push_back(Label(language, "subject name") + ": " + summary->Subject);
        lines.push_back(Label(language, "issuer") + ": " + summary->Issuer);
        lines.push_back(Label(language, "expires") + ": " + summary->Expires);
    }
    return Result(call, Label(language, "saved"), lines, false);
}

TWebResponse CheckConnection(TWebCall& call) {
    std::string outcome;
    bool failed = false;
    try {
        outcome = CheckBoxConnection(call.Console.Module);
    } catch (const std::exception& error) {
        outcome = error.what();
        failed = true;
    }
    return Result(call, Label(call.Context.Language, "test connection"), Lines(outcome), failed);
}

} // namespace hostapp
