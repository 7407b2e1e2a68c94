// Saving a file so that the old one survives any failure: the content goes
// to a temporary file beside the target, every write is checked, the file is
// flushed and synced, and only then renamed over the target.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

/// Writes path through write, which gets the temporary file's stream and
/// returns false when a write failed (errno telling why). On failure the old
/// file is untouched, the temporary removed, and error (if given) says
/// "Cannot save \"PATH\": REASON". The saved file keeps the old file's
/// permission bits.
bool SaveThroughTemporary(const char* path, const std::function<bool(std::FILE*)>& write,
                          std::string* error = nullptr);
