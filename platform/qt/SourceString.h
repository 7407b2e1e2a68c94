// Stored and source bytes as a QString: sourcetext's one reading of bytes
// (UTF-8 when valid, else Latin-1, line by line), for the windows.
#pragma once

#include <QString>

#include <string_view>

/// bytes as text; lines split at '\n' are decided each on its own.
QString SourceString(std::string_view bytes);
