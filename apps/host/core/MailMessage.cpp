/*
 * Builds the text of an outgoing e-mail, ready for SMTP. FormatMailMessage puts the headers in a
 * fixed order: DateText gives the date, Joined gives the recipients and EncodedWords gives the
 * subject. BodyLines gives the body, and Base64, through OpenSSL's EVP_EncodeBlock, encodes both
 * the subject and the body. NewMessageId draws 16 random bytes from OpenSSL for each call, and no
 * state is shared between calls.
 */
#include "MailMessage.hpp"

#include "host/core/Exception.hpp"

#include <array>
#include <ctime>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace hostapp {

namespace {

// 76 is a multiple of 4, so each body line holds whole base64 groups, exactly 57 input bytes.
constexpr std::size_t BodyLineLength = 76;
// 39 bytes make 52 letters of base64; with "=?UTF-8?B?" and "?=" an encoded word has 64, so that even the
// first, after "Subject: ", keeps its line within 78.
constexpr std::size_t EncodedWordBytes = 39;

std::string Base64(std::string_view bytes) {
    // Four letters for every three bytes, rounded up, plus one for the NUL that EVP_EncodeBlock
    // writes; for example, 5 bytes reserve 4*(7/3)+1 = 9.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so the resize drops it.
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

// A UTF-8 continuation byte belongs to the character before it: a word never starts with one.
bool IsContinuation(char byte) {
    // Continuation bytes have the form 10xxxxxx.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::string BodyLines(const std::string& body) {
    std::string crlf;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A bare LF gets a CR before it, while an existing CR LF is kept as it is, so "a\nb" and
        // "a\r\nb" both become "a\r\nb".
        if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) {
            crlf += '\r';
        }
        crlf += body[i];
    }
    // The text is encoded after conversion, so the decoded body has CR LF line ends.
    const std::string encoded = Base64(crlf);
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += BodyLineLength) {
        lines += encoded.substr(at, BodyLineLength) + "\r\n";
    }
    return lines;
}

std::string DateText(host::TDateTime date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(date));
    std::tm local{};
    localtime_r(&seconds, &local);
    // The names are fixed in English, not taken from the locale, as the Date header requires.
    static constexpr std::array<const char*, 7> Days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> Months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char zone[8];
    // "%z" gives a numeric offset such as "+0100", which fits in 8 bytes with its NUL.
    std::strftime(zone, sizeof zone, "%z", &local);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %s", Days.at(local.tm_wday),
                  local.tm_mday, Months.at(local.tm_mon), local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, zone);
    return text;
}

std::string Joined(const std::vector<std::string>& addresses) {
    std::string joined;
    for (const std::string& address : addresses) {
        joined += (joined.empty() ? "" : ", ") + address;
    }
    return joined;
}

} // namespace

std::string EncodedWords(const std::string& text) {
    std::string words;
    std::size_t at = 0;
    // The do-while loop still yields one encoded word for an empty subject.
    do {
        const std::size_t limit = std::min(at + EncodedWordBytes, text.size());
        std::size_t end = limit;
        // If the chunk reaches the end of the text, nothing follows to split, so there is no
        // back-off; otherwise, for example, a limit landing on the second byte of a two-byte
        // letter moves back by one, and that chunk holds 38 bytes.
        while (end < text.size() && end > at && IsContinuation(text[end])) {
            --end;
        }
        // Text that is no UTF-8 has no character to keep whole.
        end = end == at ? limit : end;
        // The CR LF plus a space folds the header, so each further word continues the Subject
        // line.
        words += (words.empty() ? "" : "\r\n ") + std::string("=?UTF-8?B?") +
                 Base64(std::string_view(text).substr(at, end - at)) + "?=";
        at = end;
    } while (at < text.size());
    return words;
}

std::string NewMessageId(const std::string& from) {
    std::array<unsigned char, 16> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw host::Exception("No random bytes for a message id");
    }
    std::string id;
    for (const unsigned char byte : random) {
        static constexpr const char* Hex = "0123456789abcdef";
        id += Hex[byte >> 4];
        id += Hex[byte & 0x0F];
    }
    const auto at = from.find('@');
    // The domain part keeps its "@"; a sender with no "@" gets a fixed domain instead.
    return id + (at == std::string::npos ? std::string("@medidata-host") : from.substr(at));
}

std::string FormatMailMessage(const TMailMessage& message, host::TDateTime date,
                              const std::string& messageId) {
    // The empty line after the last header separates the headers from the body.
    return "Date: " + DateText(date) + "\r\nFrom: " + message.From + "\r\nTo: " + Joined(message.To) +
           "\r\nSubject: " + EncodedWords(message.Subject) + "\r\nMessage-ID: <" + messageId +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\nAuto-Submitted: auto-generated\r\n\r\n" +
           BodyLines(message.Body);
}

} // namespace hostapp
