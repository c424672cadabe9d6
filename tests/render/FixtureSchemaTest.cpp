/*
 * Validates every response fixture against the schema picked by its file name prefix. The test is
 * skipped when the reference directory lacks the 4.50 schema.
 */
#include "SchemaValidation.hpp"

#include <gtest/gtest.h>

namespace render {
namespace {

namespace fs = std::filesystem;

TEST(RenderFixtures, EveryResponseFixtureIsValidAgainstItsSchema) {
    const fs::path reference{MEDIDATA_REFERENCE_DIR};
    if (!fs::exists(reference / "generalInvoiceResponse_450.xsd")) {
        GTEST_SKIP() << "schemas not found beside the clone in " << reference
                     << "; schema validation skipped";
    }
    int validated = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(MEDIDATA_RENDER_FIXTURES)) {
        const std::string name = entry.path().filename().string();
        // Files with neither prefix are not validated and not counted.
        const char* schema = name.starts_with("response450-")   ? "generalInvoiceResponse_450.xsd"
                             : name.starts_with("response500-") ? "generalInvoiceResponse_500.xsd"
                                                                : nullptr;
        if (schema) {
            EXPECT_EQ(SchemaErrors(entry.path(), reference / schema), "") << name;
            ++validated;
        }
    }
    // The lower bound fails the test when renamed or missing fixtures would otherwise let it pass
    // after validating almost nothing.
    EXPECT_GE(validated, 9) << "fixtures of both versions are named response450-* and response500-*";
}

} // namespace
} // namespace render
