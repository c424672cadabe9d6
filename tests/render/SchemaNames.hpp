#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace render {

// The names that the response schemas in `referenceFolder` give elements, attributes, types and enumerated
// values, where they are no ordinary word (they hold "_" or a capital letter after a small one: "amount_due",
// "tiers_garant", "allowModification"). None of them belongs on a page a person reads. Without the schemas, a
// fixed choice of the most common ones.
std::set<std::string> CodeNamesOfTheSchemas(const std::filesystem::path& referenceFolder);

} // namespace render
