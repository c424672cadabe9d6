// Renders every given invoice response once in this process through the host's XSLT call, as the module does
// for each retrieved document, and prints the wall and CPU time per document. The first render compiles the
// style sheet; it is counted, as xsltproc's one compile is. Usage: render_benchmark STYLE FILE...
#include "host/core/Stream.hpp"
#include "host/xml/XMLUtils.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/resource.h>
#include <vector>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

host::TBytes ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return host::TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: render_benchmark STYLE FILE...\n";
        return 2;
    }
    std::vector<host::TBytes> documents;
    for (int index = 2; index < argc; ++index) {
        documents.push_back(ReadFile(argv[index]));
    }
    std::size_t renderedBytes = 0;
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (const host::TBytes& document : documents) {
        host::TMemoryStream stream(document);
        host::TTesselXMLUtils::XSLTTransformWithAltova(stream, argv[1]);
        renderedBytes += static_cast<std::size_t>(stream.Size());
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
    const double cpu = CpuSeconds() - cpuBefore;
    const double count = static_cast<double>(documents.size());
    std::printf("rendered %zu documents (%zu bytes of HTML): %.3f ms wall, %.3f ms CPU per document\n",
                documents.size(), renderedBytes, wall.count() * 1e3 / count, cpu * 1e3 / count);
    return 0;
}
