#include "terminal/records/FileOpertor.h"

#include "terminal/records/RecordWalk.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using records::ByteSource;
using records::RecordHeader;
using records::Visit;

namespace {

constexpr unsigned kPrivateFileMode = 0600;
constexpr unsigned kPrivateFolderMode = 0700;

std::string& DataFolderText()
{
    static std::string folder;
    return folder;
}

FileOpertor*& InstancePointer()
{
    static FileOpertor* instance = nullptr;
    return instance;
}

ConfigHost*& HostPointer()
{
    static ConfigHost* host = nullptr;
    return host;
}

// Releases the instance at program exit.
struct InstanceCleanup {
    ~InstanceCleanup() { FileOpertor::ReleaseInstance(); }
} g_cleanup;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    bool Close()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd < 0 || close(fd) == 0;
    }

private:
    int m_fd;
};

bool ReadAll(int fd, uint64_t size, std::string& data)
{
    data.resize(size);
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return true;
}

// Output to the temporary file through a 1 MiB buffer.
class TempWriter {
public:
    explicit TempWriter(platform::AtomicFile& file) : m_file(file) {}
    bool Write(std::string_view data)
    {
        m_buffer.append(data);
        return m_buffer.size() < (1u << 20) || Flush();
    }
    bool Flush()
    {
        m_ok = m_ok && m_file.Write(m_buffer);
        m_buffer.clear();
        return m_ok;
    }

private:
    platform::AtomicFile& m_file;
    std::string m_buffer;
    bool m_ok = true;
};

// The record file opened for reading, walked in memory or as a stream by its size.
// A missing file is an empty one.
class RecordFileReader {
public:
    explicit RecordFileReader(const std::string& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {};
        if (m_fd.Get() < 0) {
            m_ok = errno == ENOENT;
            return;
        }
        if (fstat(m_fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_ok = false;
            return;
        }
        m_size = static_cast<uint64_t>(st.st_size);
        m_stream = m_size > records::kMemoryWalkLimit;
        if (!m_stream) {
            m_ok = ReadAll(m_fd.Get(), m_size, m_data);
            m_size = m_data.size();
        }
    }

    bool Ok() const { return m_ok; }
    bool Streaming() const { return m_stream; }

    uint64_t Walk(const std::function<Visit(const RecordHeader&, ByteSource&)>& visit)
    {
        if (!m_stream) {
            records::MemorySource source(m_data);
            return records::WalkRecords(source, false, visit);
        }
        records::StreamSource source(m_fd.Get(), m_size);
        uint64_t end = records::WalkRecords(source, true, visit);
        m_ok = m_ok && !source.Failed();
        return end;
    }

    // Everything from `offset` to the end, in blocks.
    bool CopyFrom(uint64_t offset, TempWriter& out)
    {
        if (!m_stream) {
            return offset >= m_data.size() || out.Write(std::string_view(m_data).substr(offset));
        }
        if (lseek(m_fd.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
            return false;
        }
        std::string block(records::kCopyBlock, '\0');
        for (;;) {
            ssize_t n = read(m_fd.Get(), block.data(), block.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return false;
            }
            if (n == 0) {
                return true;
            }
            if (!out.Write(std::string_view(block).substr(0, static_cast<size_t>(n)))) {
                return false;
            }
        }
    }

private:
    Descriptor m_fd;
    std::string m_data;
    uint64_t m_size = 0;
    bool m_stream = false;
    bool m_ok = true;
};

} // namespace

bool MakeDirectoryPath(const std::string& path)
{
    return platform::MakeFolders(platform::ToLinuxPath(path), kPrivateFolderMode);
}

bool GetDataFolder(std::string& folder)
{
    std::string appData = platform::AppDataFolder();
    if (appData.empty()) {
        return false;
    }
    std::string path = platform::JoinPath(platform::JoinPath(appData, "Brimquell"), "Kavlo3.9");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && !MakeDirectoryPath(path)) {
        return false;
    }
    // Holds passwords under a built-in key only: nobody else may look in.
    chmod(path.c_str(), kPrivateFolderMode);
    folder = path;
    return true;
}

void ResetFileOpertorForTests()
{
    FileOpertor::ReleaseInstance();
    DataFolderText().clear();
    HostPointer() = nullptr;
}

FileOpertor* FileOpertor::GetInstance()
{
    FileOpertor*& instance = InstancePointer();
    if (!instance) {
        instance = new FileOpertor();
    }
    return instance;
}

void FileOpertor::ReleaseInstance()
{
    delete InstancePointer();
    InstancePointer() = nullptr;
}

const std::string& FileOpertor::DataFolder()
{
    return DataFolderText();
}

void FileOpertor::SetConfigHost(ConfigHost* host)
{
    HostPointer() = host;
}

ConfigHost* FileOpertor::GetConfigHost()
{
    return HostPointer();
}

