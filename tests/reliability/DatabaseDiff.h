// Compares the content of two databases (tokens with their references, files
// with their time stamps and line starts) and names the first difference.
// Shared by the limit tests and the loader's fuzz target; for large
// databases, by every test that compares a database read through segments
// with a fresh index.
#pragma once

#include "store/CLargeReader.h"
#include "store/CXRefDatabase.h"

#include <cstring>
#include <sstream>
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

/// A large database read through its whole reading interface, one line per
/// item: every name with its count and references (file, line, kind, what a
/// definition defines, enclosing function), every file with its size, time
/// and line starts, every include, and the sources. Two readers that give
/// the same text answer every question alike.
inline std::string DescribeLarge(const CLargeReader& db)
{
    std::string error;
    if (!db.Touch(CLargeReader::PART_ALL, error))
        return "damaged: " + error + "\n";
    std::ostringstream out;
    for (std::uint32_t i = 0; i < db.GetNameCount(); ++i) {
        out << "name " << i << " " << db.GetNameAt(i) << " : " << db.GetNameRefCount(i) << "\n";
        if (db.LowerBound(db.GetNameAt(i)) != i)
            out << "  lower bound of it: " << db.LowerBound(db.GetNameAt(i)) << "\n";
        db.VisitRefs(i, [&](std::uint32_t k, const CRefEntry& ref) {
            out << "  " << ref.file << ":" << ref.line << " kind " << int{ref.kind} << " def " << int{ref.defKind};
            if (ref.scope != NO_POSITION)
                out << " in " << db.GetNameAt(ref.scope);
            if (!(db.GetRef(i, k) == ref))
                out << " (alone: another)";
            out << "\n";
            return true;
        });
    }
    for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f) {
        out << "file " << f << " " << db.GetFilePath(f) << " " << db.GetFileSize(f) << " " << db.GetFileTime(f)
            << " lines";
        for (std::uint32_t k = 0; k < db.GetLineStartCount(f); ++k)
            out << " " << db.GetLineStart(f, k);
        out << "\n";
    }
    for (std::uint32_t k = 0; k < db.GetIncludeCount(); ++k) {
        const CLargeReader::CInclude inc = db.GetInclude(k);
        out << "include " << inc.file << ":" << inc.line << " " << inc.name << " -> " << inc.resolved << "\n";
    }
    const CSourceInputs& sources = db.GetSources();
    for (const CSourceInputs::Input& input : sources.inputs)
        out << "input " << (input.folder ? "folder " : "file ") << input.path << "\n";
    for (const std::string& type : sources.types)
        out << "type " << type << "\n";
    out << "git rules " << sources.gitRules << ", headers as C++ " << sources.headersCpp << "\n";
    return out.str();
}

/// Empty when a and b answer every question alike; otherwise the first
/// line of DescribeLarge where they differ.
inline std::string LargeDiff(const CLargeReader& a, const CLargeReader& b)
{
    std::istringstream x(DescribeLarge(a)), y(DescribeLarge(b));
    for (std::string p, q;;) {
        const bool more = static_cast<bool>(std::getline(x, p)), other = static_cast<bool>(std::getline(y, q));
        if (!more && !other)
            return {};
        if (p != q || more != other)
            return "\"" + (more ? p : "(end)") + "\" and \"" + (other ? q : "(end)") + "\"";
    }
}

} // namespace reliability
