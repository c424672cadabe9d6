#pragma once

#include <set>
#include <string>
#include <vector>

namespace render {

// What an HTML page shows and holds, read with libxml2's HTML parser (the browser's DOM dump or the style
// sheet's output alike).

// The text of the body as a reader sees it: every text node in document order, blocks and line breaks as one
// space, runs of white space as one space; style and script contents left out.
std::string VisibleText(const std::string& html);

// The visible text (as VisibleText reads it) of every element whose class list holds `className`, in document
// order.
std::vector<std::string> TextsOfClass(const std::string& html, const std::string& className);

// The names of every element of the page, lower case.
std::set<std::string> ElementNames(const std::string& html);

// Everything that would make a browser fetch something: attributes that name a resource (src, href, srcset,
// action, background, poster, data) and url( or @import in style sheets and style attributes.
std::vector<std::string> OutsideReferences(const std::string& html);

} // namespace render
