// The end of every run that builds a large database from scans (vxr index
// and the window's Add Files going large): the builder merged into a
// writer, what the format could not hold summed, and the writer written
// where the caller says (a named file, or a mapped temporary).
#pragma once

#include "store/CLargeBuilder.h"
#include "store/CLargeWriter.h"
#include "store/CSourceInputs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct CLargeOutputSteps {
    enum Step { Merging, Writing };
    /// Called as each step begins; false stops before it (nothing written).
    std::function<bool(Step step)> beginning;
    /// Writes the merged writer; false with error set when it failed.
    std::function<bool(const CLargeWriter& writer, std::string& error)> write;
    /// When set, used instead of write: the merge is written as it is made
    /// (no section held whole, nothing left to write in one pass at the
    /// end). save(bytes, error) saves the file whose content bytes writes
    /// (SaveLargeFile); false with error set when it failed. Writing then
    /// begins as the last buffers and the header go out.
    std::function<bool(const CLargeFileWrite& bytes, std::string& error)> save;
    const CSourceInputs* sources = nullptr; ///< what the database is built from, when it remembers it
    /// The process ends after a successful write (vxr index): the writer's
    /// memory is then left to the exit, not freed piece by piece.
    bool exitAfter = false;
};

struct CLargeOutput {
    bool stopped = false;  ///< beginning said no
    bool written = false;
    std::string error;     ///< why writing failed
    std::uint64_t lost = 0; ///< occurrences or line starts past what the format holds (2^32)
};

/// Keeps what p holds until the process ends, never freed (but reachable,
/// so that a leak checker does not take it for lost).
void KeepUntilExit(void* p);
template <class T>
void KeepUntilExit(std::unique_ptr<T> p)
{
    KeepUntilExit(static_cast<void*>(p.release()));
}

CLargeOutput FinishLargeIndex(CLargeBuilder& builder, unsigned threads, const CLargeOutputSteps& steps);
