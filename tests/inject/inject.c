/* A preloaded library that makes one call of one kind on a board file fail once, for the I/O
 * error injection test (ioerr_inject.py). A test library's settings come from the environment:
 *
 *   KORVEL_INJECT_ROOT    the board's folder; a file opened by a name under it (as given, or
 *                         after the current directory when relative) is a board file
 *   KORVEL_INJECT_KIND    read, write, lock, open, close, truncate or sync
 *   KORVEL_INJECT_AT      k: the k-th call of that kind on a board file fails; 0 fails none
 *   KORVEL_INJECT_ERRNO   the errno of the failure (a number)
 *   KORVEL_INJECT_KILL    when set, the k-th call is not made at all: the process is killed
 *                         with SIGKILL instead, as a kill between two calls leaves the files
 *   KORVEL_INJECT_COUNTS  a file that gets, when the program ends, one line per kind:
 *                         "<kind> <calls made>"
 *   KORVEL_INJECT_LOST    a file made when the call that failed may have lost written data:
 *                         a sync, or the close of a descriptor that was written to
 *   KORVEL_INJECT_TRACE   a file that gets a line for each call on a board file that changes
 *                         it or makes it durable, in the order made (the crash-state test,
 *                         tests/crash/crash_states.py, reads it):
 *                           open FD FLAGS PATH       (FLAGS in octal, PATH absolute)
 *                           pwrite FD OFFSET HEX     (write: OFFSET -1, at the fd's position)
 *                           truncate FD LENGTH
 *                           fsync FD / fdatasync FD / close FD
 *                           rename FROM TO
 *
 * The kinds: read (read, pread, readv), write (write, pwrite, writev), lock (fcntl
 * F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK and the process-lock forms), open (open, openat,
 * creat, and openat2 made through syscall; a name relative to a directory descriptor is taken
 * after that directory's path), close, truncate (ftruncate) and sync (fsync, fdatasync); glibc's
 * 64-bit names are caught as well. A failed open, read, write, lock, truncate or sync does nothing;
 * a failed close closes the descriptor and then reports the error, as Linux's close does.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum Kind { kRead, kWrite, kLock, kOpen, kClose, kTruncate, kSync, kKinds };
static const char* const kKindNames[kKinds] = {"read",  "write",    "lock", "open",
                                               "close", "truncate", "sync"};

#define MAX_FDS 4096
static unsigned char g_board[MAX_FDS];   /* 1: the fd is open on a board file */
static unsigned char g_written[MAX_FDS]; /* 1: a write went to it (or was tried) */
static unsigned long g_calls[kKinds];
static int g_ready;
static int g_kind = -1;
static unsigned long g_at;
static int g_errno = EIO;
static const char* g_root;
static size_t g_rootLength;

static void Setup(void) {
  if (g_ready) return;
  g_ready = 1;
  g_root = getenv("KORVEL_INJECT_ROOT");
  g_rootLength = g_root ? strlen(g_root) : 0;
  const char* kind = getenv("KORVEL_INJECT_KIND");
  for (int k = 0; kind && k < kKinds; ++k)
    if (strcmp(kind, kKindNames[k]) == 0) g_kind = k;
  const char* at = getenv("KORVEL_INJECT_AT");
  g_at = at ? strtoul(at, NULL, 10) : 0;
  const char* err = getenv("KORVEL_INJECT_ERRNO");
  if (err) g_errno = atoi(err);
}

static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

static int g_trace = -2; /* -2: not opened yet; -1: no trace */

/* Appends one line to the trace, written with the real write so that it is not traced. */
static void Trace(const char* format, ...) {
  if (g_trace == -2) {
    const char* path = getenv("KORVEL_INJECT_TRACE");
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))Next("open");
    g_trace = path ? real(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (g_trace < 0) return;
  char line[8192];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (n < 0) return;
  if ((size_t)n >= sizeof line) n = sizeof line - 1;
  ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))Next("write");
  real(g_trace, line, (size_t)n);
}

/* A write's bytes, in hex, however many: the line goes out in pieces of its own. */
static void TraceWrite(int fd, long long offset, const void* buffer, ssize_t done) {
  if (g_trace == -1 || done < 0) return;
  Trace("pwrite %d %lld ", fd, offset);
  if (g_trace < 0) return;
  ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))Next("write");
  static const char digits[] = "0123456789abcdef";
  const unsigned char* bytes = (const unsigned char*)buffer;
  char hex[8192];
  size_t used = 0;
  for (ssize_t i = 0; i < done; ++i) {
    hex[used++] = digits[bytes[i] >> 4];
    hex[used++] = digits[bytes[i] & 15];
    if (used == sizeof hex) {
      real(g_trace, hex, used);
      used = 0;
    }
  }
  hex[used++] = '\n';
  real(g_trace, hex, used);
}

