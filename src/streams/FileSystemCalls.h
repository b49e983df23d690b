#pragma once
// The system calls through which SafeFileStream creates, fills and replaces files. Tests
// put their own in place to make one of them fail (a full disk, no access, an I/O error)
// at the moment they choose; everything else calls the system's.
#include <sys/types.h>

struct FileSystemCalls {
    int (*makeTemp_)(char* pattern, int flags);
    int (*allocate_)(int fd, int mode, off_t offset, off_t length);
    ssize_t (*write_)(int fd, const void* buffer, size_t count, off_t offset);
    int (*sync_)(int fd);
    int (*rename_)(const char* from, const char* to);

    // The calls in use: the system's unless a test replaced them.
    static FileSystemCalls& Current();
    static FileSystemCalls System();
};
