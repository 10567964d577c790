// A library preloaded into survey-maint by the tests of its file calls
// (calls_test.py, trust_test.py), never installed. It wraps open, write,
// fsync, close, rename, renameat2, getxattr and fremovexattr and, as the
// environment asks:
//   SURVEY_SHIM_TRACE=FILE          appends a line for every call:
//                                   "NAME N ARGS = RESULT"
//   SURVEY_SHIM_FAIL=NAME:N:ERRNO   makes the N-th call of NAME fail with
//                                   ERRNO (a number) without making it;
//                                   N 0 makes every call of NAME fail
//   SURVEY_SHIM_BEFORE=NAME:N:ACTION:PATH
//                                   before the N-th call of NAME, removes
//                                   PATH (ACTION "unlink") or takes every
//                                   permission from it ("chmod0")
// N counts the calls of NAME from 1; calls on the standard descriptors 0,
// 1 and 2 (the program's screens) are neither counted nor traced. The
// variants of a name (open64, openat, renameat...) count as the name.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace {

struct Plan {
  std::string name;
  long n = 0;
  std::string what;  // ERRNO, or ACTION:PATH.
};

Plan parse(const char* variable) {
  Plan plan;
  const char* text = getenv(variable);
  if (text == nullptr) return plan;
  std::string s = text;
  std::size_t a = s.find(':');
  std::size_t b = a == std::string::npos ? a : s.find(':', a + 1);
  if (b == std::string::npos) return plan;
  plan.name = s.substr(0, a);
  plan.n = atol(s.substr(a + 1, b - a - 1).c_str());
  plan.what = s.substr(b + 1);
  return plan;
}

const Plan& failPlan() {
  static const Plan plan = parse("SURVEY_SHIM_FAIL");
  return plan;
}

const Plan& beforePlan() {
  static const Plan plan = parse("SURVEY_SHIM_BEFORE");
  return plan;
}

void trace(const char* name, long n, const std::string& args, long result) {
  const char* file = getenv("SURVEY_SHIM_TRACE");
  if (file == nullptr) return;
  char line[8192];
  int length = snprintf(line, sizeof line, "%s %ld %s = %ld\n", name, n,
                        args.c_str(), result);
  if (length <= 0) return;
  if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;
  int saved = errno;
  long fd = syscall(SYS_openat, AT_FDCWD, file,
                    O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd >= 0) {
    syscall(SYS_write, fd, line, length);
    syscall(SYS_close, fd);
  }
  errno = saved;
}

// Counts a call of `name`; returns its number, and sets `failWith` to the
// errno it must fail with, or 0. Runs the action planned before it.
long count(const char* name, int& failWith) {
  static long counts[8];
  static const char* const kNames[] = {"open",     "write",       "fsync",
                                       "close",    "rename",      "renameat2",
                                       "getxattr", "fremovexattr"};
  failWith = 0;
  long n = 0;
  for (std::size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (strcmp(kNames[i], name) == 0) n = ++counts[i];
  }
  const Plan& before = beforePlan();
  if (before.name == name && before.n == n) {
    std::size_t colon = before.what.find(':');
    std::string action = before.what.substr(0, colon);
    std::string path =
        colon == std::string::npos ? "" : before.what.substr(colon + 1);
    int saved = errno;
    if (action == "unlink") syscall(SYS_unlinkat, AT_FDCWD, path.c_str(), 0);
    if (action == "chmod0") syscall(SYS_fchmodat, AT_FDCWD, path.c_str(), 0);
    errno = saved;
  }
  const Plan& fail = failPlan();
  if (fail.name == name && (fail.n == n || fail.n == 0)) {
    failWith = atoi(fail.what.c_str());
  }
  return n;
}

