// Uploads of 20 KB invoices, each through a fresh MediData Box session with the 100-continue exchange,
// against a local TLS server that requires a client certificate; then Debian's curl doing the same uploads (a
// new connection each) against the same server, in the same run. Prints uploads per second and CPU time per
// upload of each client.
//
// usage: upload_benchmark PKI_DIR COUNT   (PKI_DIR holds ca.pem, server.pem, server-key.pem, client.pfx with
// password "secret"; bench/run-uploads makes them)
//        upload_benchmark PKI_DIR COUNT BASE_URL INFO_JSON INVOICE_FILE [sessions|provider]
//        (against a server that runs elsewhere, as bench/boxsim-cpu measures the simulator: bare sessions, or
//        the Box provider's whole send of an item with one invoice, settings and certificate read from the
//        host database as in the practice)
#include "box/_BoxProvider.hpp"
#include "host/db/Database.hpp"
#include "host/db/HostDatabase.hpp"
#include "host/net/MultiPartFormData.hpp"
#include "host/net/TrustStore.hpp"
#include "host/platform/Platform.hpp"
#include "host/plugin/ClientPlugin.hpp"
#include "host/runtime/DatabaseHost.hpp"
#include "host/util/FileUtils.hpp"
#include "http/_MediDataHTTP.hpp"
#include "module/_PluginModuleRegistration.hpp"
#include "module/_dmMediPortMain.hpp"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;

constexpr std::size_t InvoiceSize = 20 * 1024;

std::string FileText(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Answers uploads the way the Box does: the head first, "100 Continue", the body, then 201 and the close.
class TUploadServer {
public:
    explicit TUploadServer(const std::string& pki) : FContext(ssl::context::tls_server), FAcceptor(FIo) {
        FContext.use_certificate_chain_file(pki + "/server.pem");
        FContext.use_private_key_file(pki + "/server-key.pem", ssl::context::pem);
        FContext.load_verify_file(pki + "/ca.pem");
        FContext.set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert);
        // Clients that resume sessions (curl does) need a session id context on a server that verifies them.
        static const unsigned char SessionContext[] = "upload-bench";
        SSL_CTX_set_session_id_context(FContext.native_handle(), SessionContext, sizeof SessionContext - 1);
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        FAcceptor.open(endpoint.protocol());
        FAcceptor.bind(endpoint);
        FAcceptor.listen();
        FThread = std::thread([this] { Serve(); });
    }
    ~TUploadServer() {
        FStopping = true;
        boost::system::error_code ignored;
        asio::ip::tcp::socket wake(FIo);
        wake.connect(FAcceptor.local_endpoint(), ignored);
        FThread.join();
    }
    std::uint16_t Port() const { return FAcceptor.local_endpoint().port(); }
    std::size_t Uploads() const { return FUploads.load(); }

private:
    void Serve() {
        while (!FStopping) {
            asio::ip::tcp::socket socket(FIo);
            boost::system::error_code error;
            FAcceptor.accept(socket, error);
            if (error || FStopping) {
                continue;
            }
            Answer(std::move(socket), error);
        }
    }

    void Answer(asio::ip::tcp::socket socket, boost::system::error_code& error) {
        ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), FContext);
        stream.handshake(ssl::stream_base::server, error);
        if (error) {
            return;
        }
        beast::flat_buffer buffer;
        http::request_parser<http::string_body> parser;
        parser.body_limit(1024 * 1024);
        http::read_header(stream, buffer, parser, error);
        if (error) {
            return;
        }
        if (parser.get()[http::field::expect] == "100-continue") {
            http::response<http::empty_body> proceed{http::status::continue_, 11};
            http::write(stream, proceed, error);
        }
        http::read(stream, buffer, parser, error);
        if (error) {
            return;
        }
        http::response<http::string_body> created{http::status::created, 11};
        created.set(http::field::content_type, "application/json");
        created.set(http::field::connection, "close");
        created.body() = R"({"transmissionReference":"T-)" + std::to_string(++FUploads) + "\"}";
        created.prepare_payload();
        http::write(stream, created, error);
        stream.shutdown(error);
    }

    asio::io_context FIo;
    ssl::context FContext;
    asio::ip::tcp::acceptor FAcceptor;
    std::atomic<bool> FStopping{false};
    std::atomic<std::size_t> FUploads{0};
    std::thread FThread;
};

std::string Invoice() {
    std::string invoice =
        R"(<?xml version="1.0" encoding="UTF-8"?><request xmlns="http://www.forum-datenaustausch.ch/invoice">)";
    while (invoice.size() < InvoiceSize - 10) {
        invoice += "<service code=\"00.0010\" quantity=\"1\" amount=\"9.57\"/>";
    }
    invoice.resize(InvoiceSize - 10, ' ');
    return invoice + "</request>";
}

void Report(const char* client, std::size_t count, double seconds, double cpu) {
    std::printf("%-8s %6zu uploads  %8.1f uploads/s  %8.3f ms CPU per upload\n", client, count,
                static_cast<double>(count) / seconds, cpu * 1000.0 / static_cast<double>(count));
}

const std::string DefaultInfo =
    R"({"toOrganization":"7601003000115","documentReference":"1","modus":"test","toPatient":false})";

