#pragma once

#include "host/core/WordHash.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace host::db {

// How many prepared statements a connection keeps. The host and the module run a few dozen distinct
// statements again and again; a program that builds many more only loses the oldest ones.
constexpr std::size_t StatementCacheCapacity = 128;

// Hashes a statement's text eight bytes at a time: every look-up hashes its whole text, and the texts of one
// program differ in many places, which the table's comparison of whole texts settles anyway.
struct TStatementTextHash {
    std::size_t operator()(std::string_view text) const noexcept {
        TWordHash hash(text.size());
        for (std::size_t at = 0; at < text.size(); at += sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, std::min(sizeof word, text.size() - at));
            hash.Add(word);
        }
        return hash.Value();
    }
};

// The prepared statements of one connection by their text, the least recently used given back beyond
// `capacity`. Not thread-safe: the connection's statement lock guards it.
template <typename TStatement> class TStatementCache {
public:
    explicit TStatementCache(std::size_t capacity = StatementCacheCapacity) : FCapacity(capacity) {}

    // The statement for the text, now the most recently used, or nullptr.
    TStatement* Find(std::string_view text) {
        const auto found = FIndex.find(text);
        if (found == FIndex.end()) {
            return nullptr;
        }
        FEntries.splice(FEntries.begin(), FEntries, found->second);
        return &found->second->second;
    }

    // Keeps the statement for the text as the most recently used; gives back the least recently used one when
    // the cache was full, so that the caller can release it where that takes more than destroying it.
    std::optional<TStatement> Add(std::string_view text, TStatement statement) {
        FEntries.emplace_front(std::string(text), std::move(statement));
        FIndex.emplace(FEntries.front().first, FEntries.begin());
        if (FEntries.size() <= FCapacity) {
            return std::nullopt;
        }
        return TakeOut(std::prev(FEntries.end()));
    }

    // Takes the statement for the text out of the cache, if it is there.
    std::optional<TStatement> Remove(std::string_view text) {
        const auto found = FIndex.find(text);
        if (found == FIndex.end()) {
            return std::nullopt;
        }
        return TakeOut(found->second);
    }

    // Every cached statement, taken out.
    std::list<TStatement> RemoveAll() {
        std::list<TStatement> statements;
        for (auto& entry : FEntries) {
            statements.push_back(std::move(entry.second));
        }
        FIndex.clear();
        FEntries.clear();
        return statements;
    }

private:
    using TEntries = std::list<std::pair<std::string, TStatement>>;

    std::optional<TStatement> TakeOut(typename TEntries::iterator entry) {
        std::optional<TStatement> statement(std::move(entry->second));
        FIndex.erase(entry->first);
        FEntries.erase(entry);
        return statement;
    }

    std::size_t FCapacity;
    // Most recently used first; the index's keys view the texts held here, which never move.
    TEntries FEntries;
    std::unordered_map<std::string_view, typename TEntries::iterator, TStatementTextHash> FIndex;
};

} // namespace host::db
