// Opening the files the program reads (databases, sources) only when they are
// regular files. A FIFO would block the open until a writer came, and a
// device such as /dev/zero never ends: both would hang the caller for good.
#pragma once

#include <cstdio>
#include <string>
#include <sys/stat.h>

/// Opens path read-only when it is a regular file. The open itself does not
/// wait (O_NONBLOCK, cleared again once the descriptor is known to be a
/// regular file); the type is checked on the opened descriptor, so nothing
/// can be swapped in between. -1 with reason set otherwise ("it is a FIFO,
/// not a regular file", or what the system said) and errno (EISDIR for a
/// directory, EINVAL for the other kinds).
int OpenRegularFile(const char* path, std::string* reason = nullptr);
/// The same, with the file's status (taken on the descriptor) in status,
/// and O_NONBLOCK left set: it changes nothing for a regular file's reads,
/// and a reader of many files (a query placing 22,672 references in 5,187
/// files) is spared two of its five system calls a file.
int OpenRegularFileStatus(const char* path, struct stat& status, std::string* reason = nullptr);
/// The same as a binary input stream; null with reason set.
std::FILE* OpenRegularStream(const char* path, std::string* reason = nullptr);
