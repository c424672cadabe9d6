/*
 * Generates invoice responses from the version 4.50 and 5.00 request fixtures, one for each
 * answer, and validates each against its XSD in MEDIDATA_REFERENCE_DIR with libxml2 schema
 * validation. Cases are skipped when that schema file is absent. Besides being valid, each
 * response must repeat the request id, be sent from the insurer to the biller, carry the expected
 * decision element and name the patient. A last test pins facts that ReadRequestFacts takes from
 * the two fixtures.
 */
#include "BoxsimProcess.hpp"
#include "simcommon/InvoiceResponse.hpp"
#include "simcommon/SafeXml.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <libxml/xmlschemas.h>

namespace boxsim {
namespace {

using simcommon::GlnWithCheckDigit;
using simcommon::MakeInvoiceResponse;
using simcommon::ParseUntrustedXml;
using simcommon::ReadRequestFacts;
using simcommon::TAnswer;
using simcommon::TInvoiceVersion;
using simcommon::TRequestFacts;
using simcommon::TResponder;
using simcommon::TXmlDocPtr;

namespace fs = std::filesystem;

// Schema is a file name under the reference directory, and DecisionElement is the local name
// expected right after "<invoice:" in the response.
struct TSchemaCase {
    const char* Name;
    const char* Fixture;
    TAnswer Answer;
    const char* Schema;
    const char* DecisionElement;
};

// Every schema error message, so that a failure says what is wrong.
std::string Validate(const std::string& document, const fs::path& schemaFile) {
    // Each libxml object is owned by a unique_ptr with its own free function, so all three are
    // released on every return path.
    std::unique_ptr<xmlSchemaParserCtxt, void (*)(xmlSchemaParserCtxt*)> parser{
        xmlSchemaNewParserCtxt(schemaFile.c_str()), xmlSchemaFreeParserCtxt};
    std::unique_ptr<xmlSchema, void (*)(xmlSchema*)> schema{xmlSchemaParse(parser.get()), xmlSchemaFree};
    // A schema file that is missing or does not parse leaves the schema null; that case returns a
    // message instead of validating.
    if (!schema) {
        return "schema does not compile: " + schemaFile.string();
    }
    std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxt*)> validator{
        xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt};
    std::string errors;
    // The callback receives &errors as its user data and appends each error as "line: message", so
    // every error is reported, not just the first.
    xmlSchemaSetValidStructuredErrors(
        validator.get(),
        [](void* sink, xmlErrorPtr error) {
            *static_cast<std::string*>(sink) += std::to_string(error->line) + ": " + error->message;
        },
        &errors);
    const TXmlDocPtr parsed = ParseUntrustedXml(document);
    // A failed validation that produced no message still returns "invalid", so the caller's
    // comparison with "" fails whenever validation fails.
    if (xmlSchemaValidateDoc(validator.get(), parsed.get()) != 0 && errors.empty()) {
        errors = "invalid";
    }
    return errors;
}

class ResponseSchemaTest : public testing::TestWithParam<TSchemaCase> {};

TEST_P(ResponseSchemaTest, GeneratedResponseValidatesAndRepeatsTheRequest) {
    const fs::path reference{MEDIDATA_REFERENCE_DIR};
    if (!fs::exists(reference / GetParam().Schema)) {
        GTEST_SKIP() << "schemas not found beside the clone in " << reference
                     << "; schema validation skipped";
    }
    // The same insurer GLN feeds both the fixture and the responder, so the from attribute checked
    // below can be matched exactly.
    const std::string insurer = GlnWithCheckDigit("760100000000");
    const std::string request = test::InvoiceFixture(insurer, GetParam().Fixture);
    const TRequestFacts facts = ReadRequestFacts(request);
    const TResponder responder{insurer, "Krankenkasse Helvetia 1", "Bahnhofstrasse 1", "8001", "Zürich"};
    const std::string response = MakeInvoiceResponse(facts, GetParam().Answer, responder);

    EXPECT_EQ(Validate(response, reference / GetParam().Schema), "") << response;
    EXPECT_NE(response.find("request_id=\"" + facts.RequestId + "\""), std::string::npos);
    // The fixed to value is the biller's GLN that the response must name, as the failure message
    // states.
    EXPECT_NE(response.find("from=\"" + insurer + "\" to=\"7601000000101\""), std::string::npos)
        << "the answer travels back from the insurer to the biller";
    EXPECT_NE(response.find(std::string("<invoice:") + GetParam().DecisionElement), std::string::npos);
    EXPECT_NE(response.find(facts.Patient.Person.FamilyName), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Versions, ResponseSchemaTest,
                         testing::Values(TSchemaCase{"V450Accepted", "invoice450.xml", TAnswer::Accepted,
                                                     "generalInvoiceResponse_450.xsd", "accepted"},
                                         TSchemaCase{"V450Rejected", "invoice450.xml", TAnswer::Rejected,
                                                     "generalInvoiceResponse_450.xsd", "rejected"},
                                         TSchemaCase{"V450Pending", "invoice450.xml", TAnswer::Pending,
                                                     "generalInvoiceResponse_450.xsd", "pending"},
                                         TSchemaCase{"V500Accepted", "invoice500.xml", TAnswer::Accepted,
                                                     "generalInvoiceResponse_500.xsd", "accepted"},
                                         TSchemaCase{"V500Rejected", "invoice500.xml", TAnswer::Rejected,
                                                     "generalInvoiceResponse_500.xsd", "rejected"},
                                         TSchemaCase{"V500Pending", "invoice500.xml", TAnswer::Pending,
                                                     "generalInvoiceResponse_500.xsd", "pending"}),
                         [](const testing::TestParamInfo<TSchemaCase>& info) { return info.param.Name; });

// Also pins single facts of each fixture: TiersPayant in the 5.00 one, the amount kept as its
// exact text "245.60", and the provider's family name.
TEST(RequestFactsTest, VersionFollowsWhereTheBillerLives) {
    const std::string v450 = test::ReadFile(test::FixturePath("invoice450.xml"));
    const std::string v500 = test::ReadFile(test::FixturePath("invoice500.xml"));
    EXPECT_EQ(ReadRequestFacts(v450).Version, TInvoiceVersion::V450);
    EXPECT_EQ(ReadRequestFacts(v500).Version, TInvoiceVersion::V500);
    EXPECT_TRUE(ReadRequestFacts(v500).TiersPayant);
    EXPECT_EQ(ReadRequestFacts(v450).Amount, "245.60");
    EXPECT_EQ(ReadRequestFacts(v500).Provider.FamilyName, "Exemple");
}

} // namespace
} // namespace boxsim
