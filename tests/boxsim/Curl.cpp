/*
 * Runs curl as a child program and turns what it leaves in scratch files and on its streams into a
 * TCurlResult. Curl builds the command line, with BoxClient supplying the credentials and
 * UploadForm the multipart parts. It then reads the body file, the header dump, stderr as the
 * trace and stdout as the --write-out JSON. Headers gets a leading newline so that NextLink and
 * Heads can treat every header line, the first included, as following a newline.
 */
#include "Curl.hpp"

#include <regex>

namespace boxsim::test {

namespace json = boost::json;

// Throws when Body is not JSON or lacks errors[0].internalMessage, since both parse and at throw
// rather than return something empty.
std::string TCurlResult::ErrorMessage() const {
    const json::value body = Json();
    return std::string(body.at("errors").at(0).at("internalMessage").as_string());
}

std::string TCurlResult::NextLink() const {
    // The required newline anchors the header name at a line start so a match inside another
    // header's value is skipped; only the first match counts, and only the casings Link and link
    // match.
    static const std::regex link{R"(\n[Ll]ink: <([^>]*)>; rel="next")"};
    std::smatch match;
    return std::regex_search(Headers, match, link) ? match[1].str() : std::string{};
}

std::vector<std::string> TCurlResult::Heads() const {
    std::vector<std::string> heads;
    const std::string separator = "\r\n\r\n";
    // Starts at 1 to skip the newline Curl prepends. Example: "\nHTTP/1.1 100
    // Continue\r\n\r\nHTTP/1.1 201 Created\r\n\r\n" gives two heads. An empty dump leaves Headers
    // as one newline, and no heads come back.
    for (std::size_t start = 1; start < Headers.size();) {
        const std::size_t end = Headers.find(separator, start);
        heads.push_back(Headers.substr(start, end - start));
        // Without a further separator the rest becomes the last head, and npos ends the loop.
        start = end == std::string::npos ? end : end + separator.size();
    }
    return heads;
}

std::vector<std::string> BoxClient(const TPki& pki) {
    return {"--cacert",    pki.Ca(),
            "--cert-type", "P12",
            "--cert",      pki.ClientPfx() + ":" + TPki::ClientPassword,
            "--user",      std::string(TBoxsim::Username) + ":" + TBoxsim::Password,
            "--header",    std::string("X-CLIENT-ID: ") + TBoxsim::ClientId};
}

std::vector<std::string> UploadForm(const std::string& info, const std::string& invoiceFile) {
    return {"--form", "elauploadinfo=" + info + ";type=application/json;filename=info.json", "--form",
            "elauploadstream=@" + invoiceFile + ";type=application/octet-stream;filename=invoice.xml"};
}

TCurlResult Curl(const std::vector<std::string>& arguments, const host::test::TTempDir& scratch,
                 const std::vector<std::string>& environment) {
    const std::string body = scratch.File("curl.body");
    const std::string headers = scratch.File("curl.headers");
    std::vector<std::string> argv;
    // env runs curl with the NAME=VALUE settings added to its environment, for this run only.
    if (!environment.empty()) {
        argv.emplace_back("env");
        argv.insert(argv.end(), environment.begin(), environment.end());
    }
    // %{json} makes curl print its transfer variables as one JSON object on stdout; http_code
    // there is 0 when no answer came.
    argv.insert(argv.end(), {"curl", "--silent", "--show-error", "--verbose", "--output", body,
                             "--dump-header", headers, "--write-out", "%{json}"});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const TRunResult run = Run(argv, scratch);
    TCurlResult result;
    result.ExitCode = run.ExitCode;
    result.Trace = run.Err;
    result.Body = ReadFile(body);
    result.Headers = "\n" + ReadFile(headers);
    // Throws if stdout is not that JSON object, for example when curl could not start.
    const json::object written = json::parse(run.Out).as_object();
    result.Status = static_cast<long>(written.at("http_code").to_number<std::int64_t>());
    result.Uploaded = written.at("size_upload").to_number<std::uint64_t>();
    return result;
}

} // namespace boxsim::test
