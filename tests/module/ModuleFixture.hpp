#pragma once

#include "TestSupport.hpp"
#include "host/db/Database.hpp"
#include "host/plugin/ClientPlugin.hpp"
#include "host/runtime/DatabaseHost.hpp"
#include "module/_PluginModuleRegistration.hpp"
#include "module/_dmMediPortMain.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// A data module created the way the host creates it, over a fresh host database of the fixture's back end.
class TModuleFixture : public ::testing::Test {
protected:
    virtual host::db::TDbBackend Backend() const { return host::db::TDbBackend::SQLite; }

    void SetUp() override {
        SKIP_UNLESS_AVAILABLE(Backend());
        FFile = std::make_unique<host::test::TTestHostDatabase>(Backend());
        FDatabase = FFile->Open();
        FHost = std::make_shared<host::TDatabaseHost>(FDatabase, nullptr);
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

    // Declared in the order they depend on each other: the plug-in goes first, the database itself last.
    std::unique_ptr<host::test::TTestHostDatabase> FFile;
    std::shared_ptr<host::db::TDatabase> FDatabase;
    std::shared_ptr<host::TDatabaseHost> FHost;
    std::unique_ptr<host::TClientPluginBase> FPlugin;
};

// The same fixture once for each back end of the host database. A test file derives its own suite from it and
// instantiates that suite for both back ends, named by host::test::BackendName.
class TModuleFixtureOnBothBackends : public TModuleFixture,
                                     public ::testing::WithParamInterface<host::db::TDbBackend> {
protected:
    host::db::TDbBackend Backend() const override { return GetParam(); }
};
