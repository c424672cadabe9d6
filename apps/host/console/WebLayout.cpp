/*
 * Builds the console's HTML: the document head, the header with navigation, user, language switch
 * and logout, plus forms, result pages and the login page. Fixed markup is written as _html
 * literals, while every label, name, title and number passes through Html or HtmlLabel before
 * joining it. Every form comes from PostForm, which adds the session's csrf_token as a hidden
 * field, so the language switch, logout and login forms carry it too. Navigation walks
 * ConsoleRoutes, so a route enters the menu by naming a Navigation label in that table.
 */
#include "WebLayout.hpp"

#include "WebRouting.hpp"

#include <utility>

namespace hostapp {

namespace {

THtml LanguageSwitch(const TPageContext& context) {
    THtml options;
    constexpr std::pair<std::string_view, std::string_view> Languages[] = {
        {"de", "Deutsch"}, {"fr", "Français"}, {"it", "Italiano"}, {"en", "English"}};
    for (const auto& [tag, name] : Languages) {
        // An option is selected when the current language's tag starts with its code, so a tag
        // with more after the code still selects it.
        const bool chosen = std::string_view(LanguageTag(context.Language)).starts_with(tag);
        options += "<option value=\""_html + Html(tag) + "\""_html + (chosen ? " selected"_html : THtml()) +
                   ">"_html + Html(name) + "</option>"_html;
    }
    // Posts the choice as field "language" to /language.
    return PostForm(context, "/language",
                    "<label>"_html + HtmlLabel(context.Language, "language") +
                        " <select name=\"language\" id=\"language\">"_html + options +
                        "</select></label>"_html,
                    "OK", {.ButtonClass = "small"});
}

// The count of items needing a person, beside the overview's link.
THtml Count(const TPageContext& context, std::string_view pattern) {
    // Only the overview's link ("/") carries the count, and only when the page read it and it is
    // above zero.
    if (pattern != "/" || !context.NeedsAction || *context.NeedsAction == 0) {
        return THtml();
    }
    return " <span class=\"count\" id=\"needs-action-count\" title=\""_html +
           HtmlLabel(context.Language, "needs action") + "\">"_html +
           Html(std::to_string(*context.NeedsAction)) + "</span>"_html;
}

// The routes that name a label and that the user's role may open, in the table's order.
THtml Navigation(const TPageContext& context) {
    THtml navigation;
    for (const TRoute& route : ConsoleRoutes()) {
        // Routes without a Navigation label never appear. Admin routes appear only for admins, and
        // every other route appears for every role.
        if (!route.Navigation.empty() &&
            (route.Access != TAccess::Admin || context.User.Role == TWebRole::Admin)) {
            navigation += "<a href=\""_html + Html(route.Pattern) + "\">"_html +
                          HtmlLabel(context.Language, route.Navigation) + Count(context, route.Pattern) +
                          "</a>"_html;
        }
    }
    return navigation;
}

THtml Head(TLanguage language, std::string_view title) {
    // Every page links the same /style.css and prefixes its title with "MediData – ".
    return "<!DOCTYPE html><html lang=\""_html + Html(LanguageTag(language)) +
           "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>MediData – "_html +
           Html(title) + "</title><link rel=\"stylesheet\" href=\"/style.css\"></head>"_html;
}

} // namespace

THtml HtmlLabel(TLanguage language, std::string_view key) {
    return Html(Label(language, key));
}

THtml PostForm(const TPageContext& context, std::string_view action, const THtml& fields,
               std::string_view button, const TFormOptions& options) {
    const THtml encoding =
        options.Encoding == TFormEncoding::Multipart ? " enctype=\"multipart/form-data\""_html : THtml();
    const THtml buttonClass =
        options.ButtonClass.empty() ? THtml() : " class=\""_html + Html(options.ButtonClass) + "\""_html;
    // The hidden csrf_token input comes before the caller's fields, so the token travels whatever
    // fields a form holds, in either encoding.
    return "<form method=\"post\" action=\""_html + Html(action) + "\""_html + encoding +
           "><input type=\"hidden\" name=\"csrf_token\" value=\""_html + Html(context.CsrfToken) +
           "\">"_html + fields + "<button type=\"submit\""_html + buttonClass + ">"_html + Html(button) +
           "</button></form>"_html;
}

THtml Layout(const TPageContext& context, std::string_view title, const THtml& body) {
    const TLanguage language = context.Language;
    // The header runs navigation, user name, language switch, then the logout form, which posts
    // nothing but the token.
    return Head(language, title) + "<body><header><strong>MediData</strong><nav>"_html + Navigation(context) +
           "</nav><span id=\"user\">"_html + Html(context.User.Name) + "</span>"_html +
           LanguageSwitch(context) +
           PostForm(context, "/logout", THtml(), Label(language, "logout"), {.ButtonClass = "small"}) +
           "</header><main><h1>"_html + Html(title) + "</h1>"_html + body + "</main></body></html>"_html;
}

THtml ResultPage(const TPageContext& context, std::string_view title, const std::vector<std::string>& lines,
                 std::string_view back, bool failed) {
    // `failed` selects the "critical" class, otherwise "ok". Each line becomes its own paragraph
    // inside the div with id "result".
    THtml body =
        "<div class=\"result "_html + (failed ? "critical"_html : "ok"_html) + "\" id=\"result\">"_html;
    for (const std::string& line : lines) {
        body += "<p>"_html + Html(line) + "</p>"_html;
    }
    return Layout(context, title, body + "</div><p><a href=\""_html + Html(back) + "\">←</a></p>"_html);
}

THtml LoginPage(const TPageContext& context, std::string_view message) {
    const TLanguage language = context.Language;
    // An empty message adds no message paragraph at all.
    const THtml shown =
        message.empty() ? THtml()
                        : "<p class=\"result critical\" id=\"message\">"_html + Html(message) + "</p>"_html;
    const THtml fields = "<label>"_html + HtmlLabel(language, "user") +
                         " <input type=\"text\" name=\"user\" id=\"user\" autocomplete=\"username\" "
                         "autocapitalize=\"none\" autofocus></label><label>"_html +
                         HtmlLabel(language, "password") +
                         " <input type=\"password\" name=\"password\" id=\"password\" "
                         "autocomplete=\"current-password\"></label>"_html;
    // Built on Head rather than Layout: the login page has no navigation, user name, language
    // switch or logout, only the login form.
    return Head(language, Label(language, "login")) + "<body><main class=\"login\"><h1>MediData</h1>"_html +
           shown + PostForm(context, "/login", fields, Label(language, "login")) +
           "</main></body></html>"_html;
}

} // namespace hostapp
