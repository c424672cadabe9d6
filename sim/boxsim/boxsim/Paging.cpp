/*
 * Reads the paging parameters from a list request's target and builds the Link value for the next
 * page, both through Boost.URL. ReadNumber makes every numeric parameter strict.
 */
#include "boxsim/Paging.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <charconv>
#include <stdexcept>

namespace boxsim {

namespace {

std::uint64_t ReadNumber(std::string_view text, const std::string& name) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, a sign, an overflow and trailing characters: for "12a" from_chars stops
    // at "a" so end falls short, and "-1" fails outright.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        throw std::invalid_argument("\"" + name + "\" must be a whole number, not \"" + std::string(text) +
                                    "\"");
    }
    return value;
}

} // namespace

TPageRequest ReadPageRequest(std::string_view target, const std::string& cursorName) {
    const auto url = boost::urls::parse_origin_form(target);
    if (!url) {
        throw std::invalid_argument("the request target does not parse");
    }
    TPageRequest page;
    // Unknown parameters are ignored, and a repeated one is read again, so its last occurrence
    // wins.
    for (const auto& parameter : url->params()) {
        if (parameter.key == "limit") {
            page.Limit = ReadNumber(parameter.value, "limit");
            if (page.Limit < 1 || page.Limit > MaxPageSize) {
                throw std::invalid_argument("\"limit\" must lie between 1 and 1000");
            }
        } else if (parameter.key == cursorName) {
            page.Cursor = ReadNumber(parameter.value, cursorName);
        }
    }
    return page;
}

std::string NextPageLink(const std::string& listUrl, std::size_t limit, const std::string& cursorName,
                         std::uint64_t cursor) {
    boost::urls::url url{listUrl};
    url.params().set("limit", std::to_string(limit));
    url.params().set(cursorName, std::to_string(cursor));
    // Appended piece by piece: GCC 12's release build warns falsely about a one-character literal plus a
    // string.
    std::string link(1, '<');
    link += url.buffer();
    link += ">; rel=\"next\"";
    return link;
}

} // namespace boxsim
