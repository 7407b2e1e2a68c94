#include "store/LargeFormat.h"

namespace large_format {

namespace {

void PutRef(std::vector<unsigned char>& out, const CRefEntry& ref, const CRefEntry* previous, bool attributes)
{
    if (!previous) {
        PutVarint(out, ref.file);
        PutVarint(out, ref.line);
    } else if (ref.file == previous->file) {
        PutVarint(out, (ref.line - previous->line) << 1);
    } else {
        PutVarint(out, ((ref.file - previous->file - 1) << 1) | 1);
        PutVarint(out, ref.line);
    }
    if (attributes) {
        PutVarint(out, static_cast<std::uint32_t>(ref.kind) | static_cast<std::uint32_t>(ref.defKind) << 2);
        // Most references lie in the function of the one before: one byte.
        const std::uint32_t before = previous ? previous->scope : NO_POSITION;
        PutVarint(out, ref.scope == before ? 0 : ref.scope == NO_POSITION ? 1 : ref.scope + 2);
    }
}

} // namespace

void EncodeRefs(const CRefEntry* refs, std::size_t count, bool attributes, std::vector<unsigned char>& out)
{
    const std::size_t start = out.size();
    const std::size_t blocks = (count + REF_BLOCK - 1) / REF_BLOCK;
    const std::size_t table = blocks > 1 ? 4 * (blocks - 1) : 0;
    out.resize(start + table);
    for (std::size_t k = 0; k < count; ++k) {
        if (k % REF_BLOCK == 0 && k > 0)
            PutU32(out.data() + start + 4 * (k / REF_BLOCK - 1), static_cast<std::uint32_t>(out.size() - start));
        PutRef(out, refs[k], k % REF_BLOCK == 0 ? nullptr : &refs[k - 1], attributes);
    }
}

} // namespace large_format
