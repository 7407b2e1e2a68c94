// Compares the content of two databases (tokens with their references, files
// with their time stamps and line starts) and names the first difference.
// Shared by the limit tests and the loader's fuzz target.
#pragma once

#include "store/CXRefDatabase.h"

#include <cstring>
#include <string>

namespace reliability {

/// Empty when a and b hold the same content; otherwise the first difference.
inline std::string DatabaseDiff(const CXRefDatabase& a, const CXRefDatabase& b)
{
    auto at = [](const char* what, int i) { return std::string(what) + " " + std::to_string(i) + ": "; };
    if (a.GetCount() != b.GetCount())
        return "token counts " + std::to_string(a.GetCount()) + " and " + std::to_string(b.GetCount());
    for (std::int16_t i = 0; i < a.GetCount(); ++i) {
        const CToken* x = a.GetToken(i);
        const CToken* y = b.GetToken(i);
        if (std::strcmp(x->GetName(), y->GetName()) != 0)
            return at("token", i) + "texts \"" + x->GetName() + "\" and \"" + y->GetName() + "\"";
        if (x->GetRefCount() != y->GetRefCount())
            return at("token", i) + "reference counts differ";
        for (std::int16_t j = 0; j < x->GetRefCount(); ++j)
            if (x->Refs().Value(j) != y->Refs().Value(j))
                return at("token", i) + "reference " + std::to_string(j) + " differs";
    }
    if (a.GetFileCount() != b.GetFileCount())
        return "file counts " + std::to_string(a.GetFileCount()) + " and " + std::to_string(b.GetFileCount());
    for (std::int16_t f = 0; f < a.GetFileCount(); ++f) {
        const CSourceFile* x = a.GetFileTable()->GetFile(f);
        const CSourceFile* y = b.GetFileTable()->GetFile(f);
        if (std::strcmp(x->GetPath(), y->GetPath()) != 0)
            return at("file", f) + "paths \"" + x->GetPath() + "\" and \"" + y->GetPath() + "\"";
        if (x->GetTimeStamp() != y->GetTimeStamp())
            return at("file", f) + "time stamps differ";
        const CValueList& xs = x->GetLineStarts();
        const CValueList& ys = y->GetLineStarts();
        if (xs.GetCount() != ys.GetCount())
            return at("file", f) + "line-start counts " + std::to_string(xs.GetCount()) + " and "
                   + std::to_string(ys.GetCount());
        for (std::int16_t k = 0; k < xs.GetCount(); ++k)
            if (xs.Value(k) != ys.Value(k))
                return at("file", f) + "line start " + std::to_string(k) + " differs";
    }
    return {};
}

} // namespace reliability
