#include "Commands.hpp"
#include "ProviderItemPrinter.hpp"
#include "host/core/Exception.hpp"
#include "host/platform/Platform.hpp"
#include "host/plugin/PublishedProperty.hpp"
#include "host/util/FileUtils.hpp"

#include <iostream>

namespace hostapp {

namespace {

// Settings of a Box-mode practice; the address is where the Box simulator listens by default.
const std::pair<const char*, const char*> DemoSettings[] = {
    {"Mode", "MediDataBox"},
    {"BaseURL", "https://127.0.0.1:8443/"},
    {"MediDataUsername", "demo-practice"},
    {"MediDataPassword", "demo-password"},
    {"ClientID", "demo-client"},
    {"SenderEan", "7601000000118"},
    {"RetrMessages", "true"},
};

// Removes the demo's folder on every way out.
class TTemporaryFolder {
public:
    TTemporaryFolder()
        : FPath(host::platform::CreatePrivateDirectory(host::GetTempPath(), "medidata-demo-").string()) {}
    ~TTemporaryFolder() { host::DeleteDirectory(FPath); }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

void StoreSettings(THostSession& session) {
    for (const auto& [key, value] : DemoSettings) {
        const auto* property = session.DataModule().FindPublishedProperty(key);
        if (property == nullptr) {
            throw host::Exception(std::string("The module publishes no setting ") + key);
        }
        property->Set(host::ParsePropertyValue(*property, value));
        std::cout << "  " << key << '=' << host::FormatPropertyValue(*property) << '\n';
    }
}

} // namespace

void AddDemoCommand(CLI::App& app, const THostOptions& options) {
    app.add_subcommand("demo", "set up a fresh host for the MediData Box mode and show the module's provider")
        ->callback([&options] {
            TTemporaryFolder folder;
            THostOptions demoOptions = options;
            demoOptions.DatabasePath = folder.Path() + "/medidata-host.db";
            std::cout << "host database: " << demoOptions.DatabasePath << '\n';
            {
                THostSession session(demoOptions);
                std::cout << "settings for the MediData Box mode:\n";
                StoreSettings(session);
            }
            // The mode is read when the data module is created: a new start of the host picks it up.
            THostSession restarted(demoOptions);
            std::cout << "provider item after restart:\n";
            PrintProviderItem(restarted.ProviderItem(), std::cout);
        });
}

} // namespace hostapp
