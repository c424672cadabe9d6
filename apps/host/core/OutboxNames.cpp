#include "OutboxNames.hpp"

#include "host/util/Digest.hpp"

#include <cctype>

namespace hostapp {

namespace {

constexpr const char* ReasonSuffix = ".reason.txt";
// "~" and eight digits of the whole name's digest.
constexpr std::size_t MarkLength = 9;

// The longest start of `text` of at most `bytes` bytes that does not cut a UTF-8 character in two.
std::string Utf8Prefix(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// `stem` followed by `tail`, the stem shortened and marked when both together are too long.
std::string Fitted(const std::string& stem, const std::string& tail, const std::string& whole) {
    if (stem.size() + tail.size() <= LongestFileName) {
        return stem + tail;
    }
    // An "extension" that is most of the name (a dot early in it) is shortened with the rest.
    if (tail.size() + MarkLength >= LongestFileName) {
        return Fitted(stem + tail, "", whole);
    }
    const std::size_t room = LongestFileName - tail.size() - MarkLength;
    return Utf8Prefix(stem, room) + "~" + host::Sha256Hex(whole).substr(0, MarkLength - 1) + tail;
}

} // namespace

bool IsOutboxInvoiceName(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    for (char& letter : extension) {
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    return !file.filename().string().starts_with(".") && extension == ".xml";
}

std::filesystem::path NumberedNameIn(const std::filesystem::path& folder, const std::filesystem::path& file,
                                     int number) {
    const std::string whole = file.filename().string();
    const std::string extension = file.extension().string();
    const std::string stem = file.stem().string();
    std::string tail = extension;
    if (number != 1) {
        tail = std::string(".").append(std::to_string(number)).append(extension);
    }
    return folder / Fitted(stem, tail, whole);
}

std::filesystem::path ReasonFileOf(const std::filesystem::path& refused) {
    const std::string name = refused.filename().string();
    return refused.parent_path() / Fitted(name, ReasonSuffix, name);
}

bool ReasonFileIsShortened(const std::filesystem::path& refused) {
    return refused.filename().string().size() + std::string(ReasonSuffix).size() > LongestFileName;
}

} // namespace hostapp
