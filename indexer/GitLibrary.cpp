/*
 * Binds a handful of libgit2 functions at run time through dlopen and dlsym. Load fills a table of
 * function pointers, or an error text when the library or a symbol is absent. Get keeps that
 * result in a static, so callers share one table and read one outcome.
 */
#include "indexer/GitLibrary.h"

#include <dlfcn.h>
#include <type_traits>

namespace {

struct CLoaded {
    CGitLibrary calls{};
    bool loaded = false;
    std::string error;
};

CLoaded Load()
{
    CLoaded out;
    // The library the build was made against (its ABI: MAJOR.MINOR for 1.x).
    void* handle = ::dlopen(TESSALY_LIBGIT2_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        out.error = "libgit2 cannot be loaded (" + std::string(::dlerror()) + ")";
        return out;
    }
    bool found = true;
    // Each symbol is cast to the type of the member it fills. One missing symbol leaves found
    // false for good, so a partly bound table is never handed out.
    auto bind = [&](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(handle, name));
        found = found && call != nullptr;
    };
    CGitLibrary& c = out.calls;
    bind(c.init, "git_libgit2_init");
    bind(c.shutdown, "git_libgit2_shutdown");
    bind(c.opts, "git_libgit2_opts");
    bind(c.openExt, "git_repository_open_ext");
    bind(c.isBare, "git_repository_is_bare");
    bind(c.free, "git_repository_free");
    bind(c.workdir, "git_repository_workdir");
    bind(c.isIgnored, "git_ignore_path_is_ignored");
    if (!found) {
        out.error = "libgit2 (" TESSALY_LIBGIT2_SONAME ") lacks a call Tessaly makes";
        return out; // kept loaded: nothing of it runs
    }
    out.loaded = true;
    return out;
}

} // namespace

const CGitLibrary* CGitLibrary::Get(std::string* error)
{
    static const CLoaded library = Load();
    // The stored text is copied on each failing call; after a success error is left untouched.
    if (!library.loaded && error)
        *error = library.error;
    return library.loaded ? &library.calls : nullptr;
}
