#pragma once

#include "host/db/Database.hpp"
#include "host/platform/Platform.hpp"
#include "host/plugin/ClientPlugin.hpp"
#include "host/runtime/DatabaseHost.hpp"
#include "host/util/FileUtils.hpp"
#include "module/_PluginModuleRegistration.hpp"
#include "module/_dmMediPortMain.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// A data module created the way the host creates it, over a fresh host database file.
class TModuleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FDirectory = host::platform::CreatePrivateDirectory(host::GetTempPath(), "module-test-").string();
        FDatabase = host::db::OpenHostDatabase(FDirectory + "/host.db");
        FHost = std::make_shared<host::TDatabaseHost>(FDatabase, nullptr);
    }

    void TearDown() override {
        FPlugin.reset();
        FHost.reset();
        FDatabase.reset();
        host::DeleteDirectory(FDirectory);
    }

    medidata::TdmMediPortMain& CreateDataModule() {
        FPlugin.reset();
        FPlugin = std::make_unique<host::TClientPluginBase>(
            medidata::ModuleGUID, 0, host::TDataModuleClassList{&medidata::TdmMediPortMain::ClassInfo}, true);
        FPlugin->Initialize(FHost);
        FPlugin->CreateDataModules();
        return static_cast<medidata::TdmMediPortMain&>(FPlugin->DataModule(0));
    }

    host::IGlobalSettings& Store() { return *FHost->GetGlobalSettings(); }

    // The kind and text a setting is stored with, read straight from the table.
    std::pair<std::string, std::string> StoredForm(const std::string& key) {
        const auto rows =
            FDatabase->Query("SELECT kind, value FROM host_settings WHERE section = ? AND name = ?",
                             {std::string("MediPort"), key});
        if (rows.empty()) {
            return {"absent", ""};
        }
        return {host::db::AsText(rows[0][0]), host::db::AsText(rows[0][1])};
    }

    std::string FDirectory;
    std::shared_ptr<host::db::TDatabase> FDatabase;
    std::shared_ptr<host::TDatabaseHost> FHost;
    std::unique_ptr<host::TClientPluginBase> FPlugin;
};
