#pragma once
// Compound files (structured storage): a root storage holding streams and further storages,
// on libgsf's OLE2 reader and writer. The file is read whole when it is opened and every
// change lives in memory until Commit writes the whole tree back through AtomicFile (a
// private temporary file renamed over the old one), so a crash leaves the old or the new
// file, never a torn one.
//
// An open file is used exclusively: Open holds an flock on "<path>.lock" until Close, and a
// second opener, in this or another process, is refused at once. No Qt; one thread per
// object.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One storage of a compound file. Element names compare without regard to ASCII case, as
// the format does; elements keep the order they were read or created in.
class CompoundStorage {
public:
    struct Element {
        std::string name;
        bool isStorage = false;
    };

    CompoundStorage();
    ~CompoundStorage();
    CompoundStorage(CompoundStorage&&) noexcept;
    CompoundStorage& operator=(CompoundStorage&&) noexcept;

    std::vector<Element> Elements() const;
    // The bytes of stream `name`; null when there is no stream of that name.
    const std::string* Stream(std::string_view name) const;
    std::string* Stream(std::string_view name);
    // Storage `name`; null when there is no storage of that name.
    CompoundStorage* Storage(std::string_view name);
    const CompoundStorage* Storage(std::string_view name) const;
    // Creates the stream, or replaces the element of that name.
    void PutStream(std::string_view name, std::string bytes);
    // Creates an empty storage, or replaces the element of that name by one.
    CompoundStorage& PutStorage(std::string_view name);
    // False when there is no element of that name.
    bool Remove(std::string_view name);

private:
    friend class CompoundFile;
    struct Node;
    Node* Find(std::string_view name);
    const Node* Find(std::string_view name) const;
    Node& Put(std::string_view name);
    std::vector<std::unique_ptr<Node>> m_children;
};

class CompoundFile {
public:
    CompoundFile() = default;
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Opens `path` for this object alone and reads it whole; a missing file is created as an
    // empty compound file (written at once, mode 0600). False, with Error() in English,
    // when another opener holds it, or it cannot be read, made, or parsed.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_lockFd >= 0; }
    const std::string& Path() const { return m_path; }
    CompoundStorage& Root() { return m_root; }
    const CompoundStorage& Root() const { return m_root; }

    // Writes the tree back (mode 0600). False, with Error(), when the file stays as it was.
    bool Commit();
    // Drops changes not committed: the tree is read again from the file (still held).
    bool Reload();
    // Releases the lock; changes not committed are lost.
    void Close();
    const std::string& Error() const { return m_error; }

    // The tree as the bytes of a compound file, and the tree of such bytes (false when they
    // are not one). For tests and tools that hold a file's bytes themselves.
    static bool Serialize(const CompoundStorage& root, std::string& bytes, std::string* error = nullptr);
    static bool Parse(std::string_view bytes, CompoundStorage& root, std::string* error = nullptr);

private:
    std::string m_path;
    std::string m_error;
    CompoundStorage m_root;
    int m_lockFd = -1;
};

} // namespace platform
