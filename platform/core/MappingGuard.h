// A file mapped into memory can be cut short or rewritten by another program
// while it is read: a read past the new end raises SIGBUS, which would end the
// program with no word. A guarded mapping turns that into a clear message on
// standard error naming the file, and an exit with status 1: what is being
// read cannot be trusted any more, and nothing of it is written anywhere.
//
// The signal handler is installed once, for SIGBUS and SIGSEGV; a fault
// outside every guarded mapping goes on to the action that was there before
// (the default: the usual crash), so real faults are not hidden.
#pragma once

#include <cstddef>
#include <string>

/// Guards [begin, begin + size) as the mapping of path, until UnguardMapping.
/// At most a few mappings at once (16); more go unguarded.
void GuardMapping(const void* begin, std::size_t size, const std::string& path);
void UnguardMapping(const void* begin);
