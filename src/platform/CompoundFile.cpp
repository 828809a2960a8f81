#include "platform/CompoundFile.h"

#include "platform/Paths.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

struct CompoundStorage::Node {
    std::string name;
    bool isStorage = false;
    std::string bytes;
    CompoundStorage storage;
};

namespace {

bool SameElementName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

void StartGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

std::string TakeError(GError* error, const char* what)
{
    std::string text = what;
    if (error) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    return text;
}

// Reads the children of `infile` into `into`; false on a stream that does not read whole.
bool ReadChildren(GsfInfile* infile, CompoundStorage& into, std::string& error)
{
    const int count = gsf_infile_num_children(infile);
    for (int i = 0; i < count; ++i) {
        GsfInput* child = gsf_infile_child_by_index(infile, i);
        const char* name = gsf_infile_name_by_index(infile, i);
        if (!child || !name) {
            if (child) {
                g_object_unref(child);
            }
            error = "an element of the file cannot be opened";
            return false;
        }
        bool ok = true;
        // A storage answers with its number of children (0 for an empty one), a stream with -1.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            ok = ReadChildren(GSF_INFILE(child), into.PutStorage(name), error);
        } else {
            std::string bytes;
            gsf_off_t left = gsf_input_size(child);
            bytes.reserve(static_cast<size_t>(std::max<gsf_off_t>(left, 0)));
            guint8 chunk[65536];
            while (ok && left > 0) {
                const size_t step = static_cast<size_t>(std::min<gsf_off_t>(left, sizeof chunk));
                if (!gsf_input_read(child, step, chunk)) {
                    error = std::string("stream \"") + name + "\" does not read whole";
                    ok = false;
                    break;
                }
                bytes.append(reinterpret_cast<const char*>(chunk), step);
                left -= static_cast<gsf_off_t>(step);
            }
            if (ok) {
                into.PutStream(name, std::move(bytes));
            }
        }
        g_object_unref(child);
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool WriteChildren(GsfOutfile* outfile, const CompoundStorage& from, std::string& error)
{
    for (const CompoundStorage::Element& element : from.Elements()) {
        GsfOutput* child = gsf_outfile_new_child(outfile, element.name.c_str(), element.isStorage);
        if (!child) {
            error = "element \"" + element.name + "\" cannot be written";
            return false;
        }
        bool ok = true;
        if (element.isStorage) {
            ok = WriteChildren(GSF_OUTFILE(child), *from.Storage(element.name), error);
        } else {
            const std::string& bytes = *from.Stream(element.name);
            if (!bytes.empty() &&
                !gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()))) {
                error = "stream \"" + element.name + "\" cannot be written";
                ok = false;
            }
        }
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
        if (!ok) {
            if (error.empty()) {
                error = "element \"" + element.name + "\" cannot be written";
            }
            return false;
        }
    }
    return true;
}

} // namespace

CompoundStorage::CompoundStorage() = default;
CompoundStorage::~CompoundStorage() = default;
CompoundStorage::CompoundStorage(CompoundStorage&&) noexcept = default;
CompoundStorage& CompoundStorage::operator=(CompoundStorage&&) noexcept = default;

std::vector<CompoundStorage::Element> CompoundStorage::Elements() const
{
    std::vector<Element> elements;
    elements.reserve(m_children.size());
    for (const auto& node : m_children) {
        elements.push_back({node->name, node->isStorage});
    }
    return elements;
}

CompoundStorage::Node* CompoundStorage::Find(std::string_view name)
{
    for (auto& node : m_children) {
        if (SameElementName(node->name, name)) {
            return node.get();
        }
    }
    return nullptr;
}

const CompoundStorage::Node* CompoundStorage::Find(std::string_view name) const
{
    return const_cast<CompoundStorage*>(this)->Find(name);
}

CompoundStorage::Node& CompoundStorage::Put(std::string_view name)
{
    // A replaced element goes, and the new one takes its place at the end, as a new
    // directory entry would.
    Remove(name);
    m_children.push_back(std::make_unique<Node>());
    m_children.back()->name = std::string(name);
    return *m_children.back();
}

