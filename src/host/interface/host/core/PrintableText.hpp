#pragma once

#include "host/core/Api.hpp"

#include <string>
#include <string_view>

namespace host {

// The text as it may go to a terminal or the journal: control characters (C0, DEL and the C1 range, whose
// escape sequences would move the cursor, change colours or retitle the window) and bytes that are no UTF-8
// are written as visible escapes ("\x1b", "\u009b"), so that a file name or a document's text shows what it
// holds and cannot act on the screen. Everything else is kept as it is.
HOST_API std::string PrintableText(std::string_view text);
// The same for a text of several lines: its line breaks ("\n" and "\r\n") are kept, a lone "\r", which
// would let a line be written over, is not.
HOST_API std::string PrintableLines(std::string_view text);

} // namespace host
