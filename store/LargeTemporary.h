// A new large database that lives in a temporary file until it is saved:
// the writer's bytes go to a file without a name where the file system
// allows (O_TMPFILE; elsewhere the name goes as soon as the file is mapped,
// and the file is locked while it has one: the next temporary file made
// there removes those a killed process left), so nothing stays behind. The database maps the
// file; saving it writes the mapped bytes where the user says.
#pragma once

#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"

#include <memory>
#include <string>

class CLargeTemporary {
public:
    /// Makes the temporary file in dir (empty: the system's temporary
    /// folder) at once, so that a folder that cannot take it fails before
    /// any work is done.
    explicit CLargeTemporary(const std::string& dir = {});
    ~CLargeTemporary();
    CLargeTemporary(const CLargeTemporary&) = delete;
    CLargeTemporary& operator=(const CLargeTemporary&) = delete;

    /// False when the file could not be made (Error says why).
    bool IsReady() const { return m_error.empty(); }
    /// Writes writer into the file and maps it: the database, or null with
    /// Error set. Once only.
    std::unique_ptr<CLargeDatabase> Map(const CLargeWriter& writer);
    /// The same for bytes that write puts in the file.
    std::unique_ptr<CLargeDatabase> Map(const CLargeFileWrite& write);
    /// Why it failed, in one sentence naming the folder.
    const std::string& Error() const { return m_error; }

    /// For tests: whether unnamed files are tried (default true).
    static void UseUnnamedFiles(bool use);

    class File;

private:
    std::string m_dir;
    std::unique_ptr<File> m_pFile;
    std::string m_error;
};
