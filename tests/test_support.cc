#include "test_support.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "gtest/gtest.h"

namespace survey {

ScriptedConsole::ScriptedConsole(std::vector<std::string> replies)
    : replies_(std::move(replies)), screens_(1) {}

void ScriptedConsole::clearScreen() {
  screens_.push_back(Screen{"", foreground_, background_});
  transcript_ += "<clear>\n";
}

void ScriptedConsole::setColors(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
}

std::vector<std::string> ScriptedConsole::screenLines() const {
  return splitLines(screen());
}

void ScriptedConsole::write(std::string_view text) {
  screens_.back().text += text;
  transcript_ += text;
}

std::optional<std::string> ScriptedConsole::readLine() {
  if (next_ == replies_.size()) {
    ++endsOfInput_;
    return std::nullopt;
  }
  return replies_[next_++];
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

}  // namespace

TempDir::TempDir() {
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
  const char* base = ::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/survey-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
  if (::chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir " << path_;
}

TempDir::~TempDir() {
  if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
    ADD_FAILURE() << "chdir back";
  }
  ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::optional<std::string> readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

void writeFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  ASSERT_TRUE(out) << "writing " << name;
}

bool fileExists(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0;
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  previousSoft_ = limit.rlim_cur;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previousSoft_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, previousHandler_);
}

std::string emptyCatalogFile() {
  std::string line = "," + std::string(13, ' ') + "," + std::string(13, ' ');
  std::string file;
  for (int i = 0; i < 10; ++i) file += line + "\r\n";
  return file;
}

}  // namespace survey