template <typename F>
F real(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

int openCommon(const char* symbol, int dirfd, const char* path, int flags,
               mode_t mode) {
  int failWith;
  long n = count("open", failWith);
  int fd;
  if (failWith != 0) {
    errno = failWith;
    fd = -1;
  } else if (dirfd == AT_FDCWD && strstr(symbol, "openat") == nullptr) {
    using Open = int (*)(const char*, int, ...);
    static Open open = real<Open>(symbol);
    fd = open(path, flags, mode);
  } else {
    using OpenAt = int (*)(int, const char*, int, ...);
    static OpenAt openat = real<OpenAt>(symbol);
    fd = openat(dirfd, path, flags, mode);
  }
  std::string args = path;
  if (flags & O_DIRECTORY) args += " (folder)";
  trace("open", n, args, fd);
  return fd;
}

mode_t modeArgument(int flags, va_list& list) {
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(list, int));
  }
  return 0;
}

// Makes the call of `name` fail as planned, or runs it, and traces it with
// `args`.
template <typename Call>
auto failOr(const char* name, const std::string& args, Call call)
    -> decltype(call()) {
  int failWith;
  long n = count(name, failWith);
  decltype(call()) result = -1;
  if (failWith != 0) {
    errno = failWith;
  } else {
    result = call();
  }
  trace(name, n, args, result);
  return result;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  mode_t mode = modeArgument(flags, list);
  va_end(list);
  return openCommon("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  mode_t mode = modeArgument(flags, list);
  va_end(list);
  return openCommon("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  mode_t mode = modeArgument(flags, list);
  va_end(list);
  return openCommon("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  mode_t mode = modeArgument(flags, list);
  va_end(list);
  return openCommon("openat64", dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static Write realWrite = real<Write>("write");
  if (fd <= 2) return realWrite(fd, bytes, size);
  int failWith;
  long n = count("write", failWith);
  ssize_t result;
  if (failWith != 0) {
    errno = failWith;
    result = -1;
  } else {
    result = realWrite(fd, bytes, size);
  }
  trace("write", n, std::to_string(fd), result);
  return result;
}

int fsync(int fd) {
  using Fsync = int (*)(int);
  static Fsync realFsync = real<Fsync>("fsync");
  if (fd <= 2) return realFsync(fd);
  int failWith;
  long n = count("fsync", failWith);
  int result;
  if (failWith != 0) {
    errno = failWith;
    result = -1;
  } else {
    result = realFsync(fd);
  }
  trace("fsync", n, std::to_string(fd), result);
  return result;
}

int close(int fd) {
  using Close = int (*)(int);
  static Close realClose = real<Close>("close");
  if (fd <= 2) return realClose(fd);
  int failWith;
  long n = count("close", failWith);
  int result;
  if (failWith != 0) {
    // The descriptor is closed all the same, as the system does.
    realClose(fd);
    errno = failWith;
    result = -1;
  } else {
    result = realClose(fd);
  }
  trace("close", n, std::to_string(fd), result);
  return result;
}

int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static Rename realRename = real<Rename>("rename");
  int failWith;
  long n = count("rename", failWith);
  int result;
  if (failWith != 0) {
    errno = failWith;
    result = -1;
  } else {
    result = realRename(from, to);
  }
  trace("rename", n, std::string(from) + " " + to, result);
  return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  using RenameAt = int (*)(int, const char*, int, const char*);
  static RenameAt realRenameAt = real<RenameAt>("renameat");
  int failWith;
  long n = count("rename", failWith);
  int result;
  if (failWith != 0) {
    errno = failWith;
    result = -1;
  } else {
    result = realRenameAt(fromDir, from, toDir, to);
  }
  trace("rename", n, std::string(from) + " " + to, result);
  return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to,
              unsigned flags) {
  using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);
  static RenameAt2 realRenameAt2 = real<RenameAt2>("renameat2");
  return failOr("renameat2", std::string(from) + " " + to,
                [&] { return realRenameAt2(fromDir, from, toDir, to, flags); });
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  using GetXattr = ssize_t (*)(const char*, const char*, void*, size_t);
  static GetXattr realGetXattr = real<GetXattr>("getxattr");
  return failOr("getxattr", path,
                [&] { return realGetXattr(path, name, value, size); });
}

int fremovexattr(int fd, const char* name) {
  using FRemoveXattr = int (*)(int, const char*);
  static FRemoveXattr realFRemoveXattr = real<FRemoveXattr>("fremovexattr");
  return failOr("fremovexattr", std::to_string(fd),
                [&] { return realFRemoveXattr(fd, name); });
}

}  // extern "C"
