#include "host/core/PrintableText.hpp"

#include <gtest/gtest.h>

namespace host {
namespace {

// A name or a document's text on a terminal: what could move the cursor, recolour or retitle the screen, or
// write over a line, shows as an escape; letters of every language stay as they are.
TEST(PrintableText, ControlCharactersShowAsEscapesAndLettersStay) {
    const struct {
        const char* Name;
        std::string Text;
        std::string Printed;
        std::string PrintedAsLines;
    } cases[] = {
        {"plain", "Rechnung 4711.xml", "Rechnung 4711.xml", "Rechnung 4711.xml"},
        {"letters of other languages", "Zürich, Genève, Lugano € ✓", "Zürich, Genève, Lugano € ✓",
         "Zürich, Genève, Lugano € ✓"},
        {"terminal escape", "a\x1b[31mred\x1b]0;title\x07.xml", "a\\x1b[31mred\\x1b]0;title\\x07.xml",
         "a\\x1b[31mred\\x1b]0;title\\x07.xml"},
        {"C1 control introducer",
         "a\xc2\x9b"
         "2Jb",
         "a\\u009b2Jb", "a\\u009b2Jb"},
        {"delete and tab", "a\x7f\tb", "a\\x7f\\x09b", "a\\x7f\\x09b"},
        {"line breaks", "one\r\ntwo\nthree", "one\\x0d\\x0atwo\\x0athree", "one\r\ntwo\nthree"},
        {"a lone carriage return", "visible\rhidden", "visible\\x0dhidden", "visible\\x0dhidden"},
        {"bytes that are no UTF-8", "a\xff\xc3(b\xe2\x82", "a\\xff\\xc3(b\\xe2\\x82",
         "a\\xff\\xc3(b\\xe2\\x82"},
        {"overlong and surrogate forms", "\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80",
         "\\xc0\\xaf\\xed\\xa0\\x80"},
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.Name);
        EXPECT_EQ(PrintableText(text.Text), text.Printed);
        EXPECT_EQ(PrintableLines(text.Text), text.PrintedAsLines);
    }
}

} // namespace
} // namespace host
