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

TerminalModel::TerminalModel(std::size_t width) : width_(width) {}

std::vector<std::string>& TerminalModel::rowAt(std::size_t row) {
  while (cells_.size() <= row) cells_.emplace_back(width_);
  return cells_[row];
}

void TerminalModel::put(std::string_view character) {
  if (pendingWrap_) {
    pendingWrap_ = false;
    column_ = 0;
    ++row_;
  }
  rowAt(row_)[column_] = std::string(character);
  if (column_ + 1 < width_) {
    ++column_;
  } else {
    pendingWrap_ = true;
  }
}

void TerminalModel::feed(std::string_view bytes) {
  auto fail = [&](std::string what) {
    if (error_.empty()) error_ = what;
  };
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r') {
      column_ = 0;
      pendingWrap_ = false;
      ++i;
    } else if (byte == '\n') {
      ++row_;
      pendingWrap_ = false;
      ++i;
    } else if (byte == 0x1B) {
      std::size_t j = i + 1;
      if (j >= bytes.size() || bytes[j] != '[') {
        fail("escape without [ at " + std::to_string(i));
        return;
      }
      std::size_t n = 0;
      bool digits = false;
      for (++j; j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9'; ++j) {
        n = n * 10 + static_cast<std::size_t>(bytes[j] - '0');
        digits = true;
      }
      if (j >= bytes.size()) {
        fail("cut sequence");
        return;
      }
      if (!digits) n = 1;
      pendingWrap_ = false;
      switch (bytes[j]) {
        case 'A':
          if (n > row_) fail("up past the first row");
          row_ -= std::min(n, row_);
          break;
        case 'B':
          row_ += n;
          break;
        case 'C':
          column_ = std::min(column_ + n, width_ - 1);
          break;
        case 'D':
          column_ -= std::min(n, column_);
          break;
        case 'J':
          if (digits) fail("ESC [ n J");
          for (std::size_t x = column_; x < width_; ++x) rowAt(row_)[x] = "";
          for (std::size_t y = row_ + 1; y < cells_.size(); ++y) {
            cells_[y].assign(width_, "");
          }
          break;
        default:
          fail(std::string("sequence ending in ") + bytes[j]);
          return;
      }
      i = j + 1;
    } else if (byte < 0x20 || byte == 0x7F) {
      fail("control byte " + std::to_string(byte));
      return;
    } else {
      // A valid UTF-8 sequence is one character, any other byte one.
      std::size_t length = 1;
      int need = byte >= 0xF0 && byte <= 0xF4   ? 3
                 : byte >= 0xE0 && byte <= 0xEF ? 2
                 : byte >= 0xC2 && byte <= 0xDF ? 1
                                                : 0;
      unsigned code = byte & (0x3F >> need);
      bool valid = need > 0 && i + need < bytes.size();
      for (int k = 1; valid && k <= need; ++k) {
        unsigned char next = static_cast<unsigned char>(bytes[i + k]);
        valid = (next & 0xC0) == 0x80;
        code = code << 6 | (next & 0x3F);
      }
      static constexpr unsigned kLeast[] = {0, 0x80, 0x800, 0x10000};
      if (valid && code >= kLeast[need] && code <= 0x10FFFF &&
          !(code >= 0xD800 && code <= 0xDFFF)) {
        length = static_cast<std::size_t>(need) + 1;
      }
      put(bytes.substr(i, length));
      i += length;
    }
  }
}

std::string TerminalModel::textFrom(std::size_t row, std::size_t column) const {
  std::string text, gap;
  for (std::size_t y = row; y < cells_.size(); ++y) {
    for (std::size_t x = y == row ? column : 0; x < width_; ++x) {
      if (cells_[y][x].empty()) {
        gap += '?';
      } else {
        text += gap;
        gap.clear();
        text += cells_[y][x];
      }
    }
  }
  return text;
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