/* The directory a relative name is taken after: the current one, or that of `dirfd`. */
static int DirectoryOf(int dirfd, char* directory, size_t size) {
  if (dirfd == AT_FDCWD) return getcwd(directory, size) != NULL;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
  ssize_t n = readlink(link, directory, size - 1);
  if (n < 0) return 0;
  directory[n] = '\0';
  return 1;
}

/* The absolute form of an open's path, for the trace. */
static void TraceOpen(int fd, int flags, int dirfd, const char* path) {
  if (fd < 0 || g_trace == -1) return;
  char cwd[4096] = "";
  if (path[0] != '/' && !DirectoryOf(dirfd, cwd, sizeof cwd)) return;
  Trace("open %d %o %s%s%s\n", fd, (unsigned)flags, cwd, path[0] == '/' ? "" : "/", path);
}

/* Counts a call of `kind`; true when this call is the one to fail. */
static int Fails(int kind) {
  Setup();
  unsigned long made = ++g_calls[kind];
  const int fails = kind == g_kind && g_at != 0 && made == g_at;
  if (fails && getenv("KORVEL_INJECT_KILL") != NULL) kill(getpid(), SIGKILL);
  return fails;
}

static int IsBoardFd(int fd) { return fd >= 0 && fd < MAX_FDS && g_board[fd]; }

static void NoteWritten(int fd) {
  if (fd >= 0 && fd < MAX_FDS) g_written[fd] = 1;
}

/* The failed call may have lost data written before it: tells the test so. */
static void NoteDataMayBeLost(void) {
  const char* path = getenv("KORVEL_INJECT_LOST");
  if (path == NULL) return;
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))Next("open");
  int (*realClose)(int) = (int (*)(int))Next("close");
  int fd = real(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) realClose(fd);
}

static int IsBoardName(int dirfd, const char* path) {
  Setup();
  if (g_rootLength == 0 || path == NULL) return 0;
  if (path[0] == '/') return strncmp(path, g_root, g_rootLength) == 0;
  char cwd[4096];
  if (!DirectoryOf(dirfd, cwd, sizeof cwd)) return 0;
  return strncmp(cwd, g_root, g_rootLength) == 0;
}

static int Opened(int fd, int board) {
  if (fd >= 0 && fd < MAX_FDS) {
    g_board[fd] = (unsigned char)board;
    g_written[fd] = 0;
  }
  return fd;
}

static int OpenAt(int dirfd, const char* path, int flags, mode_t mode, const char* name) {
  const int board = IsBoardName(dirfd, path);
  if (board && Fails(kOpen)) {
    errno = g_errno;
    return -1;
  }
  int fd;
  if (dirfd == AT_FDCWD && strcmp(name, "openat") != 0 && strcmp(name, "openat64") != 0) {
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))Next(name);
    fd = real(path, flags, mode);
  } else {
    int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))Next(name);
    fd = real(dirfd, path, flags, mode);
  }
  /* A descriptor that only names a place (a directory on the way) is no open of a file. */
  if (board && (flags & O_PATH) == 0) TraceOpen(fd, flags, dirfd, path);
  return Opened(fd, board);
}

/* openat2 has no wrapper in the C library: the program makes it through syscall. Every other
 * call goes on untouched. */
long syscall(long number, ...) {
  va_list ap;
  va_start(ap, number);
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
  va_end(ap);
  long (*real)(long, ...) = (long (*)(long, ...))Next("syscall");
  if (number != SYS_openat2) return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
  const int dirfd = (int)a[0];
  const char* path = (const char*)a[1];
  const struct open_how* how = (const struct open_how*)a[2];
  const int flags = (int)how->flags;
  const int board = IsBoardName(dirfd, path);
  if (board && Fails(kOpen)) {
    errno = g_errno;
    return -1;
  }
  const int fd = (int)real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
  if (board && (flags & O_PATH) == 0) TraceOpen(fd, flags, dirfd, path);
  return Opened(fd, board);
}

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

/* The mode that follows the flags of an open that may create (read only then). */
#define MODE_AFTER(flags, mode) \
  mode_t mode;                  \
  do {                          \
    va_list ap;                 \
    va_start(ap, flags);        \
    mode = ModeOf(flags, ap);   \
    va_end(ap);                 \
  } while (0)

int open(const char* path, int flags, ...) {
  MODE_AFTER(flags, mode);
  return OpenAt(AT_FDCWD, path, flags, mode, "open");
}

int open64(const char* path, int flags, ...) {
  MODE_AFTER(flags, mode);
  return OpenAt(AT_FDCWD, path, flags, mode, "open64");
}

