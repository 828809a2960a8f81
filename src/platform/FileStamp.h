#pragma once
// Which version of a file a cache holds: a file replaced by rename, or rewritten, gets a
// new stamp. Used by the ini and hive caches to revalidate with one stat().

#include <sys/stat.h>

namespace platform {

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

inline FileStamp StampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

} // namespace platform
