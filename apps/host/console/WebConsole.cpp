#include "WebConsole.hpp"

#include "BoxConnection.hpp"
#include "CertificateSummary.hpp"
#include "ChromiumPrinter.hpp"
#include "ClientCertificate.hpp"
#include "ItemSettlement.hpp"
#include "ModuleSettings.hpp"
#include "PrivateFolder.hpp"
#include "WebForm.hpp"
#include "WebPages.hpp"
#include "WebPassword.hpp"
#include "WebPolicy.hpp"
#include "host/core/Exception.hpp"
#include "host/items/ItemStore.hpp"
#include "host/platform/FileAccess.hpp"
#include "host/service/OutboxRefusals.hpp"

#include <boost/url.hpp>
#include <charconv>
#include <sstream>

namespace hostapp {

namespace {

constexpr const char* SessionCookie = "medidata_session";
constexpr const char* LanguageCookie = "medidata_language";
// A response of a few pages prints to well below this.
constexpr std::uint64_t MaxPdfBytes = 64 * 1024 * 1024;

std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    std::istringstream stream(path);
    for (std::string part; std::getline(stream, part, '/');) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

std::optional<std::int64_t> ItemId(const std::string& text) {
    try {
        std::size_t used = 0;
        const std::int64_t id = std::stoll(text, &used);
        return used == text.size() && id > 0 ? std::optional(id) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TWebResponse Page(const THtml& html, unsigned status = 200) {
    TWebResponse response;
    response.Status = status;
    response.Body = html.Markup();
    return response;
}

TWebResponse Redirect(const std::string& location) {
    TWebResponse response;
    response.Status = 303;
    response.Headers.emplace_back("Location", location);
    return response;
}

std::string SessionCookieValue(const std::string& id, bool secure) {
    return std::string(SessionCookie) + '=' + id + "; Path=/; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "");
}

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

std::optional<TLanguage> LanguageNamed(const std::string& tag) {
    if (tag == "de" || tag == "fr" || tag == "it" || tag == "en") {
        return LanguageOf(tag);
    }
    return std::nullopt;
}

// The console's own session only reads and writes the database: the MediPort simulator, like the module, is
// loaded once, by the service, and by the commands the console runs.
THostOptions DatabaseOnly(THostOptions options) {
    options.MediPortSimulator = false;
    return options;
}

} // namespace

struct TWebConsole::TRequestState {
    const TWebRequest& Request;
    std::string Path;
    std::map<std::string, std::string> Query;
    std::map<std::string, std::string> Form;
    std::string SessionId;
    std::optional<TWebSession> Session;
    TPageContext Context;
};

TWebConsole::TWebConsole(const THostOptions& options, THostSession& module)
    : FOptions(options), FModule(module),
      FSession(std::make_unique<THostSession>(DatabaseOnly(options), std::cerr)) {}

TWebConsole::~TWebConsole() = default;

TWebResponse TWebConsole::Handle(const TWebRequest& request) {
    TRequestState state{request, {}, {}, {}, {}, {}, {}};
    const auto target = boost::urls::parse_origin_form(request.Target);
    if (!target) {
        TWebResponse refusal = PlainText(400, "Bad request");
        SetPolicyHeaders(refusal, TPagePolicy::Console);
        return refusal;
    }
    state.Path = target->path();
    state.Query = FormFields(std::string(target->encoded_query()));
    const std::string chosen = CookieValue(request.Cookie, LanguageCookie);
    state.Context.Language = LanguageNamed(chosen).value_or(LanguageOf(request.AcceptLanguage));
    state.SessionId = CookieValue(request.Cookie, SessionCookie);
    state.Session = state.SessionId.empty() ? std::nullopt : FSessions.Find(state.SessionId);
    TWebResponse response;
    try {
        response = Route(state);
    } catch (const std::exception& error) {
        response = Page(
            ResultPage(state.Context, Label(state.Context.Language, "refused"), {error.what()}, "/", true),
            500);
    }
    SetPolicyHeaders(response, state.Path.ends_with("/response") ? TPagePolicy::Response
                               : state.Path == "/style.css"      ? TPagePolicy::StyleSheet
                                                                 : TPagePolicy::Console);
    return response;
}

TWebResponse TWebConsole::Route(TRequestState& state) {
    const std::string& method = state.Request.Method;
    if (method != "GET" && method != "POST") {
        return PlainText(405, "Method not allowed");
    }
    // Browsers ask for an icon on their own; a login redirect or a 404 would only fill their console.
    if (state.Path == "/favicon.ico") {
        TWebResponse response;
        response.Status = 204;
        return response;
    }
    if (state.Path == "/style.css") {
        TWebResponse response;
        response.ContentType = "text/css; charset=utf-8";
        response.Body = StyleSheet();
        return response;
    }
    if (method == "POST") {
        if (const auto multipart = MultipartFields(state.Request.ContentType, state.Request.Body)) {
            state.Form = *multipart;
        } else {
            state.Form = FormFields(state.Request.Body);
        }
        // Every form carries its session's token: a page of another site cannot post in the person's name.
        if (!state.Session || state.Form["csrf_token"] != state.Session->CsrfToken) {
            return PlainText(403, Label(state.Context.Language, "forbidden"));
        }
        state.Context.CsrfToken = state.Session->CsrfToken;
    }
    if (state.Path == "/login") {
        return method == "POST" ? Login(state) : LoginPageAnswer(state, 200, {});
    }
    if (!state.Session || !state.Session->LoggedIn) {
        return method == "GET" ? Redirect("/login") : PlainText(403, "Forbidden");
    }
    state.Context.CsrfToken = state.Session->CsrfToken;
    const std::vector<std::string> parts = PathParts(state.Path);
    return method == "POST" ? PostAction(state, parts) : GetPage(state, parts);
}

TWebResponse TWebConsole::PostAction(TRequestState& state, const std::vector<std::string>& parts) {
    if (state.Path == "/logout") {
        return Logout(state);
    }
    if (state.Path == "/language") {
        return ChooseLanguage(state);
    }
    if (state.Path == "/outbox/acknowledge") {
        // The form names the last refusal the person saw: those that came after it stay to be seen.
        const std::string& text = state.Form["last"];
        std::int64_t last = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), last);
        if (error != std::errc() || end != text.data() + text.size()) {
            return PlainText(400, "Bad request");
        }
        const std::lock_guard guard(FDatabaseLock);
        host::TOutboxRefusals(FSession->Host().GetDatabase()).AcknowledgeUpTo(last);
        return Redirect("/outbox");
    }
    if (state.Path == "/configuration/setting") {
        return SaveSetting(state);
    }
    if (state.Path == "/configuration/certificate") {
        return UploadCertificate(state);
    }
    if (state.Path == "/configuration/check") {
        return CheckConnection(state);
    }
    if (parts.size() == 3 && (parts[0] == "outgoing" || parts[0] == "incoming")) {
        if (const auto id = ItemId(parts[1])) {
            return ItemAction(state, parts[0], *id, parts[2]);
        }
    }
    return PlainText(404, "Not found");
}

TWebResponse TWebConsole::GetPage(TRequestState& state, const std::vector<std::string>& parts) {
    const TPageContext& context = state.Context;
    if (parts.size() == 1 && parts[0] == "configuration") {
        return Page(ConfigurationPage(context, ListSettings(FModule)));
    }
    if (parts.size() >= 2 && parts.size() <= 3) {
        if (std::optional<TWebResponse> page = ItemPage(state, parts)) {
            return std::move(*page);
        }
    }
    const std::lock_guard guard(FDatabaseLock);
    if (parts.empty()) {
        return Page(OverviewPage(context, *FSession, FOptions));
    }
    if (parts.size() == 1) {
        if (parts[0] == "outgoing") {
            return Page(OutgoingPage(context, *FSession, state.Query["filter"]));
        }
        if (parts[0] == "incoming") {
            return Page(IncomingPage(context, *FSession));
        }
        if (parts[0] == "outbox") {
            return Page(OutboxPage(context, *FSession));
        }
        if (parts[0] == "log") {
            return Page(LogPage(context, *FSession, state.Query));
        }
    }
    return Page(ResultPage(context, Label(context.Language, "not found"), {}, "/", true), 404);
}

std::optional<TWebResponse> TWebConsole::ItemPage(TRequestState& state,
                                                  const std::vector<std::string>& parts) {
    const std::int64_t id = ItemId(parts[1]).value_or(0);
    std::unique_lock guard(FDatabaseLock);
    const auto stored =
        id > 0 ? host::TItemStore(FSession->Host().GetDatabase()).DirectionOf(id) : std::nullopt;
    const std::string folder = !stored                                     ? std::string()
                               : *stored == host::TItemDirection::Outgoing ? std::string("outgoing")
                                                                           : std::string("incoming");
    const std::string page = parts.size() == 3 ? parts[2] : std::string();
    if (folder.empty() || parts[0] != folder) {
        return std::nullopt;
    }
    if (folder == "outgoing" && page.empty()) {
        return Page(OutgoingItemPage(state.Context, *FSession, id));
    }
    if (folder == "outgoing" && page == "send-again") {
        return Page(SendAgainPage(state.Context, *FSession, id));
    }
    if (folder == "incoming" && page.empty()) {
        return Page(IncomingItemPage(state.Context, *FSession, id));
    }
    if (folder == "incoming" && (page == "response" || page == "xml")) {
        return ResponseDocument(id, page == "xml");
    }
    if (folder == "incoming" && page == "pdf") {
        guard.unlock();
        return ResponsePdf(state, id);
    }
    return std::nullopt;
}

TWebResponse TWebConsole::LoginPageAnswer(TRequestState& state, unsigned status, const std::string& message) {
    TWebResponse response;
    if (!state.Session) {
        state.SessionId = FSessions.Start();
        state.Session = FSessions.Find(state.SessionId);
        response.Headers.emplace_back("Set-Cookie",
                                      SessionCookieValue(state.SessionId, state.Request.Secure));
    }
    state.Context.CsrfToken = state.Session->CsrfToken;
    response.Status = status;
    response.Body = LoginPage(state.Context, message).Markup();
    return response;
}

TWebResponse TWebConsole::Login(TRequestState& state) {
    const TLanguage language = state.Context.Language;
    const std::lock_guard login(FLoginLock);
    const auto now = std::chrono::steady_clock::now();
    if (FThrottle.Wait(now) > std::chrono::steady_clock::duration::zero()) {
        return LoginPageAnswer(state, 429, Label(language, "too many tries"));
    }
    const auto stored = [this] {
        const std::lock_guard guard(FDatabaseLock);
        return StoredWebPassword(*FSession->Host().GetDataStore());
    }();
    if (!stored) {
        return LoginPageAnswer(state, 403, Label(language, "no password set"));
    }
    if (!WebPasswordMatches(*stored, state.Form["password"])) {
        FThrottle.Failed(now);
        return LoginPageAnswer(state, 401, Label(language, "wrong password"));
    }
    FThrottle.Succeeded();
    // A new id on login: an id someone planted before cannot ride on the person's login.
    FSessions.End(state.SessionId);
    TWebResponse response = Redirect("/");
    response.Headers.emplace_back("Set-Cookie",
                                  SessionCookieValue(FSessions.Start(true), state.Request.Secure));
    return response;
}

TWebResponse TWebConsole::Logout(TRequestState& state) {
    FSessions.End(state.SessionId);
    TWebResponse response = Redirect("/login");
    response.Headers.emplace_back("Set-Cookie", std::string(SessionCookie) +
                                                    "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    return response;
}

TWebResponse TWebConsole::ChooseLanguage(TRequestState& state) {
    const std::string tag = state.Form["language"];
    if (!LanguageNamed(tag)) {
        return PlainText(400, "Unknown language");
    }
    TWebResponse response = Redirect("/");
    response.Headers.emplace_back("Set-Cookie", std::string(LanguageCookie) + '=' + tag +
                                                    "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000" +
                                                    (state.Request.Secure ? "; Secure" : ""));
    return response;
}

TWebResponse TWebConsole::ItemAction(TRequestState& state, const std::string& folder, std::int64_t id,
                                     const std::string& action) {
    const TPageContext& context = state.Context;
    const std::lock_guard guard(FDatabaseLock);
    const auto database = FSession->Host().GetDatabase();
    const std::string back = "/" + folder + "/" + std::to_string(id);
    std::vector<std::string> lines;
    try {
        if (action == "done") {
            host::TItemStore(database).MarkHandled(id);
            lines.push_back("item " + std::to_string(id) + " marked as dealt with");
        } else if (folder == "outgoing" && action == "settle") {
            TSettlement settlement;
            settlement.Arrived = state.Form["found"] == "arrived";
            settlement.Reference = state.Form["reference"];
            if (!settlement.Arrived && state.Form["found"] != "not-arrived") {
                throw host::Exception("Say what you found in the MediData Box: arrived or not arrived");
            }
            const TSettleOutcome outcome = SettleStoredItem(database, id, settlement);
            for (const std::string& line : outcome.Lines) {
                lines.push_back("item " + std::to_string(id) + ": " + line);
            }
            if (outcome.Queued) {
                lines.push_back("item " + std::to_string(id) + " queued for the service");
            }
        } else if (folder == "outgoing" && action == "send-again" && state.Form["confirm"] == "yes") {
            lines = QueueAgain(database, id, true);
        } else if (folder == "outgoing" && action == "retry") {
            lines = QueueAgain(database, id, false);
        } else {
            return PlainText(404, "Not found");
        }
    } catch (const host::Exception& error) {
        return Page(ResultPage(context, Label(context.Language, "refused"), {error.what()}, back, true), 409);
    }
    return Page(
        ResultPage(context, Label(context.Language, "item") + " " + std::to_string(id), lines, back, false));
}

TWebResponse TWebConsole::SaveSetting(TRequestState& state) {
    const TLanguage language = state.Context.Language;
    try {
        const TSettingLine saved = SetSetting(FModule, state.Form["key"], state.Form["value"]);
        return Page(ResultPage(state.Context, Label(language, "saved"), {saved.Key + "=" + saved.Value},
                               "/configuration", false));
    } catch (const host::Exception& error) {
        return Page(
            ResultPage(state.Context, Label(language, "refused"), {error.what()}, "/configuration", true),
            422);
    }
}

TWebResponse TWebConsole::UploadCertificate(TRequestState& state) {
    const TLanguage language = state.Context.Language;
    TCertificateImport certificate;
    certificate.Pfx = host::BytesOf(state.Form["certificate"]);
    certificate.Password = state.Form["password"];
    certificate.Source = "uploaded";
    certificate.PasswordOrigin = "typed";
    certificate.PasswordHint = Label(language, "certificate password");
    std::vector<std::string> lines;
    try {
        const TCertificateStored stored = ImportClientCertificate(FModule, certificate);
        lines.push_back("certificate stored (" + std::to_string(certificate.Pfx.size()) + " bytes), " +
                        CertReleaseKey + "=" + stored.Release);
    } catch (const host::Exception& error) {
        return Page(
            ResultPage(state.Context, Label(language, "refused"), {error.what()}, "/configuration", true),
            422);
    }
    if (const auto summary = SummariseCertificate(certificate.Pfx, *certificate.Password)) {
        lines.push_back(Label(language, "subject name") + ": " + summary->Subject);
        lines.push_back(Label(language, "issuer") + ": " + summary->Issuer);
        lines.push_back(Label(language, "expires") + ": " + summary->Expires);
    }
    return Page(ResultPage(state.Context, Label(language, "saved"), lines, "/configuration", false));
}

TWebResponse TWebConsole::CheckConnection(TRequestState& state) {
    std::string outcome;
    bool failed = false;
    try {
        outcome = CheckBoxConnection(FModule);
    } catch (const std::exception& error) {
        outcome = error.what();
        failed = true;
    }
    return Page(ResultPage(state.Context, Label(state.Context.Language, "test connection"), Lines(outcome),
                           "/configuration", failed));
}

TWebResponse TWebConsole::ResponseDocument(std::int64_t id, bool asXml) {
    const host::TStoredItem stored = host::TItemStore(FSession->Host().GetDatabase()).Load(id);
    TWebResponse response;
    if (asXml) {
        response.ContentType = "application/xml";
        if (stored.Item->Attachements.Count() > 0) {
            response.Body = host::StringOf(stored.Item->Attachements.Item(0).GetData().Bytes());
        }
        response.Headers.emplace_back("Content-Disposition",
                                      "attachment; filename=\"response-" + std::to_string(id) + ".xml\"");
        return response;
    }
    response.Body = stored.Item->Body;
    return response;
}

// Printed as `items show ID --pdf` prints it: by headless Chromium, in a process of its own, from a page of a
// private folder that goes with it.
TWebResponse TWebConsole::ResponsePdf(TRequestState& state, std::int64_t id) {
    const std::string body = [&] {
        const std::lock_guard guard(FDatabaseLock);
        return host::TItemStore(FSession->Host().GetDatabase()).Load(id).Item->Body;
    }();
    const TPrivateFolder folder("medidata-web-pdf-");
    const std::filesystem::path file = folder.Path() / "response.pdf";
    try {
        if (body.empty()) {
            throw host::Exception("Item " + std::to_string(id) + " has no page to print");
        }
        PrintToPdf(body, file);
    } catch (const host::Exception& error) {
        return Page(ResultPage(state.Context, Label(state.Context.Language, "refused"), {error.what()},
                               "/incoming/" + std::to_string(id), true),
                    500);
    }
    TWebResponse response;
    response.ContentType = "application/pdf";
    response.Body = host::StringOf(
        host::platform::ReadRegularFile(file, MaxPdfBytes, host::platform::TLinks::Refuse, "printed response")
            .Bytes);
    response.Headers.emplace_back("Content-Disposition",
                                  "attachment; filename=\"response-" + std::to_string(id) + ".pdf\"");
    return response;
}

} // namespace hostapp
