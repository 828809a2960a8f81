// Compound files on libgsf: the tree in memory, written back whole, read again; the lock.
#include "platform/CompoundFile.h"

#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using platform::CompoundFile;
using platform::CompoundStorage;

namespace {

// Flattens a tree depth first into one string, in the order Elements() gives, so a single
// comparison covers names, nesting, contents and order. A storage prints as its path and a slash,
// a stream as path=bytes: "b" inside "Box" gives "Box/ Box/b=...".
std::string Listing(const CompoundStorage& storage, const std::string& prefix = "")
{
    std::string out;
    for (const CompoundStorage::Element& e : storage.Elements()) {
        if (e.isStorage) {
            out += prefix + e.name + "/ ";
            out += Listing(*storage.Storage(e.name), prefix + e.name + "/");
        } else {
            out += prefix + e.name + "=" + *storage.Stream(e.name) + " ";
        }
    }
    return out;
}

} // namespace

TEST(CompoundFile, TreeIsWrittenWholeAndReadBack)
{
    const std::string path = testsupport::MakeTempFolder("cf") + "/store.IFO";
    {
        // The inner scope destroys this object before the same path is opened again, since a file
        // that is still open refuses a second opener.
        CompoundFile file;
        ASSERT_TRUE(file.Open(path)) << file.Error();
        CompoundStorage& root = file.Root();
        CompoundStorage& box = root.PutStorage("Box");
        // The explicit length 3 keeps the zero byte; built from the bare literal, the string would
        // end after "x".
        box.PutStream("b", std::string("x\0y", 3));
        box.PutStream("Empty", "");
        root.PutStream("top", "T");
        root.PutStorage("Gone").PutStream("z", "z");
        EXPECT_TRUE(root.Remove("GONE")) << "names compare without case";
        EXPECT_FALSE(root.Remove("Gone"));
        // The new spelling wins along with the new contents: the listing further down shows TOP=T2
        // and no "top".
        root.PutStream("TOP", "T2");
        EXPECT_EQ(root.Stream("top") ? *root.Stream("top") : "", "T2") << "a put replaces the element of that name";
        // Asking for a storage by the name of a stream finds nothing.
        EXPECT_EQ(root.Storage("top"), nullptr);
        ASSERT_TRUE(file.Commit()) << file.Error();
    }
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write the committed file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the store and its lock file may be left in the folder, so a temporary file from
    // the commit would fail here.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "store.IFO" || name == "store.IFO.lock") << name;
    }

    CompoundFile again;
    ASSERT_TRUE(again.Open(path)) << again.Error();
    // Read back in the format's directory order: shorter names first, then by name.
    EXPECT_EQ(Listing(again.Root()), std::string("Box/ Box/b=") + std::string("x\0y", 3) + " Box/Empty= TOP=T2 ");

    std::string bytes;
    // The same round trip through memory, with no file involved.
    ASSERT_TRUE(CompoundFile::Serialize(again.Root(), bytes));
    CompoundStorage parsed;
    ASSERT_TRUE(CompoundFile::Parse(bytes, parsed));
    EXPECT_EQ(Listing(parsed), Listing(again.Root()));
    std::string error;
    EXPECT_FALSE(CompoundFile::Parse("not a compound file at all", parsed, &error));
    EXPECT_FALSE(error.empty());
}

TEST(CompoundFile, OneOpenerAtATimeAndChangesStayUntilCommitted)
{
    const std::string path = testsupport::MakeTempFolder("cf") + "/one.IFO";
    CompoundFile first;
    ASSERT_TRUE(first.Open(path));
    CompoundFile second;
    EXPECT_FALSE(second.Open(path));
    EXPECT_NE(second.Error().find("in use"), std::string::npos) << second.Error();

    first.Root().PutStream("kept", "1");
    ASSERT_TRUE(first.Commit());
    // Put after the commit, this stream exists only in memory, so Reload drops it and goes back to
    // what was last committed.
    first.Root().PutStream("dropped", "2");
    ASSERT_TRUE(first.Reload());
    EXPECT_EQ(first.Root().Stream("dropped"), nullptr);
    first.Close();

    // The object refused earlier can be used again once the first has closed, and it sees only
    // what was committed.
    ASSERT_TRUE(second.Open(path));
    EXPECT_NE(second.Root().Stream("kept"), nullptr);
    EXPECT_EQ(second.Root().Stream("dropped"), nullptr);

    // A missing path opens as a new store, but an existing file of another format must be refused
    // and leave the object closed.
    platform::WriteFileAtomic(path + "2", "plain text");
    CompoundFile text;
    EXPECT_FALSE(text.Open(path + "2"));
    EXPECT_FALSE(text.IsOpen());
}
