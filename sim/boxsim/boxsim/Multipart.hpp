#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boxsim {

// One part of a multipart/form-data body; Body points into the request body it was read from.
struct TFormPart {
    std::string Name;
    std::string FileName;
    std::string ContentType;
    std::string_view Body;
};

// The boundary of a "multipart/form-data" content type, or nothing for any other type or a missing boundary.
std::optional<std::string> FormDataBoundary(std::string_view contentType);

// Splits a form-data body into its parts. Throws std::invalid_argument when the body does not follow the
// boundary structure.
std::vector<TFormPart> ReadFormData(std::string_view body, const std::string& boundary);

} // namespace boxsim
