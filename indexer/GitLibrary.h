// libgit2, loaded when Git's ignore rules are first asked for, not at the
// start of every program that could ask: with the libraries it needs in
// turn (Kerberos, TLS, SSH, HTTP) it took some 2.7 ms of each vxr command's
// start, a quarter of a query's whole time.
#pragma once

#include <git2.h>

#include <string>

/// The few calls of libgit2 the folders' listing makes.
struct CGitLibrary {
    decltype(&git_libgit2_init) init;
    decltype(&git_libgit2_shutdown) shutdown;
    decltype(&git_libgit2_opts) opts;
    decltype(&git_repository_open_ext) openExt;
    decltype(&git_repository_is_bare) isBare;
    decltype(&git_repository_free) free;
    decltype(&git_repository_workdir) workdir;
    decltype(&git_ignore_path_is_ignored) isIgnored;

    /// The library, loaded on the first call (thread-safe); null when it
    /// cannot be, with why in error.
    static const CGitLibrary* Get(std::string* error = nullptr);
};
