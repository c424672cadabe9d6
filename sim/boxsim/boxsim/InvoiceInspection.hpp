#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace boxsim {

// What the Box finds when it looks into an accepted upload. Problems do not refuse the upload itself: like
// the real network, the simulator takes the upload, then reports it as failed and files a notification.
struct TInvoiceInspection {
    std::vector<std::string> Problems;
};

// Throws std::invalid_argument when the bytes are not well-formed XML or not an invoice request of the Forum
// Datenaustausch; the upload is then refused at once. `receiver` is the upload's "toOrganization".
TInvoiceInspection InspectInvoice(std::string_view invoice, const std::string& receiver);

bool IsPlaceholderGln(const std::string& gln);

} // namespace boxsim
