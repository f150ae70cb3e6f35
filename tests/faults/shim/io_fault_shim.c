// Preloaded into the game to make one file operation on the save store fail
// as a failing disk would. Counted operations: open, read, write, fsync,
// fdatasync, rename and link (and fopen) on paths under QB_FAULT_DIR, made by the game's
// main thread, where the store lives (the log, the locks, the analytics file and the
// reminder schedule are not counted: the schedule is written from a thread of its own,
// whose turns would make the count differ from run to run).
//
//   QB_FAULT_DIR     the data folder
//   QB_FAULT_AT      the counted operation to fail, from 1 (0: none)
//   QB_FAULT_ERRNO   the error it fails with
//   QB_FAULT_STICKY  1: every counted operation from then on fails too
//   QB_FAULT_REPORT  file that gets "<operations> <failed> <first failed kind>" at exit
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FDS 4096

static char tracked[MAX_FDS];
static long counted, failed;
static const char* firstKind = "-";

static const char* Dir(void) {
    const char* d = getenv("QB_FAULT_DIR");
    return d && *d ? d : NULL;
}

static int Matches(const char* path) {
    const char* dir = Dir();
    if (!dir || !path) return 0;
    if (gettid() != getpid()) return 0;
    size_t n = strlen(dir);
    if (strncmp(path, dir, n) != 0) return 0;
    if (path[n] != '\0' && path[n] != '/') return 0;
    return strstr(path + n, ".lock") == NULL && strstr(path + n, "analytics") == NULL &&
           strstr(path + n, ".log") == NULL && strstr(path + n, "notifications") == NULL;
}

// 0 to go ahead; else the errno to fail with.
static int Fault(const char* kind) {
    ++counted;
    long at = getenv("QB_FAULT_AT") ? atol(getenv("QB_FAULT_AT")) : 0;
    int sticky = getenv("QB_FAULT_STICKY") && atoi(getenv("QB_FAULT_STICKY")) == 1;
    if (at <= 0 || counted < at || (counted > at && !sticky)) return 0;
    if (failed++ == 0) firstKind = kind;
    return getenv("QB_FAULT_ERRNO") ? atoi(getenv("QB_FAULT_ERRNO")) : EIO;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static int Track(int fd, int match) {
    if (fd >= 0 && fd < MAX_FDS) tracked[fd] = (char)match;
    return fd;
}

static int OpenCommon(int dirfd, const char* path, int flags, mode_t mode, int at) {
    int match = Matches(path);
    if (match) {
        int e = Fault("open");
        if (e) {
            errno = e;
            return -1;
        }
    }
    int fd = at ? NEXT(openat)(dirfd, path, flags, mode) : NEXT(open)(path, flags, mode);
    return Track(fd, match);
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    return OpenCommon(AT_FDCWD, path, flags, mode, 0);
}
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = (mode_t)va_arg(ap, int);
        va_end(ap);
    }
    return OpenCommon(dirfd, path, flags, mode, 1);
}
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

// Streams (std::ifstream, fopen) open through these.
FILE* fopen(const char* path, const char* mode) {
    int match = Matches(path);
    if (match) {
        int e = Fault("open");
        if (e) {
            errno = e;
            return NULL;
        }
    }
    FILE* f = NEXT(fopen)(path, mode);
    if (f) Track(fileno(f), match);
    return f;
}
FILE* fopen64(const char* path, const char* mode) __attribute__((alias("fopen")));

int fclose(FILE* f) {
    if (f) {
        int fd = fileno(f);
        if (fd >= 0 && fd < MAX_FDS) tracked[fd] = 0;
    }
    return NEXT(fclose)(f);
}

int close(int fd) {
    if (fd >= 0 && fd < MAX_FDS) tracked[fd] = 0;
    return NEXT(close)(fd);
}

static int TrackedFault(int fd, const char* kind) {
    if (fd < 0 || fd >= MAX_FDS || !tracked[fd]) return 0;
    return Fault(kind);
}

ssize_t read(int fd, void* buf, size_t n) {
    int e = TrackedFault(fd, "read");
    if (e) {
        errno = e;
        return -1;
    }
    return NEXT(read)(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
    int e = TrackedFault(fd, "write");
    if (e) {
        errno = e;
        return -1;
    }
    return NEXT(write)(fd, buf, n);
}

int fsync(int fd) {
    int e = TrackedFault(fd, "fsync");
    if (e) {
        errno = e;
        return -1;
    }
    return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
    int e = TrackedFault(fd, "fsync");
    if (e) {
        errno = e;
        return -1;
    }
    return NEXT(fdatasync)(fd);
}

int rename(const char* from, const char* to) {
    if (Matches(from) || Matches(to)) {
        int e = Fault("rename");
        if (e) {
            errno = e;
            return -1;
        }
    }
    return NEXT(rename)(from, to);
}

int link(const char* from, const char* to) {
    if (Matches(from) || Matches(to)) {
        int e = Fault("link");
        if (e) {
            errno = e;
            return -1;
        }
    }
    return NEXT(link)(from, to);
}

__attribute__((destructor)) static void Report(void) {
    const char* file = getenv("QB_FAULT_REPORT");
    if (!file || !*file) return;
    char line[128];
    int n = snprintf(line, sizeof line, "%ld %ld %s\n", counted, failed, firstKind);
    int fd = NEXT(open)(file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    if (NEXT(write)(fd, line, (size_t)n) < 0) {
    }
    NEXT(close)(fd);
}
