#include "WebPolicy.hpp"

namespace hostapp {

namespace {

// No script at all, styles from the console only, forms only to the console, never inside another site's
// frame; responses are framed only by the console's own page.
constexpr const char* ConsolePolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "frame-src 'self'; base-uri 'none'; frame-ancestors 'none'";
// The response page is the style sheet's HTML from a document the Box sent: its own inline styles, nothing
// else, no script even if the document smuggled some in, and a sandbox also when opened on its own.
constexpr const char* ResponsePolicy = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; "
                                       "base-uri 'none'; form-action 'none'; frame-ancestors 'self'; sandbox";

} // namespace

void SetPolicyHeaders(TWebResponse& response, TPagePolicy policy) {
    const bool framed = policy == TPagePolicy::Response;
    response.Headers.emplace_back("Content-Security-Policy", framed ? ResponsePolicy : ConsolePolicy);
    response.Headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.Headers.emplace_back("Referrer-Policy", "no-referrer");
    response.Headers.emplace_back("Cache-Control",
                                  policy == TPagePolicy::StyleSheet ? "max-age=3600" : "no-store");
    if (!framed) {
        response.Headers.emplace_back("X-Frame-Options", "DENY");
    }
}

} // namespace hostapp
