/*
 * Parses HTML with libxml2, with network access and diagnostics off, and walks the tree to read
 * what a page shows. It returns the visible text, the texts of elements carrying a class, the set
 * of element names, and the attributes and style sheets that would load something from outside.
 * Each public function parses its input anew and returns an empty result when parsing gives no
 * document.
 */
#include "HtmlPage.hpp"

#include <array>
#include <functional>
#include <libxml/HTMLparser.h>
#include <memory>
#include <string_view>

namespace render {

namespace {

using THtmlDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// HTML_PARSE_NONET keeps the parser from fetching anything. "page.html" only serves as the
// document's URL.
THtmlDoc ParseHtml(const std::string& html) {
    return {htmlReadMemory(html.data(), static_cast<int>(html.size()), "page.html", "UTF-8",
                           HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING),
            xmlFreeDoc};
}

std::string_view NameOf(const xmlNode* node) {
    // A node without a name gives an empty view, so comparisons never touch a null pointer.
    return node->name ? reinterpret_cast<const char*>(node->name) : "";
}

std::string ContentOf(const xmlNode* node) {
    // xmlNodeGetContent returns an allocated copy, owned here and released with xmlFree. For an
    // element it is the text of all descendants; for an attribute node, its value.
    std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(node), xmlFree);
    return content ? reinterpret_cast<const char*>(content.get()) : "";
}

// Pre-order walk over the siblings and all their descendants. Children of non-element nodes are
// descended into as well, and only elements are visited.
void VisitElements(xmlNode* node, const std::function<void(xmlNode*)>& visit) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
        }
        VisitElements(node->children, visit);
    }
}

// A hidden element's whole subtree is skipped, not just its own text.
bool IsHidden(std::string_view element) {
    return element == "style" || element == "script" || element == "head" || element == "title";
}

bool IsInline(std::string_view element) {
    constexpr std::array inlineElements{"a", "b", "strong", "s", "span", "em", "i", "small", "code"};
    for (const char* name : inlineElements) {
        if (element == name) {
            return true;
        }
    }
    return false;
}

// Block elements are padded with spaces so adjacent blocks do not run together. "<p>a</p><p>b</p>"
// becomes " a  b ", which collapses to "a b", while inline "<b>a</b>b" stays "ab".
void AppendText(const xmlNode* node, std::string& text) {
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE) {
            text += ContentOf(node);
        } else if (node->type == XML_ELEMENT_NODE && !IsHidden(NameOf(node))) {
            const bool block = !IsInline(NameOf(node));
            text += block ? " " : "";
            AppendText(node->children, text);
            text += block ? " " : "";
        }
    }
}

std::string CollapseWhiteSpace(const std::string& text) {
    std::string collapsed;
    // Starting as if after a space drops leading white space. Each run of white space becomes one
    // space and a trailing one is removed, so "  a \n b " becomes "a b".
    bool space = true;
    for (const char c : text) {
        const bool white = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
        if (!white) {
            collapsed += c;
        } else if (!space) {
            collapsed += ' ';
        }
        space = white;
    }
    if (!collapsed.empty() && collapsed.back() == ' ') {
        collapsed.pop_back();
    }
    return collapsed;
}

bool HasClass(xmlNode* element, const std::string& className) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> classes(xmlGetProp(element, BAD_CAST "class"), xmlFree);
    if (!classes) {
        return false;
    }
    // Padding with spaces matches whole class names only: class="sum total" matches "total" but
    // not "tot".
    const std::string padded = " " + std::string(reinterpret_cast<const char*>(classes.get())) + " ";
    return padded.find(" " + className + " ") != std::string::npos;
}

// A plain substring test: any "url(" or "@import" counts, wherever it stands in the text.
bool LoadsFromOutside(const std::string& style) {
    return style.find("url(") != std::string::npos || style.find("@import") != std::string::npos;
}

bool NamesResource(std::string_view attribute) {
    constexpr std::array resourceAttributes{"src",        "href",   "srcset", "action",
                                            "background", "poster", "data"};
    for (const char* name : resourceAttributes) {
        if (attribute == name) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string VisibleText(const std::string& html) {
    const THtmlDoc document = ParseHtml(html);
    std::string text;
    if (document) {
        AppendText(xmlDocGetRootElement(document.get()), text);
    }
    return CollapseWhiteSpace(text);
}

std::vector<std::string> TextsOfClass(const std::string& html, const std::string& className) {
    const THtmlDoc document = ParseHtml(html);
    std::vector<std::string> texts;
    if (document) {
        // Nested matches each yield a text, and the outer element's text includes the inner one's.
        VisitElements(xmlDocGetRootElement(document.get()), [&](xmlNode* element) {
            if (HasClass(element, className)) {
                std::string text;
                AppendText(element->children, text);
                texts.push_back(CollapseWhiteSpace(text));
            }
        });
    }
    return texts;
}

std::set<std::string> ElementNames(const std::string& html) {
    const THtmlDoc document = ParseHtml(html);
    std::set<std::string> names;
    if (document) {
        VisitElements(xmlDocGetRootElement(document.get()),
                      [&](xmlNode* element) { names.emplace(NameOf(element)); });
    }
    return names;
}

std::vector<std::string> OutsideReferences(const std::string& html) {
    const THtmlDoc document = ParseHtml(html);
    std::vector<std::string> references;
    if (!document) {
        return references;
    }
    VisitElements(xmlDocGetRootElement(document.get()), [&](xmlNode* element) {
        // Only a style element's own content is checked here; style attributes are checked in the
        // loop below.
        if (NameOf(element) == "style" && LoadsFromOutside(ContentOf(element))) {
            references.push_back("style sheet: " + ContentOf(element));
        }
        for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
            const std::string_view name = reinterpret_cast<const char*>(attribute->name);
            const std::string value = ContentOf(reinterpret_cast<xmlNode*>(attribute));
            // A resource attribute is reported whatever its value, so a test that expects no
            // references accepts no such attribute at all.
            if (NamesResource(name) || (name == "style" && LoadsFromOutside(value))) {
                references.push_back(std::string(NameOf(element)) + " " + std::string(name) + "=" + value);
            }
        }
    });
    return references;
}

} // namespace render
