#pragma once

#include "WebLayout.hpp"
#include "host/core/Clock.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

// The pieces the console's pages are made of.

THtml Id(std::int64_t id);
// A link to an item's page, "/outgoing/7" or "/incoming/9".
THtml ItemLink(std::string_view folder, std::int64_t id, const THtml& text);
// A table row of cells, each already markup.
THtml Row(std::initializer_list<THtml> cells);
// A table's head row of labels.
THtml HeadRow(TLanguage language, std::initializer_list<std::string_view> keys);
THtml Heading(TLanguage language, std::string_view key);
// A table in a box of its own that scrolls sideways on a narrow screen, so the page itself never does.
THtml ScrollingTable(std::string_view id, const THtml& rows);
// A value, or a dash for what a document or the host does not say.
THtml OrDash(const std::string& text);
// A moment in Swiss time, or a dash.
THtml Moment(const std::optional<host::TDateTime>& moment);

} // namespace hostapp
