#pragma once

#include "core/db/Database.h"
#include "core/environment/DataEnvironment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace core {
struct AppContext;
}

// A delivered program folder made once per test program; every test starts
// with empty candidate tables and a fresh environment on the shared
// connection of the start-up context.
class EnvironmentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static core::db::Database& db();

    // Small row makers; every value goes in as a parameter.
    static void addClass(const QString& clsNo, bool enabled);
    static void addStudent(const QString& stuNo, const QString& clsNo, const QString& name = {}, int status = 1);
    static void addPhoto(int photoId, const QString& stuNo, const QString& time, const QString& name);
    static void addStatus(const QString& stuNo, const QVariant& status, const QVariant& lastStatus);

    // One column of every row of a recordset, first to last, without moving it.
    static QStringList column(const core::env::Recordset& rs, const QString& field);

    std::unique_ptr<core::env::DataEnvironment> env;
};
