/*
 * Stores the participant directory in the host's data store as pages keyed by the SHA-256 of their
 * text, and reads it back. A load creates a TParticipantSnapshotWriter, calls AddPage for each
 * page in order and calls Complete last. Complete writes the summary and a stamp naming the pages,
 * then removes page entries the new stamp does not name. Pages whose text is already stored are
 * not written again. ReadParticipantSnapshot reads the stamp, the summary and the pages within one
 * InSnapshot call and joins them into one document.
 */
#include "module/_ParticipantSnapshot.hpp"

#include "host/core/Bytes.hpp"
#include "host/core/Clock.hpp"
#include "host/json/JSONUtils.hpp"
#include "host/util/Digest.hpp"
#include "module/_MediPortExceptions.hpp"

#include <algorithm>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <set>
#include <string_view>

namespace medidata {

namespace {

namespace json = boost::json;

constexpr std::string_view PagePrefix = "page:";
constexpr std::string_view RecordsPrefix = "records:";

std::string PageVariant(const std::string& digest) {
    return std::string(PagePrefix) + digest;
}

std::string RecordsVariant(const std::string& digest) {
    return std::string(RecordsPrefix) + digest;
}

host::TBytes ReadEntry(host::IDataStore& store, const std::string& variant) {
    // A missing entry reads as no bytes, which ReadText turns into empty text.
    if (!store.Exists(ParticipantDirectoryGUID, variant)) {
        return {};
    }
    host::TDataStreamWrapper content(store.Get(ParticipantDirectoryGUID, variant)->GetContent());
    // Read straight into its place: a directory's entries run to megabytes.
    host::TBytes bytes(static_cast<std::size_t>(content.Size()));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // A read may return less than asked; the loop stops early on a read of 0, and the resize
        // below drops what was never filled.
        const std::size_t read = content.Read(bytes.data() + filled, bytes.size() - filled);
        if (read == 0) {
            break;
        }
        filled += read;
    }
    bytes.resize(filled);
    return bytes;
}

std::string ReadText(host::IDataStore& store, const std::string& variant) {
    return host::StringOf(ReadEntry(store, variant));
}

// The page digest a variant of a page belongs to; empty for every other variant.
std::string_view PageDigestOf(std::string_view variant) {
    // Example: "records:ab12" gives "ab12"; a variant with neither prefix gives empty.
    for (const std::string_view prefix : {PagePrefix, RecordsPrefix}) {
        if (variant.starts_with(prefix)) {
            return variant.substr(prefix.size());
        }
    }
    return {};
}

// Raises when a page the new directory names is not stored, both of its variants.
void CheckPagesStored(const std::set<std::string>& stored, const std::vector<std::string>& pages) {
    for (const std::string& page : pages) {
        if (!stored.contains(PageVariant(page)) || !stored.contains(RecordsVariant(page))) {
            throw EMediPortException("The participant directory stored by another process's load replaced "
                                     "pages of this one while it ran; it is loaded again at the next try");
        }
    }
}

// Removes what no directory names any more: the pages of the one replaced, those of loads that did not
// complete, and the directory text an earlier version stored whole.
void RemoveUnnamed(host::IDataStore& store, const std::set<std::string>& stored,
                   const std::vector<std::string>& pages) {
    const std::set<std::string_view> named(pages.begin(), pages.end());
    for (const std::string& variant : stored) {
        const std::string_view page = PageDigestOf(variant);
        // The empty variant is removed in any case; other variants are removed only when they
        // belong to a page the new list does not name.
        if (variant.empty() || (!page.empty() && !named.contains(page))) {
            store.Remove(ParticipantDirectoryGUID, variant);
        }
    }
}

} // namespace

TParticipantSnapshotWriter::TParticipantSnapshotWriter(host::IMainInterface& AHost) : FHost(AHost) {
    // The variants are listed once, up front; Stored then answers from this set, and asks the
    // store per digest only when the host lists none.
    const std::vector<std::string> variants = FHost.GetDataStore()->Variants(ParticipantDirectoryGUID);
    FStoredBefore.insert(variants.begin(), variants.end());
}

bool TParticipantSnapshotWriter::Stored(const std::string& ADigest) const {
    if (!FStoredBefore.empty()) {
        return FStoredBefore.contains(PageVariant(ADigest)) &&
               FStoredBefore.contains(RecordsVariant(ADigest));
    }
    const auto store = FHost.GetDataStore();
    return store->Exists(ParticipantDirectoryGUID, PageVariant(ADigest)) &&
           store->Exists(ParticipantDirectoryGUID, RecordsVariant(ADigest));
}

void TParticipantSnapshotWriter::AddPage(const json::array& AParticipants, const host::TBytes& ARecords) {
    std::string text;
    std::size_t count = 0;
    for (const json::value& element : AParticipants) {
        // Elements that are not objects are skipped and not counted; a page with no objects is
        // dropped and adds nothing to FPages.
        if (element.is_object()) {
            text += count++ == 0 ? "" : ",";
            text += json::serialize(element);
        }
    }
    if (count == 0) {
        return;
    }
    // The digest covers only the page text, so a page whose text is already stored keeps the
    // records stored with it.
    std::string digest = host::Sha256Hex(text);
    const auto store = FHost.GetDataStore();
    if (!Stored(digest)) {
        FHost.GetDatabase()->InTransaction([&] {
            store->Put(ParticipantDirectoryGUID, RecordsVariant(digest), ARecords);
            store->Put(ParticipantDirectoryGUID, PageVariant(digest), host::BytesOf(text));
        });
    }
    // The digest is listed even when the page was stored before, so Complete names every page of
    // this load, in order.
    FPages.push_back(std::move(digest));
    FCount += count;
}

