#pragma once

#include "WebServer.hpp"

namespace hostapp {

// What a browser may do with an answer of the console.
enum class TPagePolicy {
    // The console's own pages and answers: no script, styles and forms of the console only, never inside
    // another site's frame, never kept.
    Console,
    // A response document as the Box's answer made it: its own inline styles and nothing else, sandboxed
    // also when opened on its own, framed only by the console's page.
    Response,
    // The console's style sheet: as its pages, but kept for an hour.
    StyleSheet,
};

// Sets the headers every answer carries (Content-Security-Policy, X-Content-Type-Options, Referrer-Policy,
// Cache-Control, X-Frame-Options) as the policy says. The one place that sets them: for the console's
// answers and for the server's own refusals alike.
void SetPolicyHeaders(TWebResponse& response, TPagePolicy policy);

} // namespace hostapp
