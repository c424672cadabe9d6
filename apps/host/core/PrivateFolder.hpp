#pragma once

#include <filesystem>
#include <string>

namespace hostapp {

// A folder of this process that only its user can enter, for files a step reads or writes (a page handed to
// the printer, the PDF it prints), removed with everything in it on every path out.
class TPrivateFolder {
public:
    explicit TPrivateFolder(const std::string& prefix);
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

} // namespace hostapp
