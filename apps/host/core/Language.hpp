#pragma once

namespace hostapp {

// The languages a practice's staff read the host in.
enum class TLanguage { German, French, Italian, English };

} // namespace hostapp
