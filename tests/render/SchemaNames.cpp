/*
 * Collects code-like identifiers from the name and value attributes of the two response schemas.
 * Page tests use them to check that no such identifier shows up as text. A fixed list of such
 * names is used when the files yield none.
 */
#include "SchemaNames.hpp"

#include "TestSupport.hpp"

#include <regex>

namespace render {

namespace {

bool IsCodeName(const std::string& name) {
    const std::regex identifier{"[A-Za-z][A-Za-z0-9_]*"};
    // Code-like means it contains an underscore or a lower-case letter followed by a capital, as
    // in "amount_due" or "allowModification"; plain words like "accepted" fail this, and names
    // starting with "stringType" are excluded.
    const std::regex codeLike{".*(_|[a-z][A-Z]).*"};
    return std::regex_match(name, identifier) && std::regex_match(name, codeLike) &&
           !name.starts_with("stringType");
}

} // namespace

std::set<std::string> CodeNamesOfTheSchemas(const std::filesystem::path& referenceFolder) {
    std::set<std::string> names;
    const std::regex declared{R"re((?:name|value)="([^"]+)")re"};
    for (const char* schema : {"generalInvoiceResponse_450.xsd", "generalInvoiceResponse_500.xsd"}) {
        const std::string text = host::test::ReadTextFile(referenceFolder / schema);
        for (std::sregex_iterator match{text.begin(), text.end(), declared}, end; match != end; ++match) {
            if (IsCodeName((*match)[1].str())) {
                names.insert((*match)[1].str());
            }
        }
    }
    // When the schemas yield no names, these fixed ones are returned, so callers never check
    // against an empty set.
    if (names.empty()) {
        names = {"amount_due",  "amount_paid",     "amount_delta",      "status_in",
                 "status_out",  "tiers_garant",    "tiers_payant",      "tiers_soldant",
                 "record_id",   "error_value",     "valid_value",       "quantity_original",
                 "biller_gln",  "ean_party",       "allowModification", "request_id",
                 "third_party", "amount_original", "amount_modified",   "service_ex"};
    }
    return names;
}

} // namespace render
