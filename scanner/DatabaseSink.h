// The token loop's sink that records straight into a classic database as the
// scan goes (scanner/ScanLoop.h), for the sequential path: no result is built
// in between. Internal to scanner/.
#pragma once

#include "scanner/ScannerStep.h"
#include "store/CXRefDatabase.h"

namespace scanner_detail {

struct DatabaseSink {
    CXRefDatabase* db; ///< null: nothing is recorded

    bool Records() const { return db != nullptr; }
    void Identifier(CScanner& s, const unsigned char* text, std::size_t length, std::uint64_t line)
    {
        if (text != reinterpret_cast<const unsigned char*>(s.m_text))
            KeepLexeme(s, text, length); // the store copies a NUL-terminated text
        db->AddReference(s.m_text, length, line);
    }
    void LineStart(std::uint64_t line, std::uint64_t offset)
    {
        if (db)
            db->RecordLineStart(line, offset);
    }
};

} // namespace scanner_detail
