/*
 * Opens a database for the commands and reports on stderr, one escaped line per message, why one
 * cannot be used. OpenAnyDatabase looks at the file first and either has LoadDatabase read it or
 * opens it as a large database, leaving the result in COpenedDatabase, whose Get hands out
 * whichever is held. A caller that has read from a large database asks StaysSound afterwards,
 * before it trusts what it read.
 */
#include "tools/VxrCommands.h"

#include "platform/core/MessageBox.h"
#include "platform/core/RegularFile.h"
#include "store/CLargeDatabase.h"
#include "store/LargeParts.h"
#include "store/CXRefDatabase.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// A loader message as one line: without the box's centring marks, its line
/// breaks as blanks, and escaped (it may quote the database's paths).
std::string OneLine(const std::string& message)
{
    std::string text;
    for (char c : message)
        if (c != '\x03')
            text += c == '\n' ? ' ' : c;
    // Escaping comes last: a line break is a blank by now and does not show up as \x0A.
    return Printable(text);
}

/// What the file at path is when it is another tool's database: its
/// description for "PATH: DESCRIPTION, not a cross-reference database";
/// empty when its first bytes are none of those known.
std::string ForeignDatabase(const std::string& path)
{
    char head[32] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // The view ends at the bytes really read, so a file shorter than the buffer, or an empty one,
    // is not matched against the zero filling.
    const std::string_view bytes(head, n);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the base name.
    // For "db/GTAGS" it is 2 + 1 = 3, hence "GTAGS".
    const std::string_view base = std::string_view(path).substr(path.rfind('/') + 1);
    if (bytes.starts_with("cscope ") && n > 7 && std::isdigit(static_cast<unsigned char>(bytes[7])))
        return "a cscope database";
    if (bytes.starts_with("!_TAG_"))
        return "a ctags tags file";
    if (bytes.starts_with("\x0c\n"))
        return "an Emacs TAGS file";
    // GNU Global's files are Berkeley DB B-trees (magic 0x053162, little-endian here)
    if (bytes.starts_with(std::string_view("\x62\x31\x05\x00", 4))) {
        // These files begin with the same four bytes, so only the base name tells them apart.
        if (base == "GTAGS")
            return "GNU Global's definition table (GTAGS)";
        if (base == "GRTAGS")
            return "GNU Global's reference table (GRTAGS)";
        if (base == "GPATH")
            return "GNU Global's path table (GPATH)";
        return "a Berkeley DB file (as GNU Global writes)";
    }
    return {};
}

} // namespace

std::unique_ptr<CXRefDatabase> LoadDatabase(const char* command, const std::string& path, bool tellNewer)
{
    std::string reason;
    std::FILE* stream = OpenRegularStream(path.c_str(), &reason);
    if (!stream) {
        std::fprintf(stderr, "vxr %s: cannot open %s: %s\n", command, path.c_str(), reason.c_str());
        return nullptr;
    }
    std::vector<MessageRequest> messages;
    // The sink holds messages by reference, so the previous one must be back in place before this
    // function returns.
    MessageSink previous = SetMessageSink([&](const MessageRequest& request) { messages.push_back(request); });
    auto db = std::make_unique<CXRefDatabase>();
    bool loaded = db->Load(stream);
    std::fclose(stream);
    SetMessageSink(std::move(previous));

    // A failed load keeps its messages whatever tellNewer says, as they give the reason.
    if (loaded && !tellNewer)
        messages.clear(); // on a sound database, only the newer-file notes
    for (const MessageRequest& message : messages) {
        if (!loaded && message.text == HEADER_FAILURE) {
            if (const std::string foreign = ForeignDatabase(path); !foreign.empty())
                std::fprintf(stderr,
                             "vxr %s: %s: %s, not a cross-reference database of Tessaly's; build one from the "
                             "same sources with \"vxr index -o DB.vxr FILE|DIR...\"\n",
                             command, Printable(path).c_str(), foreign.c_str());
            else
                std::fprintf(stderr, "vxr %s: %s: not a cross-reference database (%s)\n", command, path.c_str(),
                             HEADER_FAILURE);
            continue;
        }
        // A message with parts is told by its parts alone, a line each; its text is printed only
        // when there are none.
        if (message.parts.empty())
            std::fprintf(stderr, "vxr %s: %s: %s\n", command, path.c_str(), OneLine(message.text).c_str());
        for (const std::string& part : message.parts)
            std::fprintf(stderr, "vxr %s: %s: %s\n", command, path.c_str(), OneLine(part).c_str());
    }
    if (!loaded)
        return nullptr;
    return db;
}

COpenedDatabase::COpenedDatabase() = default;
COpenedDatabase::~COpenedDatabase() = default;

const CBrowsableDatabase& COpenedDatabase::Get() const
{
    // Call only after a successful open: with neither member set, the line below would dereference
    // null. A large database left from an earlier open would win here, so reset both members
    // before reusing the object.
    if (large)
        return *large;
    return *classic;
}

bool OpenAnyDatabase(const char* command, const std::string& path, COpenedDatabase& opened, bool tellNewer,
                     unsigned largeParts)
{
    if (!CLargeDatabase::IsLargeDatabaseFile(path.c_str())) {
        opened.classic = LoadDatabase(command, path, tellNewer);
        return opened.classic != nullptr;
    }
    std::string error;
    opened.large = OpenLargeDatabase(path, error, CLargeDatabase::Scope::Touched, largeParts & CLargeDatabase::PART_ALL);
    // Dropping the reader when Touch fails lets one null test below cover both steps, with error
    // set by the one that failed.
    if (opened.large && !opened.large->Touch(largeParts & CLargeDatabase::PART_ALL, error))
        opened.large.reset();
    if (!opened.large)
        std::fprintf(stderr, "vxr %s: %s: %s\n", command, path.c_str(), Printable(error).c_str());
    return opened.large != nullptr;
}

bool StaysSound(const char* command, const std::string& path, const CLargeReader* large, bool whole)
{
    std::string error;
    // A null large means a classic database, which LoadDatabase has already read, so there is
    // nothing left to ask.
    if (!large || (whole ? large->CheckWhole(error) : large->Touch(0, error)))
        return true;
    std::fprintf(stderr, "vxr %s: %s: %s\n", command, path.c_str(), Printable(error).c_str());
    return false;
}