int openat(int dirfd, const char* path, int flags, ...) {
  MODE_AFTER(flags, mode);
  return OpenAt(dirfd, path, flags, mode, "openat");
}

int openat64(int dirfd, const char* path, int flags, ...) {
  MODE_AFTER(flags, mode);
  return OpenAt(dirfd, path, flags, mode, "openat64");
}

/* The fortified forms (_FORTIFY_SOURCE) of the opens without O_CREAT. */
int __open_2(const char* path, int flags) { return OpenAt(AT_FDCWD, path, flags, 0, "open"); }
int __open64_2(const char* path, int flags) { return OpenAt(AT_FDCWD, path, flags, 0, "open64"); }
int __openat_2(int dirfd, const char* path, int flags) {
  return OpenAt(dirfd, path, flags, 0, "openat");
}
int __openat64_2(int dirfd, const char* path, int flags) {
  return OpenAt(dirfd, path, flags, 0, "openat64");
}

int creat(const char* path, mode_t mode) {
  return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, "open");
}

int creat64(const char* path, mode_t mode) {
  return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, "open");
}

/* A call of `kind` on fd: -1 with the errno when it is the one to fail. */
#define FAIL_ON_BOARD(kind, fd, result) \
  do {                                  \
    if (IsBoardFd(fd) && Fails(kind)) { \
      errno = g_errno;                  \
      return (result);                  \
    }                                   \
  } while (0)

ssize_t read(int fd, void* buffer, size_t count) {
  FAIL_ON_BOARD(kRead, fd, -1);
  ssize_t (*real)(int, void*, size_t) = (ssize_t(*)(int, void*, size_t))Next("read");
  return real(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t at) {
  FAIL_ON_BOARD(kRead, fd, -1);
  ssize_t (*real)(int, void*, size_t, off_t) = (ssize_t(*)(int, void*, size_t, off_t))Next("pread");
  return real(fd, buffer, count, at);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t at) {
  FAIL_ON_BOARD(kRead, fd, -1);
  ssize_t (*real)(int, void*, size_t, off64_t) =
      (ssize_t(*)(int, void*, size_t, off64_t))Next("pread64");
  return real(fd, buffer, count, at);
}

/* The fortified forms of the reads check the buffer's size, which the callers' reads never
 * pass; they read through the plain forms here. */
ssize_t __read_chk(int fd, void* buffer, size_t count, size_t room) {
  (void)room;
  return read(fd, buffer, count);
}
ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t at, size_t room) {
  (void)room;
  return pread(fd, buffer, count, at);
}
ssize_t __pread64_chk(int fd, void* buffer, size_t count, off64_t at, size_t room) {
  (void)room;
  return pread64(fd, buffer, count, at);
}

ssize_t readv(int fd, const struct iovec* parts, int count) {
  FAIL_ON_BOARD(kRead, fd, -1);
  ssize_t (*real)(int, const struct iovec*, int) =
      (ssize_t(*)(int, const struct iovec*, int))Next("readv");
  return real(fd, parts, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  NoteWritten(fd);
  FAIL_ON_BOARD(kWrite, fd, -1);
  ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))Next("write");
  ssize_t done = real(fd, buffer, count);
  if (IsBoardFd(fd)) TraceWrite(fd, -1, buffer, done);
  return done;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t at) {
  NoteWritten(fd);
  FAIL_ON_BOARD(kWrite, fd, -1);
  ssize_t (*real)(int, const void*, size_t, off_t) =
      (ssize_t(*)(int, const void*, size_t, off_t))Next("pwrite");
  ssize_t done = real(fd, buffer, count, at);
  if (IsBoardFd(fd)) TraceWrite(fd, (long long)at, buffer, done);
  return done;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t at) {
  NoteWritten(fd);
  FAIL_ON_BOARD(kWrite, fd, -1);
  ssize_t (*real)(int, const void*, size_t, off64_t) =
      (ssize_t(*)(int, const void*, size_t, off64_t))Next("pwrite64");
  ssize_t done = real(fd, buffer, count, at);
  if (IsBoardFd(fd)) TraceWrite(fd, (long long)at, buffer, done);
  return done;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  NoteWritten(fd);
  FAIL_ON_BOARD(kWrite, fd, -1);
  ssize_t (*real)(int, const struct iovec*, int) =
      (ssize_t(*)(int, const struct iovec*, int))Next("writev");
  return real(fd, parts, count);
}

static int IsLockCommand(int cmd) {
  return cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK || cmd == F_SETLK ||
         cmd == F_SETLKW || cmd == F_GETLK;
}