const std::string* CompoundStorage::Stream(std::string_view name) const
{
    const Node* node = Find(name);
    return node && !node->isStorage ? &node->bytes : nullptr;
}

std::string* CompoundStorage::Stream(std::string_view name)
{
    Node* node = Find(name);
    return node && !node->isStorage ? &node->bytes : nullptr;
}

CompoundStorage* CompoundStorage::Storage(std::string_view name)
{
    Node* node = Find(name);
    return node && node->isStorage ? &node->storage : nullptr;
}

const CompoundStorage* CompoundStorage::Storage(std::string_view name) const
{
    const Node* node = Find(name);
    return node && node->isStorage ? &node->storage : nullptr;
}

void CompoundStorage::PutStream(std::string_view name, std::string bytes)
{
    Put(name).bytes = std::move(bytes);
}

CompoundStorage& CompoundStorage::PutStorage(std::string_view name)
{
    Node& node = Put(name);
    node.isStorage = true;
    return node.storage;
}

bool CompoundStorage::Remove(std::string_view name)
{
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const auto& node) { return SameElementName(node->name, name); });
    if (it == m_children.end()) {
        return false;
    }
    m_children.erase(it);
    return true;
}

bool CompoundFile::Serialize(const CompoundStorage& root, std::string& bytes, std::string* error)
{
    StartGsf();
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    std::string why;
    bool ok = ole && WriteChildren(ole, root, why);
    if (ole) {
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    if (ok) {
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(gsf_output_size(memory)));
    } else if (why.empty()) {
        why = "the compound file cannot be built";
    }
    if (!gsf_output_is_closed(memory)) {
        gsf_output_close(memory);
    }
    g_object_unref(memory);
    if (!ok && error) {
        *error = why;
    }
    return ok;
}

bool CompoundFile::Parse(std::string_view bytes, CompoundStorage& root, std::string* error)
{
    StartGsf();
    root = CompoundStorage();
    GsfInput* input =
        gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()), static_cast<gsf_off_t>(bytes.size()), FALSE);
    if (!input) {
        if (error) {
            *error = "the bytes cannot be read";
        }
        return false;
    }
    GError* gerror = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(input, &gerror);
    g_object_unref(input);
    if (!ole) {
        const std::string why = TakeError(gerror, "not a compound file");
        if (error) {
            *error = why;
        }
        return false;
    }
    std::string why;
    const bool ok = ReadChildren(ole, root, why);
    g_object_unref(ole);
    if (!ok) {
        root = CompoundStorage();
        if (error) {
            *error = why;
        }
    }
    return ok;
}

CompoundFile::~CompoundFile()
{
    Close();
}

bool CompoundFile::Open(const std::string& path)
{
    Close();
    m_error.clear();
    const std::string lockPath = path + ".lock";
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = path + " is in use";
        close(fd);
        return false;
    }
    m_lockFd = fd;
    m_path = path;

    std::string bytes;
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        m_root = CompoundStorage();
        if (!Commit()) {
            Close();
            return false;
        }
        return true;
    }
    if (!ReadWholeFile(path, bytes)) {
        m_error = "cannot read " + path;
        Close();
        return false;
    }
    if (!Parse(bytes, m_root, &m_error)) {
        m_error = path + ": " + m_error;
        Close();
        return false;
    }
    return true;
}

bool CompoundFile::Commit()
{
    if (!IsOpen()) {
        m_error = "the file is not open";
        return false;
    }
    std::string bytes;
    if (!Serialize(m_root, bytes, &m_error)) {
        return false;
    }
    AtomicFile file;
    if (!file.Open(m_path, 0600) || !file.Write(bytes) || !file.Commit()) {
        m_error = "cannot write " + m_path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CompoundFile::Reload()
{
    std::string bytes;
    if (!IsOpen() || !ReadWholeFile(m_path, bytes) || !Parse(bytes, m_root, &m_error)) {
        m_error = "cannot read " + m_path + " again";
        return false;
    }
    return true;
}

void CompoundFile::Close()
{
    if (m_lockFd >= 0) {
        close(m_lockFd);
        m_lockFd = -1;
    }
    m_root = CompoundStorage();
    m_path.clear();
}

} // namespace platform
