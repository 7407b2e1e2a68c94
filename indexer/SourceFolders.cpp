#include "indexer/SourceFolders.h"

#include "platform/core/ParallelFor.h"

#include <git2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>

namespace {

/// The Git work tree around a folder, if any, to ask what Git ignores.
class CGitIgnores {
public:
    /// tellRefusal: find out why a work tree is not opened (only where no
    /// other thread opens one: it changes a setting of the whole library).
    CGitIgnores(const std::string& dir, bool wanted, bool tellRefusal = false)
    {
        git_libgit2_init();
        const int opened = wanted ? git_repository_open_ext(&m_repo, dir.c_str(), 0, nullptr) : GIT_ENOTFOUND;
        if (opened != 0 && wanted && tellRefusal && OpensWithoutOwnerCheck(dir)) {
            // As git itself: a work tree of another user is not trusted
            // unless safe.directory names it; its rules are then not read.
            m_refusal = "Git's rules (.gitignore) for " + dir
                        + " could not be read: the repository is owned by another user, and Git trusts it only "
                          "when safe.directory names it (git config --global --add safe.directory DIR)";
        }
        if (opened != 0 || git_repository_is_bare(m_repo)) {
            git_repository_free(m_repo);
            m_repo = nullptr;
            return;
        }
        m_workdir = git_repository_workdir(m_repo); // ends with '/'
    }
    ~CGitIgnores()
    {
        git_repository_free(m_repo);
        git_libgit2_shutdown();
    }
    CGitIgnores(const CGitIgnores&) = delete;
    CGitIgnores& operator=(const CGitIgnores&) = delete;

    bool InWorkTree() const { return m_repo != nullptr; }
    /// Whether the work tree around dir opens once its owner is not checked:
    /// then the owner check (safe.directory) is what refused it.
    static bool OpensWithoutOwnerCheck(const std::string& dir)
    {
        int validating = 1;
        git_libgit2_opts(GIT_OPT_GET_OWNER_VALIDATION, &validating);
        if (!validating)
            return false;
        git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
        git_repository* repo = nullptr;
        const bool opened = git_repository_open_ext(&repo, dir.c_str(), 0, nullptr) == 0;
        git_repository_free(repo);
        git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 1);
        return opened;
    }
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
        return git_ignore_path_is_ignored(&ignored, m_repo, relative.c_str()) == 0 && ignored;
    }

private:
    git_repository* m_repo = nullptr;
    std::string m_workdir;
    std::string m_refusal;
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
                const bool skipped = name == ".git" || (git.InWorkTree() ? git.Ignored(path + '/') : name[0] == '.');
                if (!skipped)
                    folders.push_back(path);
            } else if (Matches(name, types, nameCase) && !git.Ignored(path)) {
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
    {
        const CGitIgnores git(dir, gitRules, note != nullptr);
        if (note)
            *note = git.Refusal();
        CWalk walk{types, git, parts[0].files, error, nameCase};
        if (!walk.List(dir, top))
            return false;
        for (const std::string& folder : top) {
            std::vector<std::string> second;
            CWalk within{types, git, parts.emplace_back().files, error, nameCase};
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
        CWalk walk{types, git, part.files, &part.error, nameCase};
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
    return true;
}