static int Fcntl(int fd, int cmd, void* arg, const char* name) {
  if (IsLockCommand(cmd)) FAIL_ON_BOARD(kLock, fd, -1);
  int (*real)(int, int, ...) = (int (*)(int, int, ...))Next(name);
  return real(fd, cmd, arg);
}

/* Every fcntl argument the program passes is an int or a pointer, each of which a pointer-sized
 * argument carries on the hosts this runs on. */
#define FCNTL(name)                    \
  int name(int fd, int cmd, ...) {     \
    va_list ap;                        \
    va_start(ap, cmd);                 \
    void* arg = va_arg(ap, void*);     \
    va_end(ap);                        \
    return Fcntl(fd, cmd, arg, #name); \
  }
FCNTL(fcntl)
FCNTL(fcntl64)

int close(int fd) {
  const int board = IsBoardFd(fd);
  const int written = board && g_written[fd];
  if (fd >= 0 && fd < MAX_FDS) g_board[fd] = g_written[fd] = 0;
  if (board) Trace("close %d\n", fd);
  int (*real)(int) = (int (*)(int))Next("close");
  if (board && Fails(kClose)) {
    real(fd);
    if (written) NoteDataMayBeLost();
    errno = g_errno;
    return -1;
  }
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  NoteWritten(fd);
  FAIL_ON_BOARD(kTruncate, fd, -1);
  int (*real)(int, off_t) = (int (*)(int, off_t))Next("ftruncate");
  int done = real(fd, length);
  if (done == 0 && IsBoardFd(fd)) Trace("truncate %d %lld\n", fd, (long long)length);
  return done;
}

int ftruncate64(int fd, off64_t length) {
  NoteWritten(fd);
  FAIL_ON_BOARD(kTruncate, fd, -1);
  int (*real)(int, off64_t) = (int (*)(int, off64_t))Next("ftruncate64");
  int done = real(fd, length);
  if (done == 0 && IsBoardFd(fd)) Trace("truncate %d %lld\n", fd, (long long)length);
  return done;
}

/* A failed sync: what was written may never reach the file server. */
#define FAIL_SYNC(fd)                    \
  do {                                   \
    if (IsBoardFd(fd) && Fails(kSync)) { \
      NoteDataMayBeLost();               \
      errno = g_errno;                   \
      return -1;                         \
    }                                    \
  } while (0)

int fsync(int fd) {
  FAIL_SYNC(fd);
  int (*real)(int) = (int (*)(int))Next("fsync");
  int done = real(fd);
  if (done == 0 && IsBoardFd(fd)) Trace("fsync %d\n", fd);
  return done;
}

int fdatasync(int fd) {
  FAIL_SYNC(fd);
  int (*real)(int) = (int (*)(int))Next("fdatasync");
  int done = real(fd);
  if (done == 0 && IsBoardFd(fd)) Trace("fdatasync %d\n", fd);
  return done;
}

int rename(const char* from, const char* to) {
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))Next("rename");
  int done = real(from, to);
  if (done == 0 && (IsBoardName(AT_FDCWD, from) || IsBoardName(AT_FDCWD, to)))
    Trace("rename %s %s\n", from, to);
  return done;
}

/* The absolute form of a name relative to `dirfd`, for the trace; empty when unknown. */
static void AbsoluteName(int dirfd, const char* name, char* out, size_t size) {
  char directory[4096] = "";
  if (name[0] != '/' && !DirectoryOf(dirfd, directory, sizeof directory)) {
    out[0] = '\0';
    return;
  }
  const int n =
      snprintf(out, size, "%s%s%s", directory, name[0] == '/' || !directory[0] ? "" : "/", name);
  if (n < 0 || (size_t)n >= size) out[0] = '\0'; /* too long to trace */
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  int (*real)(int, const char*, int, const char*) =
      (int (*)(int, const char*, int, const char*))Next("renameat");
  int done = real(fromDir, from, toDir, to);
  if (done == 0 && (IsBoardName(fromDir, from) || IsBoardName(toDir, to))) {
    char fromPath[4096], toPath[4096];
    AbsoluteName(fromDir, from, fromPath, sizeof fromPath);
    AbsoluteName(toDir, to, toPath, sizeof toPath);
    Trace("rename %s %s\n", fromPath, toPath);
  }
  return done;
}

__attribute__((destructor)) static void WriteCounts(void) {
  const char* path = getenv("KORVEL_INJECT_COUNTS");
  if (path == NULL) return;
  FILE* out = fopen(path, "w");
  if (out == NULL) return;
  for (int k = 0; k < kKinds; ++k) fprintf(out, "%s %lu\n", kKindNames[k], g_calls[k]);
  fclose(out);
}
