/*
 * Implements the Box simulator test fixture. The suite's temporary folder and PKI are made once in
 * SetUpTestSuite, and each test starts its own simulator with StartBoxsim; TearDown then requires
 * that SIGTERM ends it with exit code 0. Requests go Box → BoxAs → Curl in the test's scratch
 * folder, while Control goes to the control URL with no client credentials. Upload helpers combine
 * the Info JSON and a scratch copy of an invoice fixture into UploadForm, post it to ela/uploads,
 * and read counts or the transmission reference back.
 */
#include "BoxsimFixture.hpp"

namespace boxsim::test {

// Static, so every test in the suite shares one folder and one PKI made in it.
std::unique_ptr<host::test::TTempDir> TBoxsimTest::SuiteFolder;
std::unique_ptr<TPki> TBoxsimTest::SuitePki;

void TBoxsimTest::SetUpTestSuite() {
    SuiteFolder = std::make_unique<host::test::TTempDir>();
    SuitePki = std::make_unique<TPki>(*SuiteFolder);
}

// Reset in reverse order of creation: the PKI first, then the folder it was created in.
void TBoxsimTest::TearDownTestSuite() {
    SuitePki.reset();
    SuiteFolder.reset();
}

void TBoxsimTest::StartBoxsim(const std::vector<std::string>& extraArguments) {
    FBoxsim = std::make_unique<TBoxsim>(*SuitePki, extraArguments);
}

// Only a test that started a simulator stops one; Stop gives the exit code, or 128 plus the signal
// number.
void TBoxsimTest::TearDown() {
    if (FBoxsim) {
        EXPECT_EQ(FBoxsim->Stop(), 0) << "SIGTERM must end the simulator cleanly";
    }
}

TCurlResult TBoxsimTest::BoxAs(const std::vector<std::string>& client, const std::string& path,
                               const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = client;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // rfind with position 0 tests for a prefix: a full https URL, such as AccessTest's localhost
    // one, is used as it is, while anything else is appended to the base URL.
    arguments.push_back(path.rfind("https://", 0) == 0 ? path : FBoxsim->BaseUrl() + path);
    return Curl(arguments, FScratch);
}

TCurlResult TBoxsimTest::Box(const std::string& path, const std::vector<std::string>& extra) {
    return BoxAs(BoxClient(*SuitePki), path, extra);
}

TCurlResult TBoxsimTest::Control(const std::string& method, const std::string& path,
                                 const std::string& body) {
    // With an empty body neither a Content-Type nor any data is sent, only the method.
    std::vector<std::string> arguments{"--request", method};
    if (!body.empty()) {
        arguments.insert(arguments.end(),
                         {"--header", "Content-Type: application/json", "--data-binary", body});
    }
    arguments.push_back(FBoxsim->ControlUrl() + path);
    return Curl(arguments, FScratch);
}

TCurlResult TBoxsimTest::PutJson(const std::string& path, const std::string& body) {
    return Box(path,
               {"--request", "PUT", "--header", "Content-Type: application/json", "--data-binary", body});
}

std::string TBoxsimTest::InvoiceFile(const std::string& receiver, const std::string& fixture) {
    // The file name comes from the fixture name, so one fixture always goes to one file and later
    // writes overwrite it.
    const std::string path = FScratch.File("invoice-" + fixture);
    WriteFile(path, InvoiceFixture(receiver, fixture));
    return path;
}

std::string TBoxsimTest::Info(const std::string& receiver, const std::string& documentReference) {
    // Receiver and reference are pasted in as they are, so they must be text that needs no JSON
    // escaping.
    return R"({"toOrganization":")" + receiver + R"(","documentReference":")" + documentReference +
           R"(","modus":"test","toPatient":false})";
}

TCurlResult TBoxsimTest::Upload(const std::string& receiver, const std::string& fixture,
                                const std::vector<std::string>& extra) {
    // Info's default reference "R-1" is used here, so every plain Upload carries the same document
    // reference.
    std::vector<std::string> arguments = UploadForm(Info(receiver), InvoiceFile(receiver, fixture));
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Box("ela/uploads", arguments);
}

TCurlResult TBoxsimTest::UploadDocument(const std::string& documentReference,
                                        const std::vector<std::string>& extra) {
    std::vector<std::string> arguments =
        UploadForm(Info(AcceptingInsurer(), documentReference), InvoiceFile(AcceptingInsurer()));
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Box("ela/uploads", arguments);
}

std::map<std::string, std::int64_t> TBoxsimTest::UploadCounts() {
    const TCurlResult result = Control("GET", "uploads/by-document");
    EXPECT_EQ(result.Status, 200) << result.Body;
    const boost::json::value documents = result.Json();
    std::map<std::string, std::int64_t> counts;
    for (const auto& [reference, document] : documents.as_object()) {
        counts[std::string(reference)] = document.at("count").as_int64();
    }
    return counts;
}

std::string TBoxsimTest::UploadOk(const std::string& receiver, const std::string& fixture) {
    const TCurlResult result = Upload(receiver, fixture);
    EXPECT_EQ(result.Status, 201) << result.Body;
    // On any other status the caller gets an empty reference, and the EXPECT above has already
    // failed the test.
    if (result.Status != 201) {
        return {};
    }
    return std::string(result.Json().at("transmissionReference").as_string());
}

} // namespace boxsim::test
