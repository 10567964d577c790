// A private working folder for the fuzz targets that touch files.
#ifndef SURVEY_FUZZ_FUZZ_FOLDER_H_
#define SURVEY_FUZZ_FUZZ_FOLDER_H_

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace survey::fuzz {

// Stops the run on a broken expectation, so that libFuzzer records the
// input. (assert would vanish under NDEBUG.)
#define FUZZ_CHECK(condition)                                          \
  do {                                                                 \
    if (!(condition)) {                                                \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
              #condition);                                             \
      abort();                                                         \
    }                                                                  \
  } while (0)

// A new empty folder, made the current directory for the whole process:
// in /dev/shm when there is one (flushes to disk cost nothing there).
// `clear` empties it between inputs; it is removed at exit.
class FuzzFolder {
 public:
  FuzzFolder() {
    const char* base = ::getenv("TMPDIR");
    struct stat st;
    std::string root = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
                               ::access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : (base ? base : "/tmp");
    std::string pattern = root + "/survey-fuzz-XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    path() = pattern;
    FUZZ_CHECK(::chdir(pattern.c_str()) == 0);
    ::atexit([] { removeTree(path(), true); });
  }

  void clear() { removeTree(path(), false); }

  // Names in the folder itself, without "." and "..".
  static std::vector<std::string> names() {
    std::vector<std::string> result;
    if (DIR* dir = ::opendir(".")) {
      while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") result.push_back(name);
      }
      ::closedir(dir);
    }
    return result;
  }

 private:
  static std::string& path() {
    static std::string p;
    return p;
  }
  static int removeEntry(const char* entry, const struct stat*, int,
                         struct FTW* ftw) {
    if (ftw->level > 0 || removeRoot()) ::remove(entry);
    return 0;
  }
  static bool& removeRoot() {
    static bool r = false;
    return r;
  }
  static void removeTree(const std::string& tree, bool withRoot) {
    removeRoot() = withRoot;
    ::nftw(tree.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
};

inline void writeBytes(const char* name, const std::uint8_t* data,
                       std::size_t size) {
  FILE* f = ::fopen(name, "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || ::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(::fclose(f) == 0);
}

inline std::string readBytes(const std::string& name) {
  std::string content;
  FILE* f = ::fopen(name.c_str(), "rb");
  FUZZ_CHECK(f != nullptr);
  char buffer[65536];
  std::size_t n;
  while ((n = ::fread(buffer, 1, sizeof buffer, f)) > 0)
    content.append(buffer, n);
  ::fclose(f);
  return content;
}

}  // namespace survey::fuzz

#endif  // SURVEY_FUZZ_FUZZ_FOLDER_H_
