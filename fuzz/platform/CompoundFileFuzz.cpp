// Any bytes as a compound file: a tree that parses is written back, and the bytes written
// parse again into the same tree.
#include "platform/CompoundFile.h"
#include "support/FuzzSupport.h"

#include <cstdint>
#include <string>

namespace {

std::string Listing(const platform::CompoundStorage& storage)
{
    std::string out;
    for (const platform::CompoundStorage::Element& e : storage.Elements()) {
        out += e.name + (e.isStorage ? "/(" + Listing(*storage.Storage(e.name)) + ")" : "=" + *storage.Stream(e.name));
        out += '\n';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::CompoundStorage root;
    if (!platform::CompoundFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size), root)) {
        return 0;
    }
    std::string bytes;
    if (!platform::CompoundFile::Serialize(root, bytes)) {
        return 0;  // names the writer refuses (too long, say) are not written
    }
    platform::CompoundStorage again;
    fuzzsupport::Check(platform::CompoundFile::Parse(bytes, again), "written bytes parse again");
    fuzzsupport::Check(Listing(again) == Listing(root), "the same tree after writing");
    return 0;
}
