#pragma once

#include <filesystem>
#include <string>

namespace hostapp {

// Whether a file of the outbox is taken as an invoice: an XML file ("A.xml", "RECHNUNG_4731.XML") not hidden
// (one written under a name starting with "." and renamed when complete is not taken half).
bool IsOutboxInvoiceName(const std::filesystem::path& file);

// The longest file name (in bytes) the file systems a practice uses take.
inline constexpr std::size_t LongestFileName = 255;

// The name under which a file moved out of the outbox goes into `folder`: its own name the first time, with a
// number before the extension after that ("a.2.xml"). A name that would grow too long is shortened, with a
// mark of the whole name so that two long names stay apart; never so that the move fails.
std::filesystem::path NumberedNameIn(const std::filesystem::path& folder, const std::filesystem::path& file,
                                     int number);

// The file beside a refused file that says why it was refused ("a.xml.reason.txt"); shortened like the above
// when the name is long, so that the reason is never lost to the length of the name.
std::filesystem::path ReasonFileOf(const std::filesystem::path& refused);

// Whether ReasonFileOf had to shorten the name (the reason then names the file in full).
bool ReasonFileIsShortened(const std::filesystem::path& refused);

} // namespace hostapp
