/*
 * Current returns one shared table by reference, so a replaced entry affects all later callers.
 */
#include "streams/FileSystemCalls.h"
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

FileSystemCalls FileSystemCalls::System() {
    return {::mkostemp, ::fallocate, ::pwrite, ::fsync, ::rename};
}

FileSystemCalls& FileSystemCalls::Current() {
    static FileSystemCalls calls = System();
    return calls;
}
