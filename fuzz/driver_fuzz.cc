// The whole program on arbitrary typed lines, over an empty folder held in
// memory (MemoryFileSystem keeps the file system's contract): it never
// crashes, takes only the steps of the screen flow table (src/app/driver.cc),
// ends at the first end of input without writing anything more, and leaves
// only files of the forms it writes: SURVEY.DAT of ten lines,
// whole question files, whole snapshots, everything else empty, no
// temporary.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "undo/snapshot_folder.h"
#include "fuzz_check.h"
#include "test_support.h"

namespace survey::fuzz {
namespace {

// At most this many typed lines a run; each leads to a few screens.
constexpr std::size_t kMaxReplies = 1000;

class CheckedConsole : public ScriptedConsole {
 public:
  using ScriptedConsole::ScriptedConsole;
  void clearScreen() override {
    FUZZ_CHECK(endsOfInput() == 0);
    ScriptedConsole::clearScreen();
  }

 protected:
  void write(std::string_view text) override {
    FUZZ_CHECK(endsOfInput() == 0);  // Nothing after the end of input.
    ScriptedConsole::write(text);
  }
};

// Keeps every path a reply may become inside the folder: no path from the
// root, no way up, and no name that could pass for a temporary file.
std::string confined(std::string reply) {
  if (!reply.empty() && (reply[0] == '/' || reply[0] == '\\')) {
    reply.insert(0, "_");
  }
  for (std::size_t at; (at = reply.find("..")) != std::string::npos;) {
    reply[at] = '_';
  }
  for (std::size_t at; (at = reply.find(".SURVEY")) != std::string::npos;) {
    reply[at] = '_';
  }
  return reply;
}

std::vector<std::string> splitAtLineEnds(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos);  // Every line ends in CR LF.
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

std::size_t commas(const std::string& line) {
  std::size_t n = 0;
  for (char c : line) n += c == ',';
  return n;
}

// SURVEY.DAT: ten lines of two commas each; it is never emptied.
void checkCatalog(const std::string& data) {
  std::vector<std::string> lines = splitAtLineEnds(data);
  FUZZ_CHECK(lines.size() == 10);
  for (const std::string& line : lines) FUZZ_CHECK(commas(line) == 2);
}

// A question file: the count, then each question line ending in ", c"
// followed by its c response lines ending in ",0", the last "Other ...,0".
void checkQuestionFile(const std::string& data) {
  if (data.empty()) return;  // Created or emptied, never written part way.
  std::vector<std::string> lines = splitAtLineEnds(data);
  FUZZ_CHECK(!lines.empty() && lines[0].size() >= 3);
  FUZZ_CHECK(lines[0].front() == ' ' && lines[0].back() == ' ');
  int count = std::stoi(lines[0].substr(1));
  FUZZ_CHECK(count >= 0 && count <= 10 &&
             lines[0] == " " + std::to_string(count) + " ");
  std::size_t at = 1;
  for (int q = 0; q < count; ++q) {
    FUZZ_CHECK(at < lines.size());
    const std::string& question = lines[at++];
    FUZZ_CHECK(commas(question) == 1 && question.size() >= 3);
    std::string tail = question.substr(question.size() - 3);
    FUZZ_CHECK(tail[0] == ',' && tail[1] == ' ' && tail[2] >= '1' &&
               tail[2] <= '9');
    int responses = tail[2] - '0';
    for (int r = 0; r < responses; ++r) {
      FUZZ_CHECK(at < lines.size());
      const std::string& response = lines[at++];
      FUZZ_CHECK(commas(response) == 1 && response.size() >= 2 &&
                 response.compare(response.size() - 2, 2, ",0") == 0);
      if (r == responses - 1) FUZZ_CHECK(response == "Other ...,0");
    }
  }
  FUZZ_CHECK(at == lines.size());
}

bool isQuestionFile(const std::string& name) {
  return name.size() == 12 && name.compare(0, 6, "SURVEY") == 0 &&
         name.compare(8, 4, ".QST") == 0;
}

}  // namespace
}  // namespace survey::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace survey;
  using namespace survey::fuzz;
  MemoryFileSystem fs;

  std::vector<std::string> replies;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty() && replies.size() < kMaxReplies) {
    std::size_t end = text.find('\n');
    replies.push_back(confined(std::string(text.substr(0, end))));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }

  // The loop of runProgram, each step checked against the screen flow.
  CheckedConsole console(replies);
  RunContext context(fs);
  for (ScreenState state = ScreenState::MainMenu; state != ScreenState::Exit;) {
    ScreenState next = handlerFor(state)(console, context);
    FUZZ_CHECK(screenFlowRow(state).leadsTo.contains(next));
    state = next;
  }
  FUZZ_CHECK(console.endsOfInput() <= 1);  // The first end ends the run.

  // The program makes no link, and no folder but SNAPSHOT, which holds
  // whole snapshots: every other name is a file.
  for (const std::string& name : fs.names()) {
    if (name == kSnapshotFolder) {
      for (const std::string& kept : fs.names(name)) {
        std::optional<std::string> bytes = fs.content(name + "/" + kept);
        FUZZ_CHECK(bytes.has_value());
        Snapshot snapshot;
        FUZZ_CHECK(decodeSnapshot(*bytes, snapshot).ok());
      }
      continue;
    }
    std::optional<std::string> content = fs.content(name);
    FUZZ_CHECK(content.has_value());
    FUZZ_CHECK(name.compare(0, 7, ".SURVEY") != 0);  // No temporary left.
    if (name == "SURVEY.DAT") {
      checkCatalog(*content);
    } else if (isQuestionFile(name)) {
      checkQuestionFile(*content);
    } else {
      FUZZ_CHECK(content->empty());  // Bulletin and user files are emptied.
    }
  }
  return 0;
}
