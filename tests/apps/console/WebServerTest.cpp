#include "WebServer.hpp"

#include "PolicyHeaders.hpp"
#include "TestPki.hpp"
#include "TestSupport.hpp"
#include "WebConsole.hpp"

#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <sstream>

namespace {

using host::test::RunCommand;
using host::test::ShellQuote;
using host::test::TCommandRun;

// What the handler was asked, read by the test after curl returned.
struct TSeen {
    std::mutex Lock;
    std::vector<hostapp::TWebRequest> Requests;
};

hostapp::TWebHandler Recording(TSeen& seen, hostapp::TWebResponse answer) {
    return [&seen, answer](const hostapp::TWebRequest& request) {
        const std::lock_guard guard(seen.Lock);
        seen.Requests.push_back(request);
        return answer;
    };
}

hostapp::TWebResponse Hello() {
    hostapp::TWebResponse answer;
    answer.ContentType = "text/plain";
    answer.Body = "hello";
    return answer;
}

// The headers of an answer as curl dumped them: the status line, then "Name: value" lines.
std::vector<std::pair<std::string, std::string>> DumpedHeaders(const std::string& dump) {
    std::vector<std::pair<std::string, std::string>> headers;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (const auto colon = line.find(": "); colon != std::string::npos) {
            headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
    }
    return headers;
}

// curl as the browser: the status code on the last line after the body.
TCommandRun Curl(const std::string& arguments) {
    return RunCommand("curl --silent --show-error --max-time 20 -w '\\n%{http_code}' " + arguments);
}

TEST(WebServer, ServesOverTlsWithThePracticesCertificateAndTellsTheHandler) {
    const auto& pki = host::test::TTestPki::Shared();
    const host::test::TTempDir scratch;
    const std::string certificate = scratch.File("console.pem");
    host::test::WriteTextFile(certificate, host::test::ReadTextFile(pki.ServerCertificate) +
                                               host::test::ReadTextFile(pki.ServerKey));
    TSeen seen;
    const hostapp::TWebServer server("127.0.0.1:0", std::filesystem::path(certificate),
                                     Recording(seen, Hello()));
    ASSERT_EQ(server.Url().rfind("https://127.0.0.1:", 0), 0u) << server.Url();

    const TCommandRun run = Curl("--cacert " + ShellQuote(pki.CaCertificate.string()) + " " +
                                 ShellQuote(server.Url() + "outgoing?filter=doubt"));
    EXPECT_EQ(run.Out, "hello\n200") << run.Err;
    const std::lock_guard guard(seen.Lock);
    ASSERT_EQ(seen.Requests.size(), 1u);
    EXPECT_TRUE(seen.Requests[0].Secure);
    EXPECT_EQ(seen.Requests[0].Target, "/outgoing?filter=doubt");

    EXPECT_NE(Curl(ShellQuote("http" + server.Url().substr(5))).Out, "hello\n200")
        << "plain HTTP on the TLS port";
}

TEST(WebServer, RefusesTooLargeRequestsBeforeTheHandlerSeesThemWithTheHeadersOfEveryAnswer) {
    TSeen seen;
    const hostapp::TWebServer server("0", std::nullopt, Recording(seen, Hello()));
    ASSERT_EQ(server.Url().rfind("http://127.0.0.1:", 0), 0u) << server.Url() << ": a port alone is loopback";
    const host::test::TTempDir scratch;
    host::test::WriteTextFile(scratch.Path() / "large",
                              std::string(hostapp::TWebServer::MaxBodyBytes + 1, 'x'));

    const struct {
        std::string Arguments;
        std::string Status;
    } cases[] = {
        {"--data-binary @" + ShellQuote(scratch.File("large")), "413"},
        {"-H " + ShellQuote("X-Filler: " + std::string(hostapp::TWebServer::MaxHeaderBytes, 'h')), "431"},
    };
    const std::string dump = scratch.File("headers");
    for (const auto& c : cases) {
        const TCommandRun run = Curl("--dump-header " + ShellQuote(dump) + " " + c.Arguments + " " +
                                     ShellQuote(server.Url() + "login"));
        EXPECT_EQ(run.Out.substr(run.Out.rfind('\n') + 1), c.Status) << c.Arguments.substr(0, 40);
        console_test::ExpectPolicyHeaders(
            console_test::HeaderMap(DumpedHeaders(host::test::ReadTextFile(dump))),
            hostapp::TPagePolicy::Console, c.Status);
    }
    const std::lock_guard guard(seen.Lock);
    EXPECT_TRUE(seen.Requests.empty());
}

TEST(WebServer, AnAnswerTheConsoleGotWrongIsAnErrorAndTheServerGoesOn) {
    TSeen seen;
    hostapp::TWebResponse noContentWithBody;
    noContentWithBody.Status = 204;
    noContentWithBody.Body = "a body where none may be";
    const hostapp::TWebServer server("127.0.0.1:0", std::nullopt, Recording(seen, noContentWithBody));
    for (int i = 0; i < 2; ++i) {
        const TCommandRun run = Curl(ShellQuote(server.Url()));
        EXPECT_EQ(run.Out.substr(run.Out.rfind('\n') + 1), "500") << run.Err;
    }
}

TEST(WebServer, ASlowRequestLeavesTheOtherConnectionsFree) {
    // The slow request, once under way, waits for the quick one: a server that answered one request at a time
    // overall would let it wait in vain and answer "alone".
    std::promise<void> slowStarted;
    std::promise<void> quickAnswered;
    auto released = quickAnswered.get_future().share();
    const hostapp::TWebServer server("127.0.0.1:0", std::nullopt, [&](const hostapp::TWebRequest& request) {
        hostapp::TWebResponse answer;
        answer.ContentType = "text/plain";
        if (request.Target == "/slow") {
            slowStarted.set_value();
            const bool freed = released.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            answer.Body = freed ? "released" : "alone";
        } else {
            answer.Body = "quick";
            quickAnswered.set_value();
        }
        return answer;
    });
    auto slow = std::async(std::launch::async, [&] { return Curl(ShellQuote(server.Url() + "slow")); });
    ASSERT_EQ(slowStarted.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(Curl(ShellQuote(server.Url() + "quick")).Out, "quick\n200");
    EXPECT_EQ(slow.get().Out, "released\n200");
}

TEST(WebServer, RefusesAnAddressItCannotListenOn) {
    for (const char* listen : {"localhost:80x", "127.0.0.1:70000", "not an address:8080", ""}) {
        EXPECT_THROW({ const hostapp::TWebServer server(listen, std::nullopt, hostapp::TWebHandler()); },
                     std::exception)
            << listen;
    }
}

TEST(WebConsoleSession, TheCookieIsSecureOverTlsOnlyAndNeverReadableByScript) {
    const host::test::TTempDir scratch;
    hostapp::THostOptions options;
    options.DatabasePath = scratch.File("host.db");
    hostapp::THostSession module(options, std::cerr);
    hostapp::TWebConsole console(options, module);
    for (const bool secure : {false, true}) {
        hostapp::TWebRequest request;
        request.Method = "GET";
        request.Target = "/login";
        request.Secure = secure;
        const hostapp::TWebResponse response = console.Handle(request);
        std::string cookie;
        for (const auto& [name, value] : response.Headers) {
            if (name == "Set-Cookie") {
                cookie = value;
            }
        }
        EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
        EXPECT_EQ(cookie.find("; Secure") != std::string::npos, secure) << cookie;
    }
}

} // namespace
