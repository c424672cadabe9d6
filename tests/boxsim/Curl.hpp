#pragma once

#include "BoxsimProcess.hpp"

#include <boost/json.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace boxsim::test {

// One run of Debian's curl: what it got and what it sent.
struct TCurlResult {
    int ExitCode = -1;
    long Status = 0;            // the final answer's status, 0 when none came
    std::uint64_t Uploaded = 0; // request body bytes curl sent
    std::string Body;
    std::string Headers; // every answer head, interim ones included
    std::string Trace;   // curl's -v output

    boost::json::value Json() const { return boost::json::parse(Body); }
    // The first error's "internalMessage" of a Box error body.
    std::string ErrorMessage() const;
    // The target of a `Link: <...>; rel="next"` header, empty without one.
    std::string NextLink() const;
    // Every answer head curl saw, interim ones first, each from its status line on.
    std::vector<std::string> Heads() const;
};

// The simulator's account, client certificate and CA, as the module sends them.
std::vector<std::string> BoxClient(const TPki& pki);

// `environment` holds NAME=VALUE settings for this run of curl only.
TCurlResult Curl(const std::vector<std::string>& arguments, const host::test::TTempDir& scratch,
                 const std::vector<std::string>& environment = {});

// The two parts of an upload: the info document and the invoice file.
std::vector<std::string> UploadForm(const std::string& info, const std::string& invoiceFile);

} // namespace boxsim::test
