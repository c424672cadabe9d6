#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace hostapp {

// A string literal of the program's source, as the template argument of the markup literal below: only a
// constant can become one, never a string read or built at run time.
template <std::size_t N> struct THtmlLiteral {
    consteval THtmlLiteral(const char (&text)[N]) { std::copy_n(text, N, Text); }
    char Text[N];
};

// A piece of an HTML page. It is made only of literals written in the source ("<p>"_html), of text escaped by
// Html(), and of other pieces joined with +: text that came from anywhere else (a stored item, a form, a file
// name) has no way in but through Html(), so it reaches a page as text and never as markup.
class THtml {
public:
    THtml() = default;

    THtml& operator+=(const THtml& more) {
        FMarkup += more.FMarkup;
        return *this;
    }
    friend THtml operator+(THtml left, const THtml& right) {
        left += right;
        return left;
    }

    // The finished markup, for the body of the answer.
    const std::string& Markup() const { return FMarkup; }

private:
    explicit THtml(std::string markup) : FMarkup(std::move(markup)) {}

    template <THtmlLiteral Literal> friend THtml operator""_html();
    friend THtml Html(std::string_view text);

    std::string FMarkup;
};

// Markup written in the source: "<td>"_html.
template <THtmlLiteral Literal> THtml operator""_html() {
    return THtml(std::string(Literal.Text, sizeof(Literal.Text) - 1));
}

// Text for an HTML page, as text and never as markup: in element content and in quoted attribute values.
THtml Html(std::string_view text);

} // namespace hostapp
