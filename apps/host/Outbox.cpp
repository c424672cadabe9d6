#include "Outbox.hpp"

#include "InvoiceDocuments.hpp"
#include "OutgoingItem.hpp"
#include "host/core/Exception.hpp"
#include "host/platform/Platform.hpp"
#include "host/util/FileUtils.hpp"

#include <array>
#include <fstream>
#include <openssl/evp.h>

namespace hostapp {

namespace {

namespace fs = std::filesystem;

constexpr auto RestingTime = std::chrono::seconds(2);

std::string HexSha256(const host::TBytes& content) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(content.data(), content.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw host::Exception("The outbox file's checksum could not be computed");
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 0xF];
    }
    return text;
}

// A file is the same file when it has the same name and the same content.
std::string OutboxKey(const fs::path& file, const host::TBytes& content) {
    return file.filename().string() + "\n" + HexSha256(content);
}

bool IsCandidate(const fs::directory_entry& entry, host::TDateTime now) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.starts_with(".") || entry.path().extension() != ".xml") {
        return false;
    }
    const auto changed = std::chrono::file_clock::to_sys(entry.last_write_time());
    return now - std::chrono::time_point_cast<std::chrono::microseconds>(changed) >= RestingTime;
}

// A free name in `folder` for `file`: its own name, or with a number added when one of that name is there.
fs::path FreeNameIn(const fs::path& folder, const fs::path& file) {
    fs::path target = folder / file.filename();
    for (int number = 2; fs::exists(target); ++number) {
        target = folder / (file.stem().string() + "." + std::to_string(number) + file.extension().string());
    }
    return target;
}

fs::path MoveInto(const fs::path& folder, const fs::path& file) {
    const fs::path target = FreeNameIn(folder, file);
    fs::rename(file, target);
    return target;
}

} // namespace

TOutbox::TOutbox(fs::path folder) : FFolder(std::move(folder)) {
    for (const char* sub : {"sent", "failed"}) {
        fs::create_directories(FFolder / sub);
    }
}

std::vector<std::string> TOutbox::QueueNewFiles(THostSession& session, host::TDateTime now) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(FFolder)) {
        if (IsCandidate(entry, now)) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> report;
    for (const fs::path& file : files) {
        const std::string line = QueueFile(session, file);
        if (!line.empty()) {
            report.push_back(line);
        }
    }
    return report;
}

std::string TOutbox::QueueFile(THostSession& session, const fs::path& file) {
    std::error_code error;
    if (fs::file_size(file, error) > DefaultMaxInvoiceBytes && !error) {
        MoveToFailed(file.string(), "The file has more than the " + std::to_string(DefaultMaxInvoiceBytes) +
                                        " bytes a MediData upload may have; nothing was sent.");
        return file.filename().string() + " is too large; moved to failed";
    }
    const host::TBytes content = host::ReadFileBytes(file.string(), "the outbox file");
    const std::string key = OutboxKey(file, content);
    host::TSendQueue queue(session.Host().GetDatabase());
    if (const auto earlier = queue.ItemOfOutboxFile(key)) {
        if (queue.Contains(*earlier)) {
            return {};
        }
        // Dropped again after it was sent (or given up): sending it twice could bill the patient twice.
        MoveToFailed(file.string(), "The same file was queued before as item " + std::to_string(*earlier) +
                                        " and is not queued twice. To send that item again: 'medidata-host "
                                        "send --item " +
                                        std::to_string(*earlier) + "'.");
        return file.filename().string() + " was queued before as item " + std::to_string(*earlier) +
               "; moved to failed";
    }
    const auto header = ReadInvoiceHeader(std::string(content.begin(), content.end()));
    if (!header) {
        MoveToFailed(file.string(),
                     "The file is no invoice request the host can read (not XML, or its transport "
                     "names no receiver); nothing was sent.");
        return file.filename().string() + " is no invoice; moved to failed";
    }
    TOutgoingInvoice invoice;
    invoice.Files = {file.string()};
    invoice.Receiver = header->Receiver;
    invoice.BillNumber = header->BillNumber;
    const auto item = MakeOutgoingItem(session, invoice);
    std::int64_t id = 0;
    session.Host().GetDatabase()->InTransaction([&] {
        id = host::TItemStore(session.Host().GetDatabase()).Add(*item, host::TItemDirection::Outgoing);
        queue.RecordOutboxFile(key, id);
        queue.Enqueue(id, file.string());
    });
    return file.filename().string() + " queued as item " + std::to_string(id) + " to " + header->Receiver;
}

void TOutbox::MoveToSent(const std::string& file) const {
    if (fs::exists(file)) {
        MoveInto(FFolder / "sent", file);
    }
}

void TOutbox::MoveToFailed(const std::string& file, const std::string& reason) const {
    if (!fs::exists(file)) {
        return;
    }
    const fs::path target = MoveInto(FFolder / "failed", file);
    std::ofstream(target.string() + ".reason.txt") << reason << '\n';
}

} // namespace hostapp
