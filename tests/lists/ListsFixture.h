// Small in-memory databases for the list tests, and the recorders every list
// test wants (status texts; the search buffer emptied before and after).
#pragma once

#include "font/ViewerFont.h"
#include "lists/CSearchBuffer.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>

#include <initializer_list>
#include <memory>
#include <string>

namespace liststest {

/// What writer holds, saved under dir and opened.
inline std::unique_ptr<CLargeDatabase> SavedLargeDatabase(const testutil::TempDir& dir, CLargeWriter& writer)
{
    const std::string path = dir.File("large.vxr");
    std::string error;
    EXPECT_TRUE(writer.Save(path.c_str(), &error)) << error;
    auto db = CLargeDatabase::Open(path.c_str(), error);
    EXPECT_TRUE(db) << error;
    return db;
}

/// One identifier occurrence: the token's text, the file it is in, the line.
struct Occurrence {
    const char* token;
    const char* file;
    std::uint32_t line;
};

/// A database holding the occurrences, files entered in order of first use.
inline std::unique_ptr<CXRefDatabase> MakeDatabase(std::initializer_list<Occurrence> occurrences)
{
    auto database = std::make_unique<CXRefDatabase>();
    std::string current;
    for (const Occurrence& o : occurrences) {
        if (current != o.file) {
            database->AddFile(o.file);
            current = o.file;
        }
        database->AddReference(o.token, o.line);
    }
    return database;
}

/// The name of token i.
inline std::string TokenName(const CXRefDatabase& database, std::int16_t i)
{
    return i < 0 ? std::string("(none)") : std::string(database.GetToken(i)->GetName());
}

/// Every list test starts and ends with an empty search buffer, draws with
/// the start-up font (the system's fixed font), and checks that it leaked no
/// window (in the destructor: the fixtures' own windows are gone by then).
class ListsTest : public ::testing::Test {
protected:
    ListsTest()
    {
        g_searchBuffer.Clear();
        g_fontView.Set(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    ~ListsTest() override
    {
        g_searchBuffer.Clear();
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a test leaked a window";
    }

    testutil::StatusRecorder m_status;
};

} // namespace liststest
