#pragma once

#include "Curl.hpp"
#include "simcommon/Participants.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace boxsim::test {

inline std::string Text(const boost::json::value& value) {
    return std::string(value.as_string());
}

// One PKI for the whole suite, a fresh simulator per test, curl as the client.
class TBoxsimTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    void StartBoxsim(const std::vector<std::string>& extraArguments = {});
    void TearDown() override;

    // GET, or any other request through extra curl arguments, on the Box port with full credentials.
    TCurlResult Box(const std::string& path, const std::vector<std::string>& extra = {});
    // A request on the Box port with exactly the given client arguments.
    TCurlResult BoxAs(const std::vector<std::string>& client, const std::string& path,
                      const std::vector<std::string>& extra = {});
    TCurlResult Control(const std::string& method, const std::string& path, const std::string& body = {});
    TCurlResult PutJson(const std::string& path, const std::string& body);

    // The invoice fixture addressed to `receiver`, written to a scratch file.
    std::string InvoiceFile(const std::string& receiver, const std::string& fixture = "invoice450.xml");
    static std::string Info(const std::string& receiver, const std::string& documentReference = "R-1");
    TCurlResult Upload(const std::string& receiver, const std::string& fixture = "invoice450.xml",
                       const std::vector<std::string>& extra = {});
    // The accepting insurer's invoice under the given document reference.
    TCurlResult UploadDocument(const std::string& documentReference,
                               const std::vector<std::string>& extra = {});
    // How often the Box recorded an upload of each document reference, as its control port says.
    std::map<std::string, std::int64_t> UploadCounts();
    // Uploads and returns the transmission reference; fails the test on any other answer than 201.
    std::string UploadOk(const std::string& receiver, const std::string& fixture = "invoice450.xml");

    // GLNs of the generated directory, by the kind the generator gives each position.
    static std::string AcceptingInsurer() { return simcommon::GlnWithCheckDigit("760100000000"); }
    static std::string RejectingInsurer() { return simcommon::GlnWithCheckDigit("760100000001"); }
    static std::string PendingInsurer() { return simcommon::GlnWithCheckDigit("760100000002"); }
    static std::string SilentInsurer() { return simcommon::GlnWithCheckDigit("760100000003"); }

    static std::unique_ptr<host::test::TTempDir> SuiteFolder;
    static std::unique_ptr<TPki> SuitePki;
    host::test::TTempDir FScratch;
    std::unique_ptr<TBoxsim> FBoxsim;
};

} // namespace boxsim::test
