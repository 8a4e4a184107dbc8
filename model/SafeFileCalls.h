#pragma once

#include <sys/types.h>

// The system calls through which SafeFile writes, gathered in one table so that a test can
// record their order (durability is a matter of order, which no file content shows) or make
// one of them fail as a full or broken disk would. The program itself never changes them.
namespace SafeFile {

struct SystemCalls
{
    int (*open)(const char* path, int flags, mode_t mode);
    int (*mkostemp)(char* pattern, int flags);
    ssize_t (*write)(int fd, const void* data, size_t size);
    // Returns the error number itself, as posix_fallocate does, rather than setting errno.
    int (*posixFallocate)(int fd, off_t offset, off_t length);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

// The table of the real calls.
const SystemCalls& realSystemCalls();

// Makes SafeFile use `calls` from now on; nullptr restores the real ones.
void useSystemCalls(const SystemCalls* calls);

} // namespace SafeFile
