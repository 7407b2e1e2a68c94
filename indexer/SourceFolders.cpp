#include "indexer/SourceFolders.h"

#include "indexer/GitLibrary.h"
#include "platform/core/ParallelFor.h"
#include "platform/core/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

namespace {

/// The Git work tree around a folder, if any, to ask what Git ignores.
class CGitIgnores {
public:
    /// tellRefusal: find out why a work tree is not opened (only where no
    /// other thread opens one: it changes a setting of the whole library).
    CGitIgnores(const std::string& dir, bool wanted, bool tellRefusal = false)
    {
        if (!wanted)
            return; // libgit2 is not even loaded
        std::string why;
        m_git = CGitLibrary::Get(&why);
        if (!m_git) {
            if (tellRefusal)
                m_refusal = "Git's rules (.gitignore) for " + dir + " could not be read: " + why;
            return;
        }
        m_git->init();
        const int opened = m_git->openExt(&m_repo, dir.c_str(), 0, nullptr);
        if (opened != 0 && tellRefusal && OpensWithoutOwnerCheck(dir)) {
            // As git itself: a work tree of another user is not trusted
            // unless safe.directory names it; its rules are then not read.
            m_refusal = "Git's rules (.gitignore) for " + dir
                        + " could not be read: the repository is owned by another user, and Git trusts it only "
                          "when safe.directory names it (git config --global --add safe.directory DIR)";
        }
        if (opened != 0 || m_git->isBare(m_repo)) {
            m_git->free(m_repo);
            m_repo = nullptr;
            return;
        }
        m_workdir = m_git->workdir(m_repo); // ends with '/'
    }
    ~CGitIgnores()
    {
        if (!m_git)
            return;
        m_git->free(m_repo);
        m_git->shutdown();
    }
    CGitIgnores(const CGitIgnores&) = delete;
    CGitIgnores& operator=(const CGitIgnores&) = delete;

    bool InWorkTree() const { return m_repo != nullptr; }
    /// Whether the work tree around dir opens once its owner is not checked:
    /// then the owner check (safe.directory) is what refused it.
    bool OpensWithoutOwnerCheck(const std::string& dir) const
    {
        int validating = 1;
        m_git->opts(GIT_OPT_GET_OWNER_VALIDATION, &validating);
        if (!validating)
            return false;
        m_git->opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
        git_repository* repo = nullptr;
        const bool opened = m_git->openExt(&repo, dir.c_str(), 0, nullptr) == 0;
        m_git->free(repo);
        m_git->opts(GIT_OPT_SET_OWNER_VALIDATION, 1);
        return opened;
    }
    /// The work tree's folder, ending with '/' (empty outside one).
    const std::string& WorkDir() const { return m_workdir; }
    /// Why the work tree around the folder was not trusted; empty otherwise.
    const std::string& Refusal() const { return m_refusal; }
    /// Whether Git ignores path (absolute, below the work tree); a folder's
    /// path ends with '/', so that rules for folders only apply.
    bool Ignored(const std::string& path) const
    {
        if (!m_repo || path.compare(0, m_workdir.size(), m_workdir) != 0)
            return false;
        int ignored = 0;
        const std::string relative = path.substr(m_workdir.size());
        return m_git->isIgnored(&ignored, m_repo, relative.c_str()) == 0 && ignored;
    }

private:
    const CGitLibrary* m_git = nullptr; ///< null when not wanted or not loaded
    git_repository* m_repo = nullptr;
    std::string m_workdir;
    std::string m_refusal;
};

/// A shell pattern matched by backtracking, as Git's own matcher does, but
/// with a budget of steps: how a pattern such as "*a*a*a*a*a*a*a*a*a*a*b"
/// would fare on a name is found out before Git's matcher, which has no
/// budget and takes exponential time there, is asked. A bracket expression
/// counts as any one character (what matters is the cost, not the answer).
class CBoundedGlob {
public:
    explicit CBoundedGlob(std::size_t budget) : m_left(budget) {}
    /// Whether matching pattern against text stays within the budget.
    bool Affordable(std::string_view pattern, std::string_view text) { return Match(pattern, text), m_left > 0; }

private:
    bool Match(std::string_view p, std::string_view t)
    {
        while (!p.empty()) {
            if (m_left == 0 || --m_left == 0)
                return false;
            if (p[0] == '*') {
                while (!p.empty() && p[0] == '*')
                    p.remove_prefix(1);
                if (p.empty())
                    return true;
                for (std::size_t k = 0; k <= t.size(); ++k)
                    if (Match(p, t.substr(k)) || m_left == 0)
                        return m_left > 0;
                return false;
            }
            if (t.empty())
                return false;
            if (p[0] == '[') {
                const std::size_t close = p.find(']', 2);
                p.remove_prefix(close == std::string_view::npos ? 1 : close + 1);
            } else {
                if (p[0] == '\\' && p.size() > 1)
                    p.remove_prefix(1);
                if (p[0] != '?' && p[0] != t[0])
                    return false;
                p.remove_prefix(1);
            }
            t.remove_prefix(1);
        }
        return t.empty();
    }

