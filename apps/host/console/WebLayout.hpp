#pragma once

#include "WebMarkup.hpp"
#include "WebText.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace hostapp {

// What every page of a logged-in person needs: the language, and the token its forms carry.
struct TPageContext {
    TLanguage Language = TLanguage::German;
    std::string CsrfToken;
};

// How a form's fields travel: as url-encoded text, or as multipart parts when one of them is a file.
enum class TFormEncoding { UrlEncoded, Multipart };

struct TFormOptions {
    std::string_view ButtonClass = {};
    TFormEncoding Encoding = TFormEncoding::UrlEncoded;
};

// A label of the console in the page's language, as text of the page.
THtml HtmlLabel(TLanguage language, std::string_view key);

// The page around a body: navigation, the language switch and the logout form.
THtml Layout(const TPageContext& context, std::string_view title, const THtml& body);
// A form that posts to `action` with the session's token, the given fields and a button labelled `button`.
THtml PostForm(const TPageContext& context, std::string_view action, const THtml& fields,
               std::string_view button, const TFormOptions& options = {});
// A page telling what an action did, line by line, with a link back.
THtml ResultPage(const TPageContext& context, std::string_view title, const std::vector<std::string>& lines,
                 std::string_view back, bool failed);
THtml LoginPage(const TPageContext& context, std::string_view message);

} // namespace hostapp
