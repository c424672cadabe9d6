#include "ModuleFixture.hpp"
#include "ScriptedTlsServer.hpp"
#include "TestPki.hpp"
#include "host/net/TrustStore.hpp"
#include "host/util/FileUtils.hpp"
#include "host/util/ProcessTempDirectory.hpp"
#include "http/_MediDataHTTP.hpp"

#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using host::test::ReadHead;
using host::test::Send;
using host::test::TScriptedTlsServer;
using medidata::EMediPortException;
using medidata::TMediDataHTTP;
using testing::HasSubstr;
using testing::StartsWith;

std::string Answer(const std::string& status, const std::string& contentType, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

unsigned Mode(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

// A child process that makes a certificate directory the way a session does, writes a file into it and then
// waits until it is killed, so that it cannot remove the directory itself.
class TCertificateDirectoryOwner {
public:
    TCertificateDirectoryOwner() {
        int channel[2];
        if (pipe(channel) != 0) {
            throw std::runtime_error("no pipe");
        }
        FId = fork();
        if (FId == 0) {
            close(channel[0]);
            const std::string directory =
                host::CreateProcessTempDirectory(host::GetTempPath(), "medidata-cert-");
            std::ofstream(std::filesystem::path(directory) / "client.pfx") << "key";
            const std::string line = directory + "\n";
            [[maybe_unused]] const auto written = write(channel[1], line.data(), line.size());
            pause();
            _exit(0);
        }
        close(channel[1]);
        char character = 0;
        while (read(channel[0], &character, 1) == 1 && character != '\n') {
            FDirectory += character;
        }
        close(channel[0]);
    }
    ~TCertificateDirectoryOwner() {
        Kill();
        std::error_code ignored;
        std::filesystem::remove_all(FDirectory, ignored);
    }
    TCertificateDirectoryOwner(const TCertificateDirectoryOwner&) = delete;
    TCertificateDirectoryOwner& operator=(const TCertificateDirectoryOwner&) = delete;

    pid_t Id() const noexcept { return FId; }
    const std::string& Directory() const noexcept { return FDirectory; }
    void Kill() {
        if (FId > 0) {
            kill(FId, SIGKILL);
            waitpid(FId, nullptr, 0);
            FId = -1;
        }
    }

private:
    pid_t FId = -1;
    std::string FDirectory;
};

class MediDataHTTP : public TModuleFixture {
protected:
    void SetUp() override {
        TModuleFixture::SetUp();
        FModule = &CreateDataModule();
    }

    void StoreClientCertificate() {
        FHost->GetDataStore()->Put(medidata::CertificateGUID, "",
                                   host::test::TTestPki::Shared().ClientPfxBytes);
        FModule->SetMediDataCertPassword(host::test::TTestPki::Shared().ClientPfxPassword);
    }

    // What the data module hands a session now: the stored certificate among it.
    medidata::TBoxSessionContext Context() { return FModule->BoxSessionContext("", "", "", ""); }

    const host::test::TTrustedTestCa FTrust;
    medidata::TdmMediPortMain* FModule = nullptr;
};

TEST_F(MediDataHTTP, TheResponseCheckSpeaksWithTheBoxsOwnWords) {
    struct TCase {
        const char* Name;
        std::string StatusLine;
        std::string ContentType;
        std::string Body;
        std::string Expected; // empty: passes
    };
    const std::string errors =
        R"({"errors":[{"internalMessage":"RECEIVER_UNKNOWN","userMessage":"Empfänger unbekannt"},)"
        R"({"internalMessage":"second","userMessage":"ignored"}]})";
    const TCase cases[] = {
        {"200", "HTTP/1.1 200 OK", "application/json", "{}", ""},
        {"299", "HTTP/1.1 299 Whatever", "text/plain", "", ""},
        {"300", "HTTP/1.1 300 Multiple Choices", "text/plain", "",
         "HTTP-Error 300 HTTP/1.1 300 Multiple Choices"},
        {"JSON errors", "HTTP/1.1 400 Bad Request", "application/json", errors,
         "HTTP-Error 400 RECEIVER_UNKNOWN Empfänger unbekannt"},
        {"members missing", "HTTP/1.1 400 Bad Request", "application/json", R"({"errors":[{}]})",
         "HTTP-Error 400  "},
        {"empty errors", "HTTP/1.1 400 Bad Request", "application/json", R"({"errors":[]})",
         "HTTP-Error 400 HTTP/1.1 400 Bad Request"},
        {"array body", "HTTP/1.1 400 Bad Request", "application/json", R"([{"errors":[{}]}])",
         "HTTP-Error 400 HTTP/1.1 400 Bad Request"},
        {"other type", "HTTP/1.1 500 Internal Server Error", "text/html", errors,
         "HTTP-Error 500 HTTP/1.1 500 Internal Server Error"},
        {"type in other case", "HTTP/1.1 500 Internal Server Error", "Application/JSON", errors,
         "HTTP-Error 500 HTTP/1.1 500 Internal Server Error"},
        {"not like JSON", "HTTP/1.1 502 Bad Gateway", "application/json", "gateway down",
         "HTTP-Error 502 HTTP/1.1 502 Bad Gateway"},
    };
    for (const auto& answer : cases) {
        SCOPED_TRACE(answer.Name);
        host::TIdHTTPResponse response;
        response.ResponseText = answer.StatusLine;
        response.ContentType = answer.ContentType;
        if (answer.Expected.empty()) {
            EXPECT_NO_THROW(FModule->CheckHTTPResponse(response, answer.Body));
            continue;
        }
        try {
            FModule->CheckHTTPResponse(response, answer.Body);
            ADD_FAILURE() << "the answer passed";
        } catch (const EMediPortException& error) {
            EXPECT_EQ(error.Message(), answer.Expected);
        }
    }
}

// A status below 300 with a body that broke off is of no use to an operation that reads the body; an error
// status is reported as it stands, whatever of its explanation came.
TEST_F(MediDataHTTP, ABodyThatBrokeOffIsNoAnswerToUseButItsErrorStatusStillSpeaks) {
    host::TIdHTTPResponse response;
    response.ResponseText = "HTTP/1.1 201 Created";
    response.ContentType = "application/json";
    response.BodyComplete = false;
    try {
        FModule->CheckHTTPResponse(response, R"({"transmissionRef)");
        FAIL() << "a broken-off answer passed";
    } catch (const host::EAnswerLost& error) {
        EXPECT_EQ(error.Message(),
                  "The MediData Box answered \"HTTP/1.1 201 Created\", but the rest of its answer "
                  "was lost after 17 bytes of its body");
    }
    response.ResponseText = "HTTP/1.1 400 Bad Request";
    try {
        FModule->CheckHTTPResponse(response, R"({"errors":[{"internalMessage":"RECEIVER_UNKNOWN")");
        FAIL() << "an error status passed";
    } catch (const EMediPortException& error) {
        EXPECT_EQ(error.Message(), "HTTP-Error 400 HTTP/1.1 400 Bad Request");
    }
}

TEST_F(MediDataHTTP, AJsonTypedBodyThatDoesNotParseRaisesTheParsersError) {
    host::TIdHTTPResponse response;
    response.ResponseText = "HTTP/1.1 400 Bad Request";
    response.ContentType = "application/json";
    try {
        FModule->CheckHTTPResponse(response, R"({"errors":[)");
        FAIL() << "the answer passed";
    } catch (const EMediPortException&) {
        FAIL() << "an HTTP-Error was raised for an unreadable body";
    } catch (const host::Exception& error) {
        EXPECT_THAT(error.Message(), HasSubstr("no valid JSON"));
    }
}

TEST_F(MediDataHTTP, RelativeUrlsHangOffTheBaseUrlWithOneSlash) {
    TScriptedTlsServer server({{ReadHead(), Send(Answer("200 OK", "application/json", "[]"))}});
    for (const std::string& base : {server.Url("/md"), server.Url("/md/")}) {
        SCOPED_TRACE(base);
        TMediDataHTTP session(nullptr, Context());
        session.SetBaseURL(base);
        EXPECT_EQ(session.BaseURL(), server.Url("/md/"));
        EXPECT_EQ(session.Get("ela/downloads"), "[]");
    }
    ASSERT_TRUE(server.WaitForFinishedConnections(2));
    EXPECT_THAT(server.Head(0), StartsWith("GET /md/ela/downloads HTTP/1.1\r\n"));
    EXPECT_THAT(server.Head(1), StartsWith("GET /md/ela/downloads HTTP/1.1\r\n"));
}

TEST_F(MediDataHTTP, TheCertificateFileIsPrivateAndGoesWithTheSession) {
    StoreClientCertificate();
    std::string directory;
    std::string file;
    {
        TMediDataHTTP session(nullptr, Context());
        session.CreateCertFile();
        directory = session.TempCertDir();
        file = session.CertFile;
        EXPECT_THAT(std::filesystem::path(directory).filename().string(),
                    StartsWith("medidata-cert-" + std::to_string(getpid()) + "-"));
        EXPECT_THAT(file, StartsWith(directory + "/"));
        EXPECT_THAT(file, testing::EndsWith(".pfx"));
        EXPECT_EQ(Mode(directory), 0700u);
        EXPECT_EQ(Mode(file), 0600u);
        EXPECT_EQ(host::BytesOf(host::test::ReadTextFile(file)),
                  host::test::TTestPki::Shared().ClientPfxBytes);
    }
    EXPECT_FALSE(std::filesystem::exists(directory));

    try {
        TMediDataHTTP session(nullptr, Context());
        session.CreateCertFile();
        directory = session.TempCertDir();
        throw host::Exception("the operation failed");
    } catch (const host::Exception&) {
    }
    EXPECT_FALSE(std::filesystem::exists(directory));
}

// A process killed while its session held a certificate file leaves its directory behind; the next session
// of any process removes it, but not the directory of a process that still runs.
TEST_F(MediDataHTTP, CertificateDirectoriesOfKilledProcessesAreRemovedByTheNextSession) {
    TCertificateDirectoryOwner owner;
    const std::string left = owner.Directory();
    ASSERT_THAT(std::filesystem::path(left).filename().string(),
                StartsWith("medidata-cert-" + std::to_string(owner.Id()) + "-"));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(left) / "client.pfx"));
    {
        TMediDataHTTP session(nullptr, Context());
        session.CreateCertFile();
        EXPECT_TRUE(std::filesystem::exists(left)) << "the directory of a running process went";
    }
    owner.Kill();
    {
        TMediDataHTTP session(nullptr, Context());
        session.CreateCertFile();
        EXPECT_FALSE(std::filesystem::exists(left)) << "the directory of a killed process stayed";
        EXPECT_TRUE(std::filesystem::exists(session.TempCertDir()));
    }
}