    std::size_t m_left;
};

/// The ignore patterns of a walk that could take Git's matcher exponential
/// time (many stars), with the folder whose rules they are. Before Git is
/// asked about a path, each is tried on it within a budget: over the
/// budget, the pattern is taken as not matching that path, and Git is not
/// asked (it would not come back), and the pattern is told once. Shared by
/// the threads of one listing.
class CCostlyPatterns {
public:
    static constexpr int MAX_STARS = 6;         ///< more, and a pattern is tried first
    static constexpr std::size_t BUDGET = 200000; ///< steps a pattern may take on a path

    /// Reads the ignore file at path, whose rules are those of folder (with '/').
    void Read(const std::string& folder, const std::string& path)
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenRegularStream(path.c_str()), std::fclose);
        if (!in)
            return;
        char line[4096];
        for (int lines = 0; lines < 100000 && std::fgets(line, sizeof line, in.get()); ++lines) {
            std::string pattern = line;
            while (!pattern.empty() && (pattern.back() == '\n' || pattern.back() == '\r' || pattern.back() == ' '))
                pattern.pop_back();
            if (!pattern.empty() && pattern[0] == '!')
                pattern.erase(0, 1);
            int stars = 0;
            for (std::size_t k = 0; k < pattern.size(); ++k)
                if (pattern[k] == '*' && (k + 1 == pattern.size() || pattern[k + 1] != '*') && (k == 0 || pattern[k - 1] != '*'))
                    ++stars;
            if (stars > MAX_STARS) {
                const std::lock_guard<std::mutex> hold(m_lock);
                m_patterns.push_back({folder, pattern, path});
                m_any.store(true);
            }
        }
    }

    /// Whether some pattern would take too long on path (absolute; a
    /// folder's ends with '/'): told once per pattern.
    bool TooCostly(const std::string& path)
    {
        if (!m_any.load()) // the usual case: no lock for each path of a large tree
            return false;
        const std::lock_guard<std::mutex> hold(m_lock);
        for (Pattern& p : m_patterns) {
            if (path.compare(0, p.folder.size(), p.folder) != 0)
                continue;
            std::string_view subject = std::string_view(path).substr(p.folder.size());
            if (!subject.empty() && subject.back() == '/')
                subject.remove_suffix(1);
            const std::string_view body = p.text.front() == '/' ? std::string_view(p.text).substr(1) : p.text;
            if (body.find('/') == std::string_view::npos || body.find('/') + 1 == body.size())
                subject = subject.substr(subject.rfind('/') + 1); // a pattern without a slash: the name
            if (CBoundedGlob(BUDGET).Affordable(body, subject))
                continue;
            if (!p.told) {
                p.told = true;
                m_notes.push_back("the ignore pattern \"" + p.text + "\" of " + p.file
                                  + " takes too long to match (as it would in Git): it is taken as not matching");
            }
            return true;
        }
        return false;
    }

    std::string Notes() const
    {
        std::string all;
        for (const std::string& note : m_notes)
            all += (all.empty() ? "" : "; ") + note;
        return all;
    }

private:
    struct Pattern {
        std::string folder, text, file;
        bool told = false;
    };
    std::mutex m_lock;
    std::atomic<bool> m_any{false};
    std::vector<Pattern> m_patterns;
    std::vector<std::string> m_notes;
};

bool Matches(const std::string& name, const std::vector<std::string>& types, NameCase nameCase)
{
    const int flags = nameCase == NameCase::Ignored ? FNM_CASEFOLD : 0;
    return std::any_of(types.begin(), types.end(),
                       [&](const std::string& type) { return ::fnmatch(type.c_str(), name.c_str(), flags) == 0; });
}

struct CWalk {
    const std::vector<std::string>& types;
    const CGitIgnores& git;
    std::vector<std::string>& files;
    std::string* error;
    NameCase nameCase;
    CCostlyPatterns& costly;

    bool Ignored(const std::string& path) const
    {
        return git.InWorkTree() && !costly.TooCostly(path) && git.Ignored(path);
    }

    /// Every source file below dir, in path order.
    bool Folder(const std::string& dir)
    {
        std::vector<std::string> folders;
        if (!List(dir, folders))
            return false;
        for (const std::string& folder : folders)
            if (!Folder(folder))
                return false;
        return true;
    }

