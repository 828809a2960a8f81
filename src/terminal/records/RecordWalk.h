#pragma once
// The record format of the user record file: records "{{NAME,LEN}}\r\n" followed by LEN value
// bytes, one behind the other, and the item lists "[KEY,LEN]\n" VALUE "\n" inside text values.
// The walk reads a byte source (a whole file in memory, or a file read as a stream) and stops
// at the first thing that is not a record. FileOpertor builds on it; the fuzz target calls it
// directly. No state; any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// Files above this size are walked as a stream.
constexpr uint64_t kMemoryWalkLimit = 10ull * 1024 * 1024;
// Block size of the copies made while a streamed file is rewritten.
constexpr size_t kCopyBlock = 102400;
// A header longer than this is damage, not a record.
constexpr size_t kMaxHeader = 1024;

// Bytes read in order from a file or from memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Next byte, or -1 at the end or on a read error.
    virtual int Get() = 0;
    // Appends n bytes to out (out == nullptr: skips them); false when fewer are left.
    virtual bool Read(uint64_t n, std::string* out) = 0;
    // Copies n bytes to the writer in blocks; false when fewer are left or a write fails.
    virtual bool CopyTo(uint64_t n, const std::function<bool(std::string_view)>& write) = 0;
    virtual uint64_t Position() const = 0;
    virtual uint64_t Size() const = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view data) : m_data(data) {}
    int Get() override;
    bool Read(uint64_t n, std::string* out) override;
    bool CopyTo(uint64_t n, const std::function<bool(std::string_view)>& write) override;
    uint64_t Position() const override { return m_pos; }
    uint64_t Size() const override { return m_data.size(); }

private:
    std::string_view m_data;
    uint64_t m_pos = 0;
};

// Reads an open descriptor from its start through a 100 KiB buffer.
class StreamSource : public ByteSource {
public:
    StreamSource(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    int Get() override;
    bool Read(uint64_t n, std::string* out) override;
    bool CopyTo(uint64_t n, const std::function<bool(std::string_view)>& write) override;
    uint64_t Position() const override { return m_pos; }
    uint64_t Size() const override { return m_size; }
    bool Failed() const { return m_failed; }

private:
    bool Fill();

    int m_fd;
    uint64_t m_size;
    uint64_t m_pos = 0;
    std::string m_buffer;
    size_t m_bufferPos = 0;
    bool m_failed = false;
};

struct RecordHeader {
    std::string name;
    uint64_t begin = 0;   // offset of the first "{"
    uint64_t length = 0;  // value bytes behind the header
};

// What the visitor did with the value of the record it was shown.
enum class Visit {
    Consumed,  // it read, copied or skipped exactly `length` bytes; the walk goes on
    Stop,      // it consumed the value and wants no more records
};

// Walks records from the source's current position. In stream mode bytes up to the next "{"
// are skipped before each record; in memory mode each record must begin right where the
// last one ended. The walk ends at the first header that is not "{{name,length}}" with a
// decimal length above 0 whose value fits in the source. Returns the offset where the walk
// ended: every byte from there on was not read as a record (the end of the source when the
// whole source was records). A header must end in "}}" CR LF. A visitor that fails to
// consume its value ends the walk there.
uint64_t WalkRecords(ByteSource& source, bool streamMode,
                     const std::function<Visit(const RecordHeader&, ByteSource&)>& visit);

// The first record of that name in a record file held in memory (walked in memory mode).
bool FindRecord(std::string_view data, std::string_view name, std::string& value);

// "{{name,length}}\r\n".
std::string RecordHeaderText(std::string_view name, uint64_t length);

// Equal names: every byte of both, ASCII letters without regard to case.
bool SameName(std::string_view a, std::string_view b);

// One item: "[key,length]\n", the value, and "\n" when the value is not empty.
std::string MakeItem(std::string_view key, std::string_view value);

// At most size-1 bytes of text, never ending inside a GBK pair: what a fixed field holds.
std::string BoundedText(std::string_view text, size_t size);
// Copies text into a fixed field of `size` bytes, bounded and zero-filled behind it.
void CopyToField(char* field, size_t size, std::string_view text);

// The items of a list by position, at most `count`; reading stops at the first item whose
// header is not "[key,length]" LF, or whose value does not fit in the text or is not
// followed by its LF.
std::vector<std::string> ReadItems(std::string_view text, size_t count);

} // namespace records