void TParticipantSnapshotWriter::Complete(host::TDateTime ALoaded, const std::string& AFingerprint) {
    const std::string loaded = host::FormatLocalDateTime(ALoaded);
    std::string pageDigests;
    for (const std::string& page : FPages) {
        pageDigests += page;
    }
    // Example: pages a1 and b2 give the digest of "a1b2"; equal pages in the same order give the
    // digest the earlier stamp holds.
    const std::string digest = host::Sha256Hex(pageDigests);
    const std::string summary = json::serialize(json::object{{"loaded", loaded}, {"participants", FCount}});
    const std::string stamp =
        json::serialize(json::object{{"loaded", loaded},
                                     {"fingerprint", AFingerprint},
                                     {"digest", digest},
                                     {"pages", json::array(FPages.begin(), FPages.end())}});
    const auto store = FHost.GetDataStore();
    FHost.GetDatabase()->InTransaction([&] {
        const std::optional<TParticipantSnapshotStamp> before = ReadParticipantSnapshotStamp(*store);
        // When the page list matches the stored stamp, no variants are listed, so the check and
        // the removal below both do nothing.
        const bool samePages = before && before->Digest == digest;
        std::set<std::string> stored;
        if (!samePages) {
            const std::vector<std::string> variants = store->Variants(ParticipantDirectoryGUID);
            stored.insert(variants.begin(), variants.end());
        }
        // A host that lists no variants removes none, so nothing this load stored can be gone.
        if (!stored.empty()) {
            // This raises before the summary and the stamp are written, so a failed check never
            // writes a stamp naming missing pages.
            CheckPagesStored(stored, FPages);
        }
        store->Put(ParticipantDirectoryGUID, ParticipantSummaryVariant, host::BytesOf(summary));
        store->Put(ParticipantDirectoryGUID, ParticipantConnectionVariant, host::BytesOf(stamp));
        // Removal comes last, after the new stamp names the pages that are kept.
        RemoveUnnamed(*store, stored, FPages);
    });
}

std::optional<TParticipantSnapshotStamp> ReadParticipantSnapshotStamp(host::IDataStore& AStore) {
    const std::string text = ReadText(AStore, ParticipantConnectionVariant);
    if (text.empty()) {
        return std::nullopt;
    }
    const json::value stamp = host::TJSONUtils::Parse(text);
    // "loaded" and "fingerprint" must be present, because at raises otherwise; missing or
    // non-array pages leave the list empty.
    TParticipantSnapshotStamp read{host::ISO8601ToDate(std::string(stamp.at("loaded").as_string())),
                                   std::string(stamp.at("fingerprint").as_string()),
                                   host::TJSONUtils::SafeAsString(stamp.as_object(), "digest"),
                                   {}};
    if (const json::value* pages = stamp.as_object().if_contains("pages"); pages && pages->is_array()) {
        for (const json::value& page : pages->as_array()) {
            read.Pages.emplace_back(page.as_string());
        }
    }
    return read;
}

std::string ReadParticipantSummary(host::IDataStore& AStore) {
    return ReadText(AStore, ParticipantSummaryVariant);
}

std::string ReadParticipantSnapshot(host::IMainInterface& AHost) {
    const auto store = AHost.GetDataStore();
    std::string text;
    // The stamp, the summary and the pages are read within one InSnapshot call, so that the time
    // and the page list come from one load.
    AHost.GetDatabase()->InSnapshot([&] {
        const std::optional<TParticipantSnapshotStamp> stamp = ReadParticipantSnapshotStamp(*store);
        if (!stamp || stamp->Digest.empty()) {
            // Without a stamp digest, the whole text under the empty variant is returned, or empty
            // text when there is none.
            text = ReadText(*store, "");
            return;
        }
        // The time as the summary beside the pages has it, written by the same load.
        const json::value summary = host::TJSONUtils::Parse(ReadText(*store, ParticipantSummaryVariant));
        text = "{\"loaded\":" + json::serialize(summary.at("loaded")) + ",\"participants\":[";
        // Each page text is already a comma-joined run of objects, so pages "{a},{b}" and "{c}"
        // join to "[{a},{b},{c}]".
        for (std::size_t i = 0; i < stamp->Pages.size(); ++i) {
            text += i == 0 ? "" : ",";
            text += ReadText(*store, PageVariant(stamp->Pages[i]));
        }
        text += "]}";
    });
    return text;
}

host::TBytes ReadParticipantRecords(host::IDataStore& AStore, const std::string& APageDigest) {
    // Returns empty bytes when the page's records are not stored.
    return ReadEntry(AStore, RecordsVariant(APageDigest));
}

} // namespace medidata
