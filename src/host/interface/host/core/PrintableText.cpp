/*
 * Escapes text for display byte by byte. Printable walks the text: it copies printable ASCII and
 * well-formed UTF-8 sequences as they are, and turns control bytes, C1 code points and malformed
 * bytes into visible escapes. SequenceLength decides which multibyte sequences are well-formed.
 */
#include "host/core/PrintableText.hpp"

#include <cstdio>

namespace host {

namespace {

void AppendEscape(std::string& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // These are the bounds for the second byte; they are narrowed after E0, ED, F0 and F4 to
    // refuse overlong forms, surrogates and code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test catches a sequence cut off by the end of the text, such as E2 82 as the last
    // two bytes.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string Printable(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // A "\r" counts as a line break only right before "\n"; that "\n" is then copied on the
        // next pass.
        const bool lineBreak = byte == '\n' || (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
        if (keepLineBreaks && lineBreak) {
            out += text[at++];
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendEscape(out, "\\x%02x", byte);
            ++at;
        } else if (byte < 0x80) {
            out += text[at++];
        } else if (const std::size_t length = SequenceLength(text, at); length == 0) {
            AppendEscape(out, "\\x%02x", byte);
            ++at;
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            AppendEscape(out, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

} // namespace

std::string PrintableText(std::string_view text) {
    return Printable(text, false);
}

std::string PrintableLines(std::string_view text) {
    return Printable(text, true);
}

} // namespace host
