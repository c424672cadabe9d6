#pragma once

#include "Markup.hpp"
#include "WebText.hpp"
#include "WebUsers.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostapp {

// What every page needs: the language, the token its forms carry, and who is logged in (nobody on the login
// page): the header names them, and the navigation shows what their role may open.
struct TPageContext {
    TLanguage Language = TLanguage::German;
    std::string CsrfToken;
    TWebUser User;
    // How many items need a person, shown beside the overview in the navigation; nothing where the page
    // does not read the database.
    std::optional<std::size_t> NeedsAction;
};

// How a form's fields travel: as url-encoded text, or as multipart parts when one of them is a file.
enum class TFormEncoding { UrlEncoded, Multipart };

struct TFormOptions {
    std::string_view ButtonClass = {};
    TFormEncoding Encoding = TFormEncoding::UrlEncoded;
};

// A label of the console in the page's language, as text of the page.
THtml HtmlLabel(TLanguage language, std::string_view key);

// The page around a body: navigation, the user, the language switch and the logout form.
THtml Layout(const TPageContext& context, std::string_view title, const THtml& body);
// A form that posts to `action` with the session's token, the given fields and a button labelled `button`.
THtml PostForm(const TPageContext& context, std::string_view action, const THtml& fields,
               std::string_view button, const TFormOptions& options = {});
// A page telling what an action did, line by line, with a link back.
THtml ResultPage(const TPageContext& context, std::string_view title, const std::vector<std::string>& lines,
                 std::string_view back, bool failed);
THtml LoginPage(const TPageContext& context, std::string_view message);

} // namespace hostapp
