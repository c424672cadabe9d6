/*
 * Creates a per-process temporary folder on construction and deletes it, with its contents, when
 * the object is destroyed.
 */
#include "PrivateFolder.hpp"

#include "host/util/FileUtils.hpp"
#include "host/util/ProcessTempDirectory.hpp"

namespace hostapp {

TPrivateFolder::TPrivateFolder(const std::string& prefix)
    : FPath(host::CreateProcessTempDirectory(host::GetTempPath(), prefix)) {}

TPrivateFolder::~TPrivateFolder() {
    host::DeleteDirectory(FPath.string());
}

} // namespace hostapp
