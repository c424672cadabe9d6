#pragma once

#include <filesystem>
#include <string>

namespace render {

// Every error of validating the XML file against the XSD file, one per line; empty when the file is valid.
// Neither file may fetch anything from the network.
std::string SchemaErrors(const std::filesystem::path& document, const std::filesystem::path& schema);

} // namespace render