void UploadWithSessions(const std::string& baseURL, std::size_t count, const std::string& info,
                        const std::string& invoice) {
    const double cpuStart = CpuSeconds(RUSAGE_THREAD);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        const auto session = medidata::CreateMediDataSession(
            medidata::dmMediPortMain->BoxSessionContext(baseURL, "bench", "bench", "bench"));
        host::TIdMultiPartFormDataStream form;
        form.AddFormField("elauploadinfo", info, "application/json", "info.json");
        form.AddFormStream("elauploadstream", std::make_unique<host::TMemoryStream>(host::BytesOf(invoice)),
                           "application/octet-stream", "invoice.xml");
        session->Status100 = true;
        session->Request.ContentType = form.RequestContentType();
        session->Post("ela/uploads", form);
        const int status = session->Response.ResponseCode();
        if (status < 200 || status >= 300) {
            throw std::runtime_error("upload refused: " + session->Response.ResponseText);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report("session", count, seconds, CpuSeconds(RUSAGE_THREAD) - cpuStart);
}

void UploadWithProvider(const std::string& baseURL, std::size_t count, const std::string& info,
                        const std::string& invoice) {
    medidata::TdmMediPortMain& module = *medidata::dmMediPortMain;
    module.SetMediDataBaseURL(baseURL);
    module.SetMediDataUsername("bench");
    module.SetMediDataPassword("bench");
    module.SetMediDataClientID("bench");
    const boost::json::value infoDocument = boost::json::parse(info);
    const std::string receiver(infoDocument.at("toOrganization").as_string());
    medidata::TMediDataBoxProviderComInstance provider(
        module.CRMEDocumentCommunicationProviderClient->CommProviders(0));
    const auto send = [&] {
        auto item = std::make_shared<host::TCommItemData>();
        item->Recipients.Add().SetAddress(receiver);
        host::TAttachement& attachment = item->Attachements.Add();
        attachment.GetData().Write(invoice.data(), invoice.size());
        attachment.Reference = "R-1";
        provider.SendSingle(item, nullptr);
        if (item->SendState != host::cisDone) {
            throw std::runtime_error("the provider did not send the item");
        }
    };
    // The first send connects and loads the participant directory; the measurement is of the sends after it.
    send();
    const double cpuStart = CpuSeconds(RUSAGE_THREAD);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        send();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report("provider", count, seconds, CpuSeconds(RUSAGE_THREAD) - cpuStart);
}

void UploadWithCurl(const std::string& pki, const std::string& baseURL, std::size_t count,
                    const std::string& folder) {
    std::ofstream(folder + "/invoice.xml", std::ios::binary) << Invoice();
    std::ofstream(folder + "/info.json") << DefaultInfo;
    const std::string command =
        "curl --silent --show-error --http1.1 --noproxy '*' --fail --output /dev/null --cacert " + pki +
        "/ca.pem --cert-type P12 --cert " + pki +
        "/client.pfx:secret -u bench:bench -H 'X-CLIENT-ID: bench'" +
        " -H 'Expect: 100-continue' -F 'elauploadinfo=@" + folder + "/info.json;type=application/json'" +
        " -F 'elauploadstream=@" + folder + "/invoice.xml;type=application/octet-stream' '" + baseURL +
        "ela/uploads?n=[1-" + std::to_string(count) + "]'";
    const double cpuStart = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("curl failed");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report("curl", count, seconds, CpuSeconds(RUSAGE_CHILDREN) - cpuStart);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 6 && argc != 7) {
        std::cerr << "usage: upload_benchmark PKI_DIR COUNT [BASE_URL INFO_JSON INVOICE_FILE "
                     "[sessions|provider]]\n";
        return 2;
    }
    try {
        const std::string pki = argv[1];
        const std::size_t count = std::stoul(argv[2]);
        const std::string folder =
            host::platform::CreatePrivateDirectory(host::GetTempPath(), "upload-bench-").string();
        auto host =
            std::make_shared<host::TDatabaseHost>(host::db::OpenHostDatabase(folder + "/host.db"), nullptr);
        host->GetDataStore()->Put(medidata::CertificateGUID, "",
                                  host::BytesOf(FileText(pki + "/client.pfx")));
        host::SetAdditionalTrustedCertificates(FileText(pki + "/ca.pem"));
        host::TClientPluginBase plugin(medidata::ModuleGUID, 0, {&medidata::TdmMediPortMain::ClassInfo},
                                       true);
        plugin.Initialize(host);
        plugin.CreateDataModules();
        medidata::dmMediPortMain->SetMediDataCertPassword("secret");

        if (argc >= 6) {
            if (argc == 7 && std::string(argv[6]) == "provider") {
                UploadWithProvider(argv[3], count, argv[4], FileText(argv[5]));
            } else {
                UploadWithSessions(argv[3], count, argv[4], FileText(argv[5]));
            }
            host::DeleteDirectory(folder);
            return 0;
        }
        TUploadServer server(pki);
        const std::string baseURL = "https://127.0.0.1:" + std::to_string(server.Port()) + "/md/";
        const std::string invoice = Invoice();
        UploadWithSessions(baseURL, count, DefaultInfo, invoice);
        UploadWithCurl(pki, baseURL, count, folder);
        host::DeleteDirectory(folder);
        std::printf("server answered %zu uploads\n", server.Uploads());
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
