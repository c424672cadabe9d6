/*
 * Keeps compiled XSLT sheets per path in one process-wide map guarded by one mutex, keyed by the
 * path string as given and checked against the file's last-write time and size. CompiledStyleSheet
 * stamps the file, then, under the lock, returns the cached sheet when the stamp still matches.
 * Otherwise it drops the entry, compiles afresh and stores the new sheet only when a stamp could
 * be taken. Compile throws through FailStyleSheet, so a sheet that fails is never stored.
 */
#include "host/xml/detail/StyleSheetCache.hpp"

#include "host/xml/detail/XsltErrors.hpp"

#include <cstdint>
#include <filesystem>
#include <libxml/parser.h>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace host::xml {

namespace {

// Reading without network, without loading external DTDs and without substituting entities.
constexpr int SafeParseOptions = XML_PARSE_NONET;

// Equality of both fields is what counts as unchanged: a rewrite that keeps size and modification
// time is not noticed.
struct TFileStamp {
    std::filesystem::file_time_type Modified;
    std::uintmax_t Size = 0;
    bool operator==(const TFileStamp&) const = default;
};

struct TCachedStyleSheet {
    TFileStamp Stamp;
    std::shared_ptr<xsltStylesheet> StyleSheet;
};

// A missing or inaccessible file yields no stamp instead of throwing; Compile then reports the
// actual read error.
std::optional<TFileStamp> StampOf(const std::string& path) {
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    return TFileStamp{modified, size};
}

std::shared_ptr<xsltStylesheet> Compile(const std::string& path) {
    xmlDoc* document = xmlReadFile(path.c_str(), nullptr, SafeParseOptions);
    if (!document) {
        TErrorCollection::FailStyleSheet("The style sheet " + path + " cannot be read");
    }
    // On success the style sheet owns the document it was made from.
    xsltStylesheet* styleSheet = xsltParseStylesheetDoc(document);
    // Freed here only because compiling failed; on success the sheet frees it.
    if (!styleSheet) {
        xmlFreeDoc(document);
        TErrorCollection::FailStyleSheet("The style sheet " + path + " is not a valid XSLT style sheet");
    }
    return std::shared_ptr<xsltStylesheet>(styleSheet, xsltFreeStylesheet);
}

} // namespace

std::shared_ptr<xsltStylesheet> CompiledStyleSheet(const std::string& path) {
    static std::mutex cacheMutex;
    static std::unordered_map<std::string, TCachedStyleSheet> cache;
    // Stamped before locking, so file-system calls don't hold up other threads. A file changed
    // between stamp and compile is stored under the older stamp and is compiled again on the next
    // call.
    const std::optional<TFileStamp> stamp = StampOf(path);
    // One compile at a time: a sheet asked for by several threads at once is compiled once.
    const std::lock_guard lock(cacheMutex);
    const auto cached = cache.find(path);
    if (stamp && cached != cache.end() && cached->second.Stamp == *stamp) {
        return cached->second.StyleSheet;
    }
    // A stale entry goes before compiling, so a failed compile leaves no outdated sheet behind.
    if (cached != cache.end()) {
        cache.erase(cached);
    }
    std::shared_ptr<xsltStylesheet> styleSheet = Compile(path);
    // Without a stamp the sheet is returned but not kept, so such a path is compiled on every
    // call.
    if (stamp) {
        cache.emplace(path, TCachedStyleSheet{*stamp, styleSheet});
    }
    return styleSheet;
}

} // namespace host::xml