    /// dir's own source files, and its folders to walk, in path order.
    bool List(const std::string& dir, std::vector<std::string>& folders)
    {
        std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), ::closedir);
        if (!stream) {
            if (error)
                *error = "cannot read the folder " + dir + ": " + std::strerror(errno);
            return false;
        }
        // The entry's type from the folder itself where the file system
        // gives it: a refresh lists whole trees, and an lstat a name costs
        // more than the listing.
        std::vector<std::pair<std::string, unsigned char>> names;
        while (const dirent* entry = ::readdir(stream.get()))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name, entry->d_type);
        stream.reset();
        std::sort(names.begin(), names.end());

        const std::string prefix = dir.back() == '/' ? dir : dir + '/';
        if (git.InWorkTree() && std::any_of(names.begin(), names.end(), [](const auto& n) { return n.first == ".gitignore"; }))
            costly.Read(prefix, prefix + ".gitignore"); // before any name of this folder is asked about
        for (const auto& [name, type] : names) {
            const std::string path = prefix + name;
            struct stat info;
            if (type == DT_DIR)
                info.st_mode = S_IFDIR;
            else if (type == DT_REG)
                info.st_mode = S_IFREG;
            else if (type == DT_LNK)
                info.st_mode = S_IFLNK;
            else if (::lstat(path.c_str(), &info) != 0)
                continue; // gone meanwhile
            if (S_ISDIR(info.st_mode)) {
                const bool skipped = name == ".git" || (git.InWorkTree() ? Ignored(path + '/') : name[0] == '.');
                if (!skipped)
                    folders.push_back(path);
            } else if (Matches(name, types, nameCase) && !Ignored(path)) {
                // A link to a file is taken: the scan follows it as any path.
                if (S_ISREG(info.st_mode) || (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) == 0 &&
                                              S_ISREG(info.st_mode)))
                    files.push_back(path);
            }
        }
        return true;
    }
};

} // namespace

const std::vector<std::string>& DefaultSourceTypes()
{
    static const std::vector<std::string> types = {"*.c",   "*.h",   "*.cc",  "*.cpp", "*.cxx",
                                                   "*.hh",  "*.hpp", "*.hxx", "*.inl", "*.ipp"};
    return types;
}

bool ListSourceFiles(const std::string& dir, const std::vector<std::string>& types, std::vector<std::string>& files,
                     std::string* error, NameCase nameCase, bool gitRules, std::string* note)
{
    // The first two levels are listed here; what lies below each folder of
    // the second is walked on a thread of its own (a tree of many folders
    // is listed at the speed of its largest branch, not of all in turn),
    // each with its own repository handle, as libgit2 does not share one
    // between threads; the parts are joined in path order.
    struct Part {
        std::vector<std::string> files;
        std::string below; ///< a folder still to walk, or empty
        std::string error;
        bool listed = true;
    };
    std::vector<Part> parts(1);
    std::vector<std::string> top;
    CCostlyPatterns costly;
    {
        const CGitIgnores git(dir, gitRules, note != nullptr);
        if (note)
            *note = git.Refusal();
        if (git.InWorkTree()) {
            // The rules that apply before the walk reads those of the folders it lists.
            const std::string& root = git.WorkDir();
            costly.Read(root, root + ".git/info/exclude");
            // Those of the folders above dir (dir's own are read as it is listed).
            const std::string start = dir.back() == '/' ? dir : dir + '/';
            if (start.compare(0, root.size(), root) == 0)
                for (std::size_t end = root.size(); end < start.size(); end = start.find('/', end) + 1)
                    costly.Read(start.substr(0, end), start.substr(0, end) + ".gitignore");
        }
        CWalk walk{types, git, parts[0].files, error, nameCase, costly};
        if (!walk.List(dir, top))
            return false;
        for (const std::string& folder : top) {
            std::vector<std::string> second;
            CWalk within{types, git, parts.emplace_back().files, error, nameCase, costly};
            if (!within.List(folder, second))
                return false;
            for (std::string& below : second)
                parts.push_back({{}, std::move(below), {}, true});
        }
    }
    ParallelFor(parts.size(), DefaultThreadCount(), [&](std::size_t k) {
        Part& part = parts[k];
        if (part.below.empty())
            return;
        const CGitIgnores git(dir, gitRules);
        CWalk walk{types, git, part.files, &part.error, nameCase, costly};
        part.listed = walk.Folder(part.below);
    });
    for (Part& part : parts) {
        if (!part.listed) {
            if (error)
                *error = part.error;
            return false;
        }
        files.insert(files.end(), std::make_move_iterator(part.files.begin()), std::make_move_iterator(part.files.end()));
    }
    if (note && !costly.Notes().empty())
        *note += (note->empty() ? "" : "; ") + costly.Notes();
    return true;
}
