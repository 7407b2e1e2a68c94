#include "tools/VxrCommands.h"

#include "platform/core/MessageBox.h"
#include "platform/core/RegularFile.h"
#include "store/CLargeDatabase.h"
#include "store/LargeParts.h"
#include "store/CXRefDatabase.h"

#include <cstdio>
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
    return Printable(text);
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
    MessageSink previous = SetMessageSink([&](const MessageRequest& request) { messages.push_back(request); });
    auto db = std::make_unique<CXRefDatabase>();
    bool loaded = db->Load(stream);
    std::fclose(stream);
    SetMessageSink(std::move(previous));

    if (loaded && !tellNewer)
        messages.clear(); // on a sound database, only the newer-file notes
    for (const MessageRequest& message : messages) {
        if (!loaded && message.text == HEADER_FAILURE) {
            std::fprintf(stderr, "vxr %s: %s: not a cross-reference database (%s)\n", command, path.c_str(),
                         HEADER_FAILURE);
            continue;
        }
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
    if (large)
        return *large;
    return *classic;
}

bool OpenAnyDatabase(const char* command, const std::string& path, COpenedDatabase& opened, bool tellNewer)
{
    if (!CLargeDatabase::IsLargeDatabaseFile(path.c_str())) {
        opened.classic = LoadDatabase(command, path, tellNewer);
        return opened.classic != nullptr;
    }
    std::string error;
    opened.large = OpenLargeDatabase(path, error);
    if (!opened.large)
        std::fprintf(stderr, "vxr %s: %s: %s\n", command, path.c_str(), Printable(error).c_str());
    return opened.large != nullptr;
}
