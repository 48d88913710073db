#pragma once

#include "core/db/Database.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace sitetest {

// One delivered program folder per test program; every test starts from the
// delivered tables (exams 2026A current and 2026B, areas 3201 current and
// 3202, the administrator "system", no site record, no sessions) with the
// administrator logged in and scripted dialogs.
class SiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static core::AppContext& context();
    static core::db::Database& db();
    static QString adminPassword();

    // Runs one statement and fails the test when it fails.
    static void exec(const QString& sql, const QVariantList& params = {});
    // The first column of every row, in order.
    static QStringList column(const QString& sql, const QVariantList& params = {});
    // Adds a session with the given number of candidates.
    static void addSession(const QString& clsNo, int candidates, bool enabled = false);

    core::ScriptedDialogs dialogs;
};

} // namespace sitetest