TEST_F(MediDataHTTP, WithoutAStoredCertificateNoFileIsWrittenButTheDirectoryStillGoes) {
    std::string directory;
    {
        TMediDataHTTP session(nullptr, Context());
        session.CreateCertFile();
        directory = session.TempCertDir();
        EXPECT_TRUE(std::filesystem::is_empty(directory));
        EXPECT_EQ(session.CertFile, "");
    }
    EXPECT_FALSE(std::filesystem::exists(directory));
    const TMediDataHTTP unused(nullptr, Context());
    EXPECT_EQ(unused.TempCertDir(), "");
}

TEST_F(MediDataHTTP, FailuresLeaveAsTheSameExceptionWithTheFullUrl) {
    TMediDataHTTP session(nullptr, Context());
    session.SetBaseURL("https://box.example/md");
    try {
        medidata::WithRequestURL(session, "ela/uploads",
                                 []() -> int { throw EMediPortException("HTTP-Error 400 x y"); });
        FAIL() << "nothing was raised";
    } catch (const EMediPortException& error) {
        EXPECT_EQ(error.Message(), "HTTP-Error 400 x y\r\nURL: https://box.example/md/ela/uploads");
    }
}

TEST_F(MediDataHTTP, ASessionCarriesCredentialsClientIdAndClientCertificate) {
    StoreClientCertificate();
    host::test::TScriptedServerOptions options;
    options.ClientCertificate = host::test::EClientCertificate::Required;
    TScriptedTlsServer server({{ReadHead(), Send(Answer("200 OK", "application/json", "[]"))}}, options);
    const auto session = medidata::CreateMediDataSession(
        FModule->BoxSessionContext(server.Url("/md"), "praxis", "geheim", "client-7"));
    // The certificate goes to the TLS layer from memory: no file of it is written.
    EXPECT_EQ(session->CertData, host::test::TTestPki::Shared().ClientPfxBytes);
    EXPECT_EQ(session->CertFile, "");
    EXPECT_EQ(session->TempCertDir(), "");
    session->Get("ela/participants?limit=1");

    ASSERT_TRUE(server.WaitForFinishedConnections(1));
    const std::string head = server.Head(0);
    EXPECT_THAT(head, StartsWith("GET /md/ela/participants?limit=1 HTTP/1.1\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nAuthorization: Basic cHJheGlzOmdlaGVpbQ==\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nX-CLIENT-ID: client-7\r\n"));
    EXPECT_THAT(head, HasSubstr("\r\nAccept: application/json\r\n"));
    EXPECT_EQ(server.Connection(0).ClientSubject, host::test::TTestPki::Shared().ClientSubject);
}

TEST_F(MediDataHTTP, TheConnectionCheckReportsSuccessOrTheBoxsErrorWithTheUrl) {
    StoreClientCertificate();
    TScriptedTlsServer server(
        {{ReadHead(), Send(Answer("200 OK", "application/json", "[]"))},
         {ReadHead(),
          Send(Answer("403 Forbidden", "application/json",
                      R"({"errors":[{"internalMessage":"CLIENT_ID","userMessage":"Unknown client"}]})"))}});
    FModule->SetMediDataBaseURL(server.Url("/md/"));
    EXPECT_EQ(FModule->CheckBoxConnection(), "ok: " + server.Url("/md/") + " answered 200");
    try {
        FModule->CheckBoxConnection();
        FAIL() << "a refusal passed";
    } catch (const EMediPortException& error) {
        EXPECT_EQ(error.Message(), "HTTP-Error 403 CLIENT_ID Unknown client\r\nURL: " + server.Url("/md/") +
                                       "ela/participants?limit=1");
    }
}

} // namespace