FileOpertor::FileOpertor()
{
    std::string folder;
    if (GetDataFolder(folder)) {
        DataFolderText() = folder;
    }
    ResetToDefault();
}

FileOpertor::~FileOpertor() = default;

void FileOpertor::SelectFile(const char* path)
{
    if (!path) {
        m_folder = DataFolderText();
        m_file = m_folder.empty() ? std::string() : platform::JoinPath(m_folder, kRecordFileName);
        return;
    }
    m_file = platform::ToLinuxPath(path);
    size_t slash = m_file.rfind('/');
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_file.substr(0, slash);
}

void FileOpertor::ResetToDefault()
{
    SelectFile(nullptr);
}

std::string FileOpertor::GetFilePath() const
{
    return m_file;
}

bool FileOpertor::ReadRecord(const char* name, std::string& value, const char* path)
{
    value.clear();
    if (!name || !*name) {
        return false;
    }
    SelectFile(path);
    return ReadRecordIn(m_file, name, value);
}

bool FileOpertor::ReadRecordIn(const std::string& file, const char* name, std::string& value)
{
    value.clear();
    if (!name || !*name || file.empty()) {
        return false;
    }
    RecordFileReader reader(file);
    if (!reader.Ok()) {
        return false;
    }
    bool found = false;
    reader.Walk([&](const RecordHeader& header, ByteSource& source) {
        if (records::SameName(header.name, name)) {
            found = source.Read(header.length, &value);
            return Visit::Stop;
        }
        source.Read(header.length, nullptr);
        return Visit::Consumed;
    });
    if (!found || !reader.Ok()) {
        value.clear();
        return false;
    }
    return true;
}

RecordFileLock::RecordFileLock(const std::string& file)
{
    const std::string path = platform::ToLinuxPath(file) + ".lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (m_fd < 0) {
        return;
    }
    while (flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

RecordFileLock::~RecordFileLock()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool FileOpertor::WriteRecordFile(const std::string& file, std::string_view content)
{
    const std::string path = platform::ToLinuxPath(file);
    // Left by a writer killed before its rename; they hold passwords too.
    platform::RemoveStaleTemporaries(path);
    platform::AtomicFile out;
    return out.Open(path, kPrivateFileMode) && out.Write(content) && out.Commit();
}

std::string FileOpertor::ReadRecordText(const char* name, const char* path)
{
    std::string value;
    ReadRecord(name, value, path);
    return value.substr(0, value.find('\0'));
}

std::string FileOpertor::ReadRecordString(const char* name, const std::string& defaultText,
                                          const char* path)
{
    std::string text = ReadRecordText(name, path);
    return text.empty() ? defaultText : text;
}

bool FileOpertor::ReplaceRecord(const char* name, std::string_view value, const char* path)
{
    if (!name || !*name || value.empty()) {
        return false;
    }
    SelectFile(path);
    if (m_file.empty()) {
        return false;
    }
    RecordFileLock lock(m_file);
    if (!lock.Held()) {
        return false;
    }
    RecordFileReader reader(m_file);
    if (!reader.Ok()) {
        return false;
    }
    platform::RemoveStaleTemporaries(m_file);
    platform::AtomicFile out;
    if (!out.Open(m_file, kPrivateFileMode)) {
        return false;
    }
    TempWriter writer(out);
    bool seen = false;
    bool identical = false;
    bool failed = false;
    uint64_t tail = reader.Walk([&](const RecordHeader& header, ByteSource& source) {
        if (records::SameName(header.name, name)) {
            // Every copy is taken out; only the first is what readers saw.
            if (!seen && header.length == value.size()) {
                std::string stored;
                source.Read(header.length, &stored);
                identical = stored == value;
            } else {
                source.Read(header.length, nullptr);
            }
            seen = true;
            return identical ? Visit::Stop : Visit::Consumed;
        }
        if (!writer.Write(records::RecordHeaderText(header.name, header.length)) ||
            !source.CopyTo(header.length, [&](std::string_view block) { return writer.Write(block); })) {
            failed = true;
            return Visit::Stop;
        }
        return Visit::Consumed;
    });
    if (identical) {
        out.Abort();
        return reader.Ok();
    }
    // The new record goes in front of whatever the walk could not read, which stays as it was.
    if (failed || !reader.Ok() || !writer.Write(records::RecordHeaderText(name, value.size())) ||
        !writer.Write(value) || !reader.CopyFrom(tail, writer) || !writer.Flush()) {
        out.Abort();
        return false;
    }
    return out.Commit();
}

bool FileOpertor::AppendRecord(const char* name, std::string_view value, std::string& file)
{
    if (!name || !*name || value.empty()) {
        return false;
    }
    file += records::RecordHeaderText(name, value.size());
    file.append(value);
    return true;
}

bool FileOpertor::StoreGroup(const char* name, std::string_view value, const char* path,
                             std::string* file)
{
    if (file) {
        return AppendRecord(name, value, *file);
    }
    return ReplaceRecord(name, value, path);
}
