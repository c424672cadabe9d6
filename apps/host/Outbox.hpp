#pragma once

#include "HostSession.hpp"
#include "host/core/Clock.hpp"
#include "host/items/ItemStore.hpp"
#include "host/service/SendQueue.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace hostapp {

// A folder the practice software drops invoice XML files into. Each file is queued once; it stays in the
// folder while its item waits, and is then moved to "sent" or to "failed" (with a file naming the reason
// beside it), so that nothing dropped there is lost or sent twice.
//
// A file still being written must not be taken half: names starting with "." are left alone (write there,
// then rename), and so is a file changed in the last two seconds.
class TOutbox {
public:
    explicit TOutbox(std::filesystem::path folder);

    // Queues every new resting file; returns a line for each file taken.
    std::vector<std::string> QueueNewFiles(THostSession& session, host::TDateTime now);
    void MoveToSent(const std::string& file) const;
    void MoveToFailed(const std::string& file, const std::string& reason) const;

    const std::filesystem::path& Folder() const noexcept { return FFolder; }

private:
    std::string QueueFile(THostSession& session, const std::filesystem::path& file);

    std::filesystem::path FFolder;
};

} // namespace hostapp
