#pragma once

#include "host/core/Clock.hpp"

#include <string>
#include <vector>

namespace hostapp {

// One e-mail: sender, recipients, subject and plain text, all UTF-8.
struct TMailMessage {
    std::string From;
    std::vector<std::string> To;
    std::string Subject;
    std::string Body;
};

// The message as RFC 5322 text with CR LF line ends, ready for SMTP's DATA: Date, From, To, Subject (an
// RFC 2047 encoded word, so that any letter and no line break of it reaches the header), Message-ID, and a
// MIME text/plain part in UTF-8, base64-encoded in lines of 76 letters (no line of it is too long, none
// starts with a dot, and no 8-bit byte needs the server's consent). `messageId` is the id without angle
// brackets.
std::string FormatMailMessage(const TMailMessage& message, host::TDateTime date,
                              const std::string& messageId);

// A new message id: random, and at the domain of `from`.
std::string NewMessageId(const std::string& from);

// The text as RFC 2047 "B" encoded words of UTF-8, each at most 64 letters and holding whole characters,
// joined by a folding line break.
std::string EncodedWords(const std::string& text);

} // namespace hostapp
