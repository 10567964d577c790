/*
 * Gives the tests in-memory and scripted replacements for a console, a file system, a clock, a
 * text output, a terminal and an editor, with helpers that build and read catalogue and snapshot
 * bytes. The in-memory file system keeps one sorted map from cleaned-up path to node. Its fallible
 * operations pass through one gate that counts the step, runs the test's hook and returns a
 * planned failure. Paths are therefore looked up, or looked up again, after that gate, since the
 * hook may have changed the map. Replacements live in the same map as temporary entries until they
 * are committed, claimed or discarded, and open folders are followed by serial number, not by
 * path.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "text/char_width.h"
#include "files/text_reader.h"
#include "files/text_replacement.h"
#include "gtest/gtest.h"
#include "undo/snapshot_folder.h"

namespace survey {

// One empty screen exists from the start, so text written before the first clear has a place to
// go: write() appends to the last screen without checking that there is one.
ScriptedConsole::ScriptedConsole(std::vector<std::string> replies)
    : replies_(std::move(replies)), screens_(1) {}

void ScriptedConsole::clearScreen() {
  // The new screen records the colours in force at this moment. A setColors() call made afterwards
  // shows only on the screen of the next clear.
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

// Hands out the replies in order. Once they are used up, each further call returns nothing and is
// counted, so a test can tell how often the program asked again after the end of input.
std::optional<std::string> ScriptedConsole::readLine() {
  if (next_ == replies_.size()) {
    ++endsOfInput_;
    return std::nullopt;
  }
  return replies_[next_++];
}

namespace {

// The failures of the in-memory files, each with its code, worded as the
// system words them.
Status noSuchFile() {
  return Status::failure(StatusCode::kNotFound, "No such file or directory");
}
Status notAFolder() {
  return Status::failure(StatusCode::kNotAFolder, "Not a directory");
}
// The default blames the file itself. Callers that are refused by the folder's permission pass
// Blame::kFolder and the folder's name, with "." for the current folder.
Status denied(Blame blame = Blame::kFile, std::string folder = {}) {
  return Status::failure(StatusCode::kPermission, "Permission denied", blame,
                         std::move(folder));
}
Status loop() {
  return Status::failure(StatusCode::kOther,
                         "Too many levels of symbolic links");
}
Status nulRefused() {
  return Status::failure(StatusCode::kBadName, std::string(kNameHoldsNul));
}
Status notOpen() {
  return Status::failure(StatusCode::kOther, "Bad file descriptor");
}
Status nameTaken() {
  return Status::failure(StatusCode::kExists, "File exists");
}

// The key of a stored name: backslashes read as '/', "." steps and
// doubled slashes dropped.
std::string keyOf(std::string_view name) {
  // The empty key stands for the current folder: "." and "./" also come out empty, because their
  // steps are dropped below.
  if (name.empty()) return "";
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // A leading slash is kept, so "/a" and "a" are different entries.
  std::string key = path.front() == '/' ? "/" : "";
  std::size_t start = 0;
  // Walks the steps between slashes. For "a\.//b/" the path is "a/.//b/", its steps are "a", ".",
  // "", "b" and "", and the key is "a/b". A ".." is kept like an ordinary name; nothing here goes
  // up a folder.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view step(path.data() + start, end - start);
    if (!step.empty() && step != ".") {
      // The test of the last character keeps the root from gaining a second slash: "/" followed by
      // "a" gives "/a", not "//a".
      if (!key.empty() && key.back() != '/') key += '/';
      key += step;
    }
    start = end + 1;
  }
  return key;
}

bool holdsNul(std::string_view name) {
  return name.find('\0') != std::string_view::npos;
}

// The key of the folder holding an entry: "a/b" gives "a", "/a" gives "/", and "a" gives the empty
// key of the current folder.
std::string folderKey(const std::string& key) {
  std::size_t slash = key.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : key.substr(0, slash);
}

}  // namespace

// A file open for reading: a copy of the content when it was opened.
class MemoryFileSystem::File : public ReadableFile {
 public:
  File(MemoryFileSystem& fs, std::string content, std::string name)
      : fs_(fs), content_(std::move(content)), name_(std::move(name)) {}
  std::uint64_t size() const override { return content_.size(); }
  // A planned failure leaves the position where it was and `got` at zero. At the end of the
  // content the read succeeds with `got` zero, which is how a caller sees the end.
  Status read(char* dest, std::size_t count, std::size_t& got) override {
    got = 0;
    if (Status status = fs_.take(Step::kRead, name_); !status.ok()) {
      return status;
    }
    // The subtraction cannot wrap below zero, because seek() holds pos_ to the content's size and
    // a read advances it by no more than what is left.
    got = std::min(count, content_.size() - pos_);
    std::memcpy(dest, content_.data() + pos_, got);
    pos_ += got;
    return Status();
  }
  // An offset past the end moves to the end and still succeeds.
  Status seek(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(
        std::min<std::uint64_t>(offset, content_.size()));
    return Status();
  }

 private:
  MemoryFileSystem& fs_;
  std::string content_;
  std::string name_;
  std::size_t pos_ = 0;
};

// A replacement under way: its temporary is an entry of the file system.
class MemoryFileSystem::Pending : public Replacement {
 public:
  Pending(MemoryFileSystem& fs, std::string temp, std::string target)
      : fs_(fs), temp_(std::move(temp)), target_(std::move(target)) {}
  // A replacement dropped before it was committed or claimed takes its temporary with it. After
  // either of those succeeded temp_ is empty and this does nothing.
  ~Pending() override { discard(); }

  // The temporary and the target are entries of the folder `serial`,
  // wherever it is renamed meanwhile, as in a folder held open.
  void holdIn(std::uint64_t serial) {
    folder_ = serial;
    // Only the last step of each name is remembered; the folder part is worked out again from the
    // serial. Without a slash rfind() gives npos, and adding one wraps to 0, so the whole name is
    // taken.
    tempEntry_ = temp_.substr(temp_.rfind('/') + 1);
    targetEntry_ = target_.substr(target_.rfind('/') + 1);
  }

  // An empty temp_ marks a replacement that is over, whether committed, claimed or discarded.
  // Further calls then answer "Bad file descriptor", as a closed file would. A failed step
  // discards at once, so there is no retry after it.
  Status write(std::string_view bytes) override {
    if (temp_.empty()) return notOpen();
    if (Status status = fs_.take(Step::kWrite, target_); !status.ok()) {
      discard();
      return status;
    }
    // The hook run by take() may have renamed or removed the folder held, so the temporary's key
    // is worked out after the step and checked once more.
    relocate();
    if (temp_.empty()) return notOpen();
    fs_.entries_[temp_].content += bytes;
    // New bytes undo an earlier sync, so that commit() or claim() syncs again before the rename.
    synced_ = false;
    return Status();
  }

  // The step is taken under the target's name, not the temporary's, so a test can plan a failure
  // for the file it knows about. The same holds for writing, closing and renaming.
  Status sync() override {
    if (temp_.empty()) return notOpen();
    if (Status status = fs_.take(Step::kSync, target_); !status.ok()) {
      discard();
      return status;
    }
    synced_ = true;
    return Status();
  }

  Status commit() override {
    if (temp_.empty()) return notOpen();
    // A caller that did not sync gets it done here. If that fails, sync() has already discarded
    // the temporary.
    if (!synced_) {
      if (Status status = sync(); !status.ok()) return status;
    }
    // Closing and renaming are separate steps, each with its own count and planned failures. The
    // target keeps its old content when either of them fails, since the entry is replaced only
    // further down.
    for (Step step : {Step::kClose, Step::kRename}) {
      if (Status status = fs_.take(step, target_); !status.ok()) {
        discard();
        return status;
      }
    }
    relocate();
    if (temp_.empty()) return notOpen();
    Node node = fs_.entries_[temp_];
    // An existing target passes its permissions, owner, other writer and mode on to the new
    // content. The serial and the link count are not copied, so identityOf() sees a different file
    // after a commit.
    if (const Node* old = fs_.find(target_)) {
      node.readable = old->readable;
      node.writable = old->writable;
      node.owner = old->owner;
      node.otherWriter = old->otherWriter;
      node.mode = old->mode;
    }
    fs_.entries_[target_] = node;
    fs_.entries_.erase(temp_);
    // Marks the replacement as finished, which keeps the destructor from discarding and makes
    // later calls fail as not open.
    temp_.clear();
    return Status();
  }

  // Moves the temporary to a name that must still be free, where commit() would overwrite. When
  // the name is taken the temporary stays, and the caller may try again with another name.
  Status claim(std::string_view name) override {
    if (temp_.empty()) return notOpen();
    // The sync and the close happen on the first attempt alone. A second claim after a taken name
    // goes straight to the rename step, so the close is counted once and the rename once per
    // attempt.
    if (!closed_) {
      if (!synced_) {
        if (Status status = sync(); !status.ok()) return status;
      }
      if (Status status = fs_.take(Step::kClose, target_); !status.ok()) {
        discard();
        return status;
      }
      closed_ = true;
    }
    // A name with a NUL is refused without discarding, so here too another name can be tried.
    if (holdsNul(name)) return nulRefused();
    if (Status status = fs_.take(Step::kRename, target_); !status.ok()) {
      discard();
      return status;
    }
    relocate();
    if (temp_.empty()) return notOpen();
    // Any entry holds the name, a dangling link as much as a file.
    std::string key = keyOf(name);
    if (folder_) {
      key = folderKey(temp_) + "/" + key.substr(key.rfind('/') + 1);
    }
    if (fs_.find(key) != nullptr) return nameTaken();
    fs_.entries_[key] = fs_.entries_[temp_];
    fs_.entries_.erase(temp_);
    temp_.clear();
    return Status();
  }

 private:
  // Finds the folder held where it is now; a folder gone takes the
  // temporary with it.
  void relocate() {
    // A replacement begun by path holds no folder and keeps the keys it started with.
    if (!folder_ || temp_.empty()) return;
    std::optional<std::string> key = fs_.keyOfFolder(*folder_);
    if (!key) {
      // With temp_ empty the replacement counts as finished, and the caller's next check answers
      // "not open".
      temp_.clear();
      return;
    }
    temp_ = *key + "/" + tempEntry_;
    target_ = *key + "/" + targetEntry_;
  }

  // May run twice, as when a failed step has discarded and the destructor follows: the second time
  // temp_ is empty and no entry is touched.
  void discard() {
    relocate();
    if (!temp_.empty()) fs_.entries_.erase(temp_);
    temp_.clear();
  }

  MemoryFileSystem& fs_;
  std::string temp_;
  std::string target_;
  std::optional<std::uint64_t> folder_;
  std::string tempEntry_;
  std::string targetEntry_;
  // True only while no byte has been written since the last sync.
  bool synced_ = false;
  bool closed_ = false;  // By a claim whose name was taken.
};

// A folder held open: it is found by its serial wherever it is renamed.
class MemoryFileSystem::Folder : public OpenFolder {
 public:
  Folder(MemoryFileSystem& fs, std::uint64_t serial)
      : fs_(fs), serial_(serial) {}

  // The key is looked up on each call because the folder may have moved since it was opened. The
  // current folder has an empty key and is passed as ".", the name under which ownershipOf() knows
  // it.
  Status ownership(Ownership& ownership) override {
    std::optional<std::string> key = fs_.keyOfFolder(serial_);
    if (!key) return noSuchFile();
    return fs_.ownershipOf(key->empty() ? "." : *key, ownership);
  }

  Status list(std::vector<std::string>& names) override {
    names.clear();
    // The step is taken without a name, so only failures planned for the step in general apply,
    // not those planned with failStepOf() for a named entry.
    if (Status status = fs_.take(Step::kList); !status.ok()) return status;
    std::optional<std::string> key = fs_.keyOfFolder(serial_);
    if (!key) return noSuchFile();
    // at() cannot throw here: a non-empty key was found in the map just above. The current folder
    // is kept outside the map and needs its own branch.
    const Node& node =
        key->empty() ? fs_.currentFolder_ : fs_.entries_.at(*key);
    if (!node.readable) return denied();
    names = fs_.names(*key);
    return Status();
  }

  Status openForReading(std::string_view entry,
                        std::unique_ptr<ReadableFile>& file,
                        Ownership* ownership) override {
    file.reset();
    std::string key;
    // This first key serves to match failures planned for the entry by name; the one worked out
    // after the step is the one that gets opened.
    if (Status status = entryKey(entry, key); !status.ok()) return status;
    // The step is taken first: another program may act in that moment.
    if (Status status = fs_.take(Step::kOpen, key); !status.ok()) {
      return status;
    }
    if (Status status = entryKey(entry, key); !status.ok()) return status;
    const Node* node = fs_.find(key);
    if (node == nullptr) return noSuchFile();
    // A link inside a held folder is refused, not followed, unlike opening by path through the
    // file system, which resolves links first.
    if (node->kind == Node::Kind::kLink) {
      return Status::failure(StatusCode::kNotRegularFile,
                             std::string(kSymbolicLink));
    }
    if (node->kind != Node::Kind::kFile) return notRegularNode(*node);
    if (!node->readable) return denied();
    // The ownership comes from the same entry as the content, with no step between them, so no
    // hook can put another file in place after the check.
    if (ownership != nullptr) {
      if (Status status = fs_.ownershipOf(key, *ownership); !status.ok()) {
        return status;
      }
    }
    file = std::make_unique<File>(fs_, node->content, key);
    return Status();
  }

  Status beginCopy(std::string_view entry, std::span<const std::string>,
                   std::unique_ptr<Replacement>& replacement) override {
    replacement.reset();
    std::string key;
    if (Status status = entryKey(entry, key); !status.ok()) return status;
    if (const Node* node = fs_.find(key);
        node != nullptr && node->kind == Node::Kind::kLink) {
      return Status::failure(StatusCode::kNotRegularFile,
                             std::string(kSymbolicLink));
    }
    // The temporary is made in the folder as it is once the step is
    // taken: another program may act in that moment.
    if (Status status = fs_.take(Step::kCreate, key); !status.ok()) {
      return status;
    }
    if (Status status = entryKey(entry, key); !status.ok()) return status;
    // Tells take() that this step was already counted and checked above. Without it
    // beginReplacement() would count the creation twice, run the hook twice and use up a second
    // planned failure.
    fs_.taken_ = Step::kCreate;
    Status status = fs_.beginReplacement(key, replacement);
    // beginReplacement() can return before it reaches its own step, for example when the target is
    // read-only. A mark left behind would then swallow the next real creation step.
    fs_.taken_.reset();
    // The cast holds because a successful beginReplacement() makes a Pending. From here on the
    // replacement follows the folder by its serial.
    if (status.ok()) static_cast<Pending&>(*replacement).holdIn(serial_);
    return status;
  }

  Status removeEntry(std::string_view entry) override {
    std::string key;
    if (Status status = entryKey(entry, key); !status.ok()) return status;
    if (Status status = fs_.take(Step::kRemove, key); !status.ok()) {
      return status;
    }
    if (Status status = entryKey(entry, key); !status.ok()) return status;
    // The same arrangement as in beginCopy(): the step has been taken, and the mark is cleared
    // afterwards because removeEntry() may return without using it.
    fs_.taken_ = Step::kRemove;
    Status status = fs_.removeEntry(key);
    fs_.taken_.reset();
    return status;
  }

  // Links are compared as entries and not followed. Two names of a missing entry are not the same,
  // and a name that cannot be turned into a key gives false.
  bool sameEntry(std::string_view first, std::string_view second) override {
    std::string a, b;
    if (!entryKey(first, a).ok() || !entryKey(second, b).ok()) return false;
    return a == b && fs_.find(a) != nullptr;
  }

 private:
  template <typename N>
  static Status notRegularNode(const N& node) {
    return Status::failure(StatusCode::kNotRegularFile,
                           node.kind == N::Kind::kFolder
                               ? "Is a directory"
                               : std::string(kNotARegularFile));
  }

  // A key is good only until the next step is taken, since a hook may rename the folder. That is
  // why the callers that take a step work it out twice.
  Status entryKey(std::string_view entry, std::string& key) const {
    if (holdsNul(entry)) return nulRefused();
    std::optional<std::string> folder = fs_.keyOfFolder(serial_);
    if (!folder) return noSuchFile();
    key = folder->empty() ? std::string(entry) : *folder + "/" + keyOf(entry);
    return Status();
  }

  MemoryFileSystem& fs_;
  std::uint64_t serial_;
};

std::optional<std::string> MemoryFileSystem::keyOfFolder(
    std::uint64_t serial) const {
  // The current folder has its own node outside the map, so its serial is compared first and
  // answered with the empty key.
  if (serial == currentFolder_.serial) return std::string();
  for (const auto& [key, node] : entries_) {
    if (node.kind == Node::Kind::kFolder && node.serial == serial) return key;
  }
  return std::nullopt;
}

Status MemoryFileSystem::openFolder(std::string_view name,
                                    std::unique_ptr<OpenFolder>& folder) {
  folder.reset();
  if (holdsNul(name)) return nulRefused();
  if (Status status = take(Step::kFolder); !status.ok()) return status;
  if (name == "." || name.empty()) {
    folder = std::make_unique<Folder>(*this, currentFolder_.serial);
    return Status();
  }
  // keyOf() drops a closing "/.", so whether the caller wrote one must be read from the name
  // itself. "link/." has the key "link" and is resolved to the link's target; plain "link" is
  // refused further down.
  std::string key = keyOf(name);
  // "NAME/." follows a link of that name, as the system's does.
  if (name.size() >= 2 && name.substr(name.size() - 2) == "/.") {
    if (Status status = resolve(key); !status.ok()) return status;
    // A link whose target is "." resolves to the empty key, which has no entry in the map and
    // would otherwise be reported as missing.
    if (key.empty()) {
      folder = std::make_unique<Folder>(*this, currentFolder_.serial);
      return Status();
    }
  }
  // This checks the folder that holds the entry; the entry itself is looked up next.
  if (Status status = folderExists(key); !status.ok()) return status;
  const Node* node = find(key);
  if (node == nullptr) return noSuchFile();
  if (node->kind == Node::Kind::kLink) {
    return Status::failure(StatusCode::kNotAFolder, std::string(kSymbolicLink));
  }
  if (node->kind != Node::Kind::kFolder) return nameTaken();
  // The serial is handed over and not the key, so the open folder survives exchange() and follows
  // its node to the new name.
  folder = std::make_unique<Folder>(*this, node->serial);
  return Status();
}

// Swaps two names with everything below them, as another program might do between two steps. If
// one of the names does not exist, this amounts to a rename of the other.
void MemoryFileSystem::exchange(std::string_view first,
                                std::string_view second) {
  const std::string a = keyOf(first);
  const std::string b = keyOf(second);
  // For the names "a" and "b", "a/x" becomes "b/x" and "b" becomes "a". "ab" stays, because the
  // character after the prefix has to be a slash.
  auto swapped = [&](const std::string& key) -> std::string {
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      if (key == from) return to;
      if (key.size() > from.size() && key.compare(0, from.size(), from) == 0 &&
          key[from.size()] == '/') {
        return to + key.substr(from.size());
      }
    }
    return key;
  };
  // A second map is filled so that an entry moved to its new key does not overwrite the one still
  // waiting to move. Nodes are copied whole, serials included.
  std::map<std::string, Node> entries;
  for (auto& [key, node] : entries_) entries.emplace(swapped(key), node);
  entries_ = std::move(entries);
}

// Plans one failure of the step, whatever name it is taken for. An `nth` of 1 hits the next call,
// 2 the one after, and the fault is gone once it has struck.
void MemoryFileSystem::failStep(Step step, StatusCode code, std::string reason,
                                int nth, Blame blame) {
  faults_[step].push_back(
      {nth, Status::failure(code, std::move(reason), blame), {}});
}

// As failStep(), but only calls for this name count towards `nth`. The name is compared as the
// caller gave it, cleaned up by keyOf() but with no links followed.
void MemoryFileSystem::failStepOf(std::string_view name, Step step,
                                  StatusCode code, std::string reason, int nth,
                                  Blame blame) {
  faults_[step].push_back(
      {nth, Status::failure(code, std::move(reason), blame), keyOf(name)});
}

int MemoryFileSystem::calls(Step step) const {
  auto it = calls_.find(step);
  return it == calls_.end() ? 0 : it->second;
}

// One hook per step: a new one replaces the old, and an empty function switches it off.
void MemoryFileSystem::onStep(Step step, std::function<void()> action) {
  actions_[step] = std::move(action);
}

// The gate for fallible operations. It counts, then runs the hook, then looks at the planned
// failures, so a call that fails is counted too. Callers should look entries up after it and not
// hold on to what they found before.
Status MemoryFileSystem::take(Step step, std::string_view name) {
  // Taken already by the caller, a folder held open.
  if (taken_ == step) {
    // The mark is good for one call.
    taken_.reset();
    return Status();
  }
  ++calls_[step];
  if (auto action = actions_.find(step);
      action != actions_.end() && action->second) {
    // Running before the failures are matched lets a hook plan a failure that strikes this very
    // call.
    action->second();
  }
  Status result;
  std::vector<Fault>& faults = faults_[step];
  const std::string key = name.empty() ? std::string() : keyOf(name);
  // Every matching fault counts down on each call, including those after one that strikes. With
  // `nth` 1 and 2 planned, the first call returns the first fault and lowers the second to 1, so
  // the next call returns that. If two strike at once, both are removed and the earlier planned
  // one is returned.
  for (auto it = faults.begin(); it != faults.end();) {
    if (!it->key.empty() && it->key != key) {
      ++it;
    } else if (--it->countdown == 0) {
      if (result.ok()) result = it->status;
      it = faults.erase(it);
    } else {
      ++it;
    }
  }
  return result;
}

// Puts a fresh node in place of whatever the name held, a link included, so permissions and owner
// set before are gone. No step is taken and the parent folder is not made: it has to be added
// separately, or operations on the file report it missing.
void MemoryFileSystem::addFile(std::string_view name,
                               std::string_view content) {
  entries_[keyOf(name)] = Node{Node::Kind::kFile, std::string(content)};
}

void MemoryFileSystem::addFolder(std::string_view name) {
  entries_[keyOf(name)] = Node{Node::Kind::kFolder, ""};
}

// The target is stored in the node's content as given. It is read relative to the link's own
// folder when resolve() follows it.
void MemoryFileSystem::addLink(std::string_view name, std::string_view target) {
  entries_[keyOf(name)] = Node{Node::Kind::kLink, std::string(target)};
}

void MemoryFileSystem::addSpecial(std::string_view name) {
  entries_[keyOf(name)] = Node{Node::Kind::kSpecial, ""};
}

// at() throws for a name that was never added, so a misspelt name stops the test.
void MemoryFileSystem::setReadable(std::string_view name, bool readable) {
  entries_.at(keyOf(name)).readable = readable;
}

void MemoryFileSystem::setWritable(std::string_view name, bool writable) {
  entries_.at(keyOf(name)).writable = writable;
}

// Removes the one entry without a step or a permission check. Entries below a folder stay in the
// map.
void MemoryFileSystem::remove(std::string_view name) {
  entries_.erase(keyOf(name));
}

// `stream` has to be 0, 1 or 2, the range isStandardStream() accepts; the index is not checked
// here.
void MemoryFileSystem::setStandardStream(int stream, std::string_view name) {
  standardStreams_[stream] = keyOf(name);
}

// Follows links and takes no step, so a test can look at a file without changing the counts or
// using up a planned failure. Nothing is returned for a missing file, a folder or a link that
// loops.
std::optional<std::string> MemoryFileSystem::content(
    std::string_view name) const {
  std::string key = keyOf(name);
  if (!resolve(key).ok()) return std::nullopt;
  const Node* node = find(key);
  if (node == nullptr || node->kind != Node::Kind::kFile) return std::nullopt;
  return node->content;
}

// Links are not followed, so a link counts as existing even when its target is missing.
bool MemoryFileSystem::exists(std::string_view name) const {
  return find(keyOf(name)) != nullptr;
}

// Lists direct children only. For the folder "a" the entry "a/b" gives "b", while "a/b/c" is left
// out because its folder is "a/b".
std::vector<std::string> MemoryFileSystem::names(
    std::string_view folder) const {
  std::string key = keyOf(folder);
  std::vector<std::string> names;
  for (const auto& [entry, node] : entries_) {
    if (folderKey(entry) != key) continue;
    names.push_back(key.empty() ? entry : entry.substr(key.size() + 1));
  }
  return names;  // A map holds them sorted.
}

// Looks up exactly this key without following a link. The pointer stays good while other entries
// are added to the map, and ends with its own entry.
const MemoryFileSystem::Node* MemoryFileSystem::find(
    const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

// Follows links in the last step of the key and rewrites the key in place. Reaching a missing
// entry is a success: the key then names the file that would be created. After a failure the key
// is left partway along the chain.
Status MemoryFileSystem::resolve(std::string& key) const {
  // The bound ends a circle of links. A chain of 39 links still resolves; with 40 the loop runs
  // out before the end is looked at.
  for (int i = 0; i < 40; ++i) {
    const Node* node = find(key);
    if (node == nullptr || node->kind != Node::Kind::kLink) return Status();
    std::string target = node->content;
    std::string folder = folderKey(key);
    bool absolute = !target.empty() && target.front() == '/';
    // A relative target starts from the link's folder: "a/l" pointing to "f" gives "a/f". An
    // absolute target, or a link in the current folder, uses the target alone.
    key = keyOf(absolute || folder.empty() ? target : folder + "/" + target);
  }
  return loop();
}

// Checks the folder that would hold the key, not the key itself. The root and the current folder
// have no entry in the map and are taken to exist.
Status MemoryFileSystem::folderExists(const std::string& key) const {
  std::string folder = folderKey(key);
  if (folder.empty() || folder == "/") return Status();
  if (!resolve(folder).ok()) return loop();
  const Node* node = find(folder);
  if (node == nullptr) return noSuchFile();
  if (node->kind != Node::Kind::kFolder) return notAFolder();
  return Status();
}

// A missing folder also gives false, so callers check folderExists() first in order to report the
// better reason.
bool MemoryFileSystem::folderWritable(const std::string& key) const {
  std::string folder = folderKey(key);
  if (folder.empty() || folder == "/") return true;
  if (!resolve(folder).ok()) return false;
  const Node* node = find(folder);
  return node != nullptr && node->writable;
}

Status MemoryFileSystem::mayCreate(const std::string& key) const {
  if (Status status = folderExists(key); !status.ok()) return status;
  if (!folderWritable(key)) return denied();
  return Status();
}

namespace {

// The reason a node that is not a regular file is refused.
template <typename Node>
Status notRegular(const Node& node) {
  if (node.kind == Node::Kind::kFolder) {
    return Status::failure(StatusCode::kNotRegularFile, "Is a directory");
  }
  return Status::failure(StatusCode::kNotRegularFile,
                         std::string(kNotARegularFile));
}

}  // namespace

// The start shared by the operations that work by path. NUL is refused before the step, so such a
// call is not counted. The step comes before the links are followed, because its hook may change
// them. Whether the entry itself exists is left to the caller.
Status MemoryFileSystem::locate(std::string_view name, std::optional<Step> step,
                                std::string& key) {
  if (holdsNul(name)) return nulRefused();
  if (step) {
    if (Status status = take(*step, name); !status.ok()) return status;
  }
  key = keyOf(name);
  if (Status status = resolve(key); !status.ok()) return status;
  return folderExists(key);
}

Status MemoryFileSystem::openForReading(std::string_view name,
                                        std::unique_ptr<ReadableFile>& file) {
  file.reset();
  std::string key;
  if (Status status = locate(name, Step::kOpen, key); !status.ok())
    return status;
  const Node* node = find(key);
  if (node == nullptr) return noSuchFile();
  if (node->kind != Node::Kind::kFile) return notRegular(*node);
  if (!node->readable) return denied();
  // The file keeps the name it was opened by, not the resolved key, so a read failure planned with
  // failStepOf() goes by the name the program used. The content is a copy, so later changes do not
  // reach an open file.
  file = std::make_unique<File>(*this, node->content, std::string(name));
  return Status();
}

Status MemoryFileSystem::beginReplacement(
    std::string_view name, std::unique_ptr<Replacement>& replacement) {
  replacement.reset();
  std::string key;
  // No step is passed because creation is counted only after the checks below have gone well. A
  // refused target therefore does not use up a planned creation failure.
  if (Status status = locate(name, std::nullopt, key); !status.ok()) {
    return status;
  }
  if (const Node* node = find(key)) {
    if (node->kind != Node::Kind::kFile) return notRegular(*node);
    // The old file must be writable although its content would be replaced by a rename and not
    // written to.
    if (!node->writable) return denied();
  }
  if (!folderWritable(key)) {
    std::string folder = folderKey(key);
    return denied(Blame::kFolder, folder.empty() ? "." : folder);
  }
  if (Status status = take(Step::kCreate, name); !status.ok()) return status;
  std::string folder = folderKey(key);
  std::string base = folder.empty() ? key : key.substr(folder.size() + 1);
  if (folder == "/") folder.clear();
  char suffix[8];
  // The remainder keeps the number to six digits, which with the closing NUL fits the eight bytes.
  // The first temporary for "a/b" is "a/.b.000001".
  std::snprintf(suffix, sizeof suffix, "%06d", ++temporaries_ % 1000000);
  std::string temp =
      (folder.empty() && key.front() != '/' ? "" : folder + "/") + "." + base +
      "." + suffix;
  entries_[temp] = Node{Node::Kind::kFile, ""};
  // Remembered so that beginRestoration() can set the mode on the temporary just made.
  lastTemporary_ = temp;
  // The target passed on is the resolved key, so replacing through a link changes the file it
  // leads to and leaves the link in place.
  replacement = std::make_unique<Pending>(*this, temp, key);
  return Status();
}

Status MemoryFileSystem::emptyFile(std::string_view name) {
  std::string key;
  if (Status status = locate(name, Step::kEmpty, key); !status.ok())
    return status;
  // find() returns a pointer to const, but the map is not const in this method, so the cast is
  // valid. Emptying in place keeps the node's serial, owner and permissions.
  if (Node* node = const_cast<Node*>(find(key))) {
    if (node->kind != Node::Kind::kFile) return notRegular(*node);
    if (!node->writable) return denied();
    node->content.clear();
    return Status();
  }
  if (Status status = mayCreate(key); !status.ok()) return status;
  entries_[key] = Node{Node::Kind::kFile, ""};
  return Status();
}

// Leaves an existing file's content alone and does not ask whether it can be written. Only a
// missing file needs a folder that allows creation.
Status MemoryFileSystem::ensureFileExists(std::string_view name) {
  std::string key;
  if (Status status = locate(name, Step::kEnsure, key); !status.ok())
    return status;
  if (const Node* node = find(key)) {
    return node->kind == Node::Kind::kFile ? Status() : notRegular(*node);
  }
  if (Status status = mayCreate(key); !status.ok()) return status;
  entries_[key] = Node{Node::Kind::kFile, ""};
  return Status();
}

// Compares names after following links; a link that loops is the same as nothing, itself included.
// No step is taken.
bool MemoryFileSystem::sameFile(std::string_view first,
                                std::string_view second) {
  std::string a = keyOf(first);
  std::string b = keyOf(second);
  if (!resolve(a).ok() || !resolve(b).ok()) return false;
  // Two missing files are the same where both would be created in one
  // folder under one name.
  if (find(a) == nullptr && find(b) == nullptr) {
    return a == b && folderExists(a).ok();
  }
  return a == b;
}

// Makes the same checks as emptyFile(), in the same order, but takes no step and changes nothing.
Status MemoryFileSystem::mayEmpty(std::string_view name) {
  std::string key;
  if (Status status = locate(name, std::nullopt, key); !status.ok()) {
    return status;
  }
  if (const Node* node = find(key)) {
    if (node->kind != Node::Kind::kFile) return notRegular(*node);
    if (!node->writable) return denied();
    return Status();
  }
  return mayCreate(key);
}

// An empty stream key means that no file is set for that stream. Both names are resolved, so a
// link to the stream's file counts, but the file must exist.
bool MemoryFileSystem::isStandardStream(std::string_view name, int stream) {
  if (stream < 0 || stream > 2 || standardStreams_[stream].empty()) {
    return false;
  }
  std::string key = keyOf(name);
  std::string streamKey = standardStreams_[stream];
  return resolve(key).ok() && resolve(streamKey).ok() && key == streamKey &&
         find(key) != nullptr;
}

Status MemoryFileSystem::makeFolder(std::string_view name) {
  if (holdsNul(name)) return nulRefused();
  if (Status status = take(Step::kFolder); !status.ok()) return status;
  std::string key = keyOf(name);
  // Both keys are needed: the resolved one shows what the name leads to, and the unresolved one
  // shows whether a link stands there at all. An existing folder is a success, also through a
  // link.
  std::string resolved = key;
  if (Status status = resolve(resolved); !status.ok()) return status;
  if (const Node* node = find(resolved)) {
    return node->kind == Node::Kind::kFolder ? Status() : nameTaken();
  }
  if (find(key) != nullptr) return noSuchFile();  // Dangling link.
  if (Status status = folderExists(key); !status.ok()) return status;
  if (!folderWritable(key)) {
    std::string folder = folderKey(key);
    return denied(Blame::kFolder, folder.empty() ? "." : folder);
  }
  entries_[key] = Node{Node::Kind::kFolder, ""};
  return Status();
}

Status MemoryFileSystem::listFolder(std::string_view name,
                                    std::vector<std::string>& names) {
  names.clear();
  if (holdsNul(name)) return nulRefused();
  if (Status status = take(Step::kList); !status.ok()) return status;
  std::string key = keyOf(name);
  if (Status status = resolve(key); !status.ok()) return status;
  // The empty key is the current folder. It has no entry in the map, so the checks would wrongly
  // report it missing.
  if (!key.empty()) {
    if (Status status = folderExists(key); !status.ok()) return status;
    const Node* node = find(key);
    if (node == nullptr) return noSuchFile();
    if (node->kind != Node::Kind::kFolder) return notAFolder();
    if (!node->readable) return denied();
  }
  // The qualification is needed because the parameter `names` hides the method.
  names = this->names(key);
  return Status();
}

// Follows links, so the file at the end of the chain goes and the link stays; removeEntry()
// removes the link itself.
Status MemoryFileSystem::removeFile(std::string_view name) {
  std::string key;
  if (Status status = locate(name, Step::kRemove, key); !status.ok())
    return status;
  const Node* node = find(key);
  if (node == nullptr) return noSuchFile();
  if (node->kind != Node::Kind::kFile) return notRegular(*node);
  // Removal depends on the folder's permission, not the file's, so a read-only file in a writable
  // folder can be removed.
  if (!folderWritable(key)) {
    std::string folder = folderKey(key);
    return denied(Blame::kFolder, folder.empty() ? "." : folder);
  }
  entries_.erase(key);
  return Status();
}

Status MemoryFileSystem::removeEntry(std::string_view name) {
  if (holdsNul(name)) return nulRefused();
  if (Status status = take(Step::kRemove, name); !status.ok()) return status;
  std::string key = keyOf(name);
  if (Status status = folderExists(key); !status.ok()) return status;
  const Node* node = find(key);
  if (node == nullptr) return noSuchFile();
  // A file, a link or a special entry may go; only a folder is refused.
  if (node->kind == Node::Kind::kFolder) return notRegular(*node);
  if (!folderWritable(key)) {
    std::string folder = folderKey(key);
    return denied(Blame::kFolder, folder.empty() ? "." : folder);
  }
  entries_.erase(key);
  return Status();
}

Status MemoryFileSystem::beginCopy(std::string_view name,
                                   std::span<const std::string>,
                                   std::unique_ptr<Replacement>& replacement) {
  return beginReplacement(name, replacement);
}

Status MemoryFileSystem::beginRestoration(
    std::string_view name, unsigned mode,
    std::unique_ptr<Replacement>& replacement) {
  std::string key = keyOf(name);
  // Decided before the replacement begins. If resolving fails this is true, but beginReplacement()
  // then fails for the same reason and the mode is not touched.
  bool made = !resolve(key).ok() || find(key) == nullptr;
  Status status = beginReplacement(name, replacement);
  // The temporary carries the bits into the new file.
  if (status.ok() && made) entries_[lastTemporary_].mode = mode;
  return status;
}

void MemoryFileSystem::setOwner(std::string_view name, std::string owner,
                                std::string otherWriter) {
  // "." reaches the current folder's node, which is not in the map. Any other name must have been
  // added, or at() throws.
  Node& node = name == "." ? currentFolder_ : entries_.at(keyOf(name));
  node.owner = std::move(owner);
  node.otherWriter = std::move(otherWriter);
}

void MemoryFileSystem::setMode(std::string_view name, unsigned mode) {
  entries_.at(keyOf(name)).mode = mode;
}

void MemoryFileSystem::setLinks(std::string_view name, unsigned links) {
  entries_.at(keyOf(name)).links = links;
}

// A missing entry and an entry without a mode both give nothing. Links are not followed.
std::optional<unsigned> MemoryFileSystem::mode(std::string_view name) const {
  const Node* node = find(keyOf(name));
  return node != nullptr ? node->mode : std::nullopt;
}

Status MemoryFileSystem::identityOf(std::string_view name,
                                    FileIdentity& identity) {
  std::string key;
  if (Status status = locate(name, Step::kIdentity, key); !status.ok()) {
    return status;
  }
  const Node* node = find(key);
  if (node == nullptr) return noSuchFile();
  if (node->kind != Node::Kind::kFile) return notRegular(*node);
  identity.device = 1;
  // All entries share one device number, so the serial tells files apart. It stays with a renamed
  // file and changes when commit() puts a new node in place.
  identity.file = node->serial;
  identity.size = node->content.size();
  // The time of the last change is stood for by the content itself, which
  // changes with every write as a time to the nanosecond would.
  identity.changedSeconds = 0;
  identity.changedFraction =
      static_cast<std::int64_t>(std::hash<std::string>{}(node->content));
  return Status();
}

Status MemoryFileSystem::ownershipOf(std::string_view name,
                                     Ownership& ownership) {
  const Node* node = &currentFolder_;
  std::string key = ".";
  if (name != ".") {
    // No step is passed, so asking for ownership is not counted and no failure can be planned for
    // it.
    if (Status status = locate(name, std::nullopt, key); !status.ok()) {
      return status;
    }
    node = find(key);
    if (node == nullptr) return noSuchFile();
  }
  // A node without an owner belongs to whoever runs the program.
  std::string owner = node->owner.empty() ? runner_ : node->owner;
  ownership.known = true;
  ownership.owner = owner;
  ownership.ownedByRunner = owner == runner_;
  ownership.ownedByRoot = owner == "root";
  ownership.runner = runner_;
  ownership.runnerIsRoot = runner_ == "root";
  ownership.otherWriter = node->otherWriter;
  ownership.mode = node->mode;
  ownership.links = node->links;
  // Paths appear to lie below one fixed folder: the key "a/b" is reported as "/survey/a/b".
  ownership.path = key == "." ? "/survey" : "/survey/" + key;
  // Set only when root runs the program on something another user owns, and empty otherwise.
  ownership.programForOwner =
      ownership.runnerIsRoot && !ownership.ownedByRoot ? programForOwner_ : "";
  return Status();
}

Status MemoryFileSystem::makePrivateFolder(std::string_view name) {
  if (holdsNul(name)) return nulRefused();
  if (Status status = take(Step::kFolder); !status.ok()) return status;
  std::string key = keyOf(name);
  // The name is looked up without following links, because a link standing here is refused below,
  // where makeFolder() would accept one that leads to a folder.
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    if (Status status = folderExists(key); !status.ok()) return status;
    if (!folderWritable(key)) {
      std::string folder = folderKey(key);
      return denied(Blame::kFolder, folder.empty() ? "." : folder);
    }
    entries_[key] = Node{Node::Kind::kFolder, ""};
    return Status();
  }
  Node& node = found->second;
  if (node.kind == Node::Kind::kLink) {
    return Status::failure(StatusCode::kNotAFolder, "It is a symbolic link");
  }
  if (node.kind != Node::Kind::kFolder) return nameTaken();
  // Nothing is tightened when another user owns the folder or when nobody else can write to it.
  // Both cases return success with the folder as it was, so a caller who cares about the owner has
  // to ask for it.
  if ((!node.owner.empty() && node.owner != runner_) ||
      node.otherWriter.empty()) {
    return Status();
  }
  // A step of its own, taken only when there is something to change. If it fails, the folder keeps
  // its other writer.
  if (Status status = take(Step::kTighten); !status.ok()) return status;
  node.otherWriter.clear();
  return Status();
}

// A folder of the disk whose calls pass through the file system that
// opened it.
class PassThroughFileSystem::Folder : public OpenFolder {
 public:
  // Owns the disk's folder and refers to the file system, which therefore has to outlive it.
  Folder(PassThroughFileSystem& fs, std::unique_ptr<OpenFolder> disk)
      : fs_(fs), disk_(std::move(disk)) {}
  Status ownership(Ownership& ownership) override {
    fs_.before();
    return disk_->ownership(ownership);
  }
  Status list(std::vector<std::string>& names) override {
    fs_.before();
    return disk_->list(names);
  }
  Status openForReading(std::string_view entry,
                        std::unique_ptr<ReadableFile>& file,
                        Ownership* ownership) override {
    fs_.before();
    return disk_->openForReading(entry, file, ownership);
  }
  Status beginCopy(std::string_view entry,
                   std::span<const std::string> originals,
                   std::unique_ptr<Replacement>& replacement) override {
    // Goes to the file system's beginCopyIn() with the disk's folder, and unlike the other calls
    // does not call before() itself.
    return fs_.beginCopyIn(*disk_, entry, originals, replacement);
  }
  Status removeEntry(std::string_view entry) override {
    fs_.before();
    return disk_->removeEntry(entry);
  }
  bool sameEntry(std::string_view first, std::string_view second) override {
    fs_.before();
    return disk_->sameEntry(first, second);
  }

 private:
  PassThroughFileSystem& fs_;
  std::unique_ptr<OpenFolder> disk_;
};

Status PassThroughFileSystem::openFolder(std::string_view name,
                                         std::unique_ptr<OpenFolder>& folder) {
  folder.reset();
  before();
  std::unique_ptr<OpenFolder> opened;
  Status status = disk_.openFolder(name, opened);
  // The disk's folder is wrapped so that calls on it keep going through before(). After a failure
  // the caller's pointer stays null.
  if (status.ok()) folder = std::make_unique<Folder>(*this, std::move(opened));
  return status;
}

Status RecordingOutput::writeOutBytes(std::string_view bytes) {
  // Guards the unsigned subtraction when more than `room` is already held. With a room of 5 and 3
  // bytes held, 4 new bytes leave space for 2: those are kept and `full` is returned. Bytes that
  // fit exactly succeed.
  const std::size_t left = room > out.size() ? room - out.size() : 0;
  out.append(bytes.substr(0, left));
  return bytes.size() > left ? full : Status();
}

LocalTime FixedClock::now() {
  // The reading is taken before the clock moves on, so the first call gives the time as set and
  // each later one a second more. After 10:59:59 comes 11:00:00; the carry stops at the hour.
  LocalTime moment = time;
  if (++time.second == 60) {
    time.second = 0;
    if (++time.minute == 60) {
      time.minute = 0;
      ++time.hour;
    }
  }
  return moment;
}

// The width must be at least 1, since the cursor is held to width_ - 1.
TerminalModel::TerminalModel(std::size_t width) : width_(width) {}

// Makes rows as they are needed. The reference is good only until a further row is added, which
// may move the rows in memory.
std::vector<std::string>& TerminalModel::rowAt(std::size_t row) {
  while (cells_.size() <= row) cells_.emplace_back(width_);
  return cells_[row];
}

// The second cell of a wide character.
const std::string kWideStub = "\x01";

// Places one character of 0, 1 or 2 columns at the cursor and returns false where the outcome on a
// real terminal is not certain.
bool TerminalModel::put(std::string_view character, int columns) {
  if (columns == 0) {
    // A mark goes on the character before the cursor, on this row.
    std::size_t x = column_;
    // While a wrap is pending the cursor still stands on the last character written, so the mark
    // belongs to that cell. Otherwise the character is one cell to the left, and at column 0 there
    // is none.
    if (!pendingWrap_) {
      if (column_ == 0) return false;
      x = column_ - 1;
    }
    std::vector<std::string>& row = rowAt(row_);
    // The cell before the cursor may be the second half of a wide character; the mark goes on the
    // first half, which holds the text.
    if (row[x] == kWideStub && x > 0) --x;
    if (row[x].empty()) return false;
    row[x] += character;
    return true;
  }
  // Filling the last column does not move to the next row at once. At width 80 the 80th character
  // leaves the cursor in column 79 with the wrap pending, and the 81st goes to column 0 of the row
  // below.
  if (pendingWrap_) {
    pendingWrap_ = false;
    column_ = 0;
    ++row_;
  }
  // Terminals differ in what a wide character does in the last column.
  if (columns == 2 && column_ + 1 >= width_) return false;
  rowAt(row_)[column_] = std::string(character);
  // A wide character at column 4 takes cells 4 and 5. The cursor then moves to 6, or at width 6
  // stays on 5 with a wrap pending.
  if (columns == 2) rowAt(row_)[++column_] = kWideStub;
  if (column_ + 1 < width_) {
    ++column_;
  } else {
    pendingWrap_ = true;
  }
  return true;
}

// Plays the bytes on the model, keeping cursor and cells between calls. Only the first error is
// kept, and most errors stop the feed. A sequence or character cut between two calls is an error,
// so pieces must end on a boundary.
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
      // A line feed moves down and keeps the column, as on a terminal in raw mode; only a carriage
      // return goes back to column 0.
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
      // A movement without a number goes one step, so ESC [ C equals ESC [ 1 C.
      if (!digits) n = 1;
      // A sequence cancels a pending wrap, so the next character overwrites the last column unless
      // the cursor has moved.
      pendingWrap_ = false;
      switch (bytes[j]) {
        case 'A':
          // Reported, yet the cursor is held at the first row and the feed goes on.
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
          // Clears from the cursor to the end of its row and then all rows below. What stands to
          // the left and above is kept.
          for (std::size_t x = column_; x < width_; ++x) rowAt(row_)[x] = "";
          for (std::size_t y = row_ + 1; y < cells_.size(); ++y) {
            cells_[y].assign(width_, "");
          }
          break;
        default:
          // Sequences other than these five are errors, colour changes among them.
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
      // The number of bytes that follow the lead byte. 0xC0, 0xC1 and those from 0xF5 start no
      // valid character and get 0, as ASCII does.
      int need = byte >= 0xF0 && byte <= 0xF4   ? 3
                 : byte >= 0xE0 && byte <= 0xEF ? 2
                 : byte >= 0xC2 && byte <= 0xDF ? 1
                                                : 0;
      // The shift leaves the lead byte's own bits: 0x1F for one following byte, 0x0F for two, 0x07
      // for three. For E2 82 AC this starts at 2, and the two following bytes make it 0x82 and
      // then 0x20AC.
      unsigned code = byte & (0x3F >> need);
      bool valid = need > 0 && i + need < bytes.size();
      for (int k = 1; valid && k <= need; ++k) {
        unsigned char next = static_cast<unsigned char>(bytes[i + k]);
        valid = (next & 0xC0) == 0x80;
        code = code << 6 | (next & 0x3F);
      }
      // The least code for each length, so that a longer form than needed is refused: E0 80 80
      // gives 0, below 0x800. Surrogates and codes above 0x10FFFF are refused as well.
      static constexpr unsigned kLeast[] = {0, 0x80, 0x800, 0x10000};
      if (valid && code >= kLeast[need] && code <= 0x10FFFF &&
          !(code >= 0xD800 && code <= 0xDFFF)) {
        length = static_cast<std::size_t>(need) + 1;
      } else if (byte >= 0x80) {
        // Terminals show such a byte each in their own way, or not at all.
        fail("byte " + std::to_string(byte) + " of no character");
        return;
      }
      int columns = length == 1 ? 1 : charColumns(code);
      if (code >= 0x80 && code <= 0x9F) {
        fail("C1 control " + std::to_string(code));
        return;
      }
      if (!put(bytes.substr(i, length), columns)) {
        fail("character " + std::to_string(code) + " cannot go at " +
             std::to_string(row_) + "," + std::to_string(column_));
        return;
      }
      i += length;
    }
  }
}

std::string TerminalModel::textFrom(std::size_t row, std::size_t column) const {
  std::string text, gap;
  for (std::size_t y = row; y < cells_.size(); ++y) {
    for (std::size_t x = y == row ? column : 0; x < width_; ++x) {
      // The second half of a wide character is neither text nor a gap.
      if (cells_[y][x] == kWideStub) continue;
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

// A line feed ends a line and does not start another: "a\n" gives one line, "a\n\n" gives "a" and
// an empty one, and empty text gives none. Carriage returns stay in the lines.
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

std::optional<std::string> readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file sets the fail bit on `content`, not on `in`, so it is returned as an empty
  // string and not taken for a failed read.
  if (in.bad()) return std::nullopt;
  return content.str();
}

void writeFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, so that an error in flushing the last bytes is seen as well. The
  // assertion leaves only this helper; the calling test goes on.
  out.close();
  ASSERT_TRUE(out) << "writing " << name;
}

std::string catalogLine(std::string_view description, std::string_view mono,
                        std::string_view color) {
  // The padding counts from the start of the line, so columns begin at multiples of 14. "Oak" and
  // "5" give "Oak, " filled to 14, then "5, " filled from 17 to 28, then the colour. A field of 12
  // characters fills its column exactly; one of 13 runs on to the next stop.
  std::string line;
  for (std::string_view field : {description, mono}) {
    line += field;
    line += ", ";
    while (line.size() % 14 != 0) line += ' ';
  }
  line += color;
  line += "\r\n";
  return line;
}

std::string emptyCatalogFile() { return catalogFile({}); }

// Fills up with empty lines to ten; more than ten are written as they are. An empty line is 28
// bytes of columns and two of line end, so the file without lines has 300 bytes.
std::string catalogFile(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line;
  for (std::size_t n = lines.size(); n < 10; ++n)
    file += catalogLine("", "", "");
  return file;
}

Status readFirstItem(FileSystem& fs, std::string_view name) {
  TextReader file = TextReader::openForReading(fs, name);
  file.readItem();
  // The result is what close() reports; nothing is checked after opening or reading.
  return file.close();
}

Status replaceWithLine(FileSystem& fs, std::string_view name) {
  TextReplacement file = TextReplacement::openForReplacing(fs, name);
  file.writeLine("text");
  return file.close();
}

// Makes a folder and a form of the same name: the stem "slot1" gives "slot1/slot1.txt". Both names
// are kept, as removeForm() goes by the folder.
Status FakeEditor::makeForm(std::string_view stem, std::string_view bytes,
                            std::string& made) {
  folder = std::string(stem);
  path = folder + "/" + std::string(stem) + ".txt";
  fileSystem_.addFolder(folder);
  fileSystem_.addFile(path, bytes);
  made = path;
  return Status();
}

Status FakeEditor::rewriteForm(std::string_view name, std::string_view bytes) {
  // A new entry in place of whatever the name is, a link too.
  fileSystem_.remove(name);
  fileSystem_.addFile(name, bytes);
  return Status();
}

void FakeEditor::removeForm(std::string_view name) {
  // Only a form inside the folder last made is removed; any other name is ignored.
  if (folder.empty() || !name.starts_with(folder + "/")) return;
  // Everything directly in the folder goes, including files an edit left beside the form. names()
  // returns a list of its own, so removing entries does not disturb the loop.
  for (const std::string& entry : fileSystem_.names(folder)) {
    fileSystem_.remove(folder + "/" + entry);
  }
  fileSystem_.remove(folder);
}

EditorRun FakeEditor::edit(std::string_view name) {
  EditorRun run;
  run.command = "fake-editor";
  std::string form = fileSystem_.content(name).value_or("");
  // Records the form as the editor found it, before the change. A missing form is recorded as
  // empty text.
  shown.push_back(form);
  // With no edit left the run comes back with its initial outcome; the form is untouched and
  // afterEdit is not called.
  if (nextEdit_ == edits.size()) return run;
  const Edit& edit = edits[nextEdit_++];
  if (edit.change) {
    edit.change(form);
    fileSystem_.addFile(name, form);
  }
  // Called once the changed form is stored, so it sees, and may alter, the state the program is
  // about to read.
  if (afterEdit) afterEdit();
  run.outcome = edit.outcome;
  run.code = edit.code;
  return run;
}

void FakeEditor::reset() {
  edits.clear();
  afterEdit = nullptr;
  replies.clear();
  input.clear();
  shown.clear();
  path.clear();
  folder.clear();
  // The positions must go back together with the lists: the end is tested by equality, and a
  // position beyond an emptied list would be read out of range.
  nextEdit_ = nextReply_ = 0;
}

std::optional<std::string> FakeEditor::readReply() {
  if (nextReply_ == replies.size()) return std::nullopt;
  return replies[nextReply_++];
}

Status FakeEditor::readStandardInput(std::string& bytes, std::size_t limit) {
  // Input of exactly `limit` bytes is accepted. On failure the caller's `bytes` are left as they
  // were.
  if (input.size() > limit) {
    return Status::failure(StatusCode::kOther, "Larger than the limit");
  }
  bytes = input;
  return Status();
}

}  // namespace survey

namespace survey {


std::string catalogBytes(const SurveyCatalog& catalog) {
  std::string bytes;
  // Writes into `bytes` directly. The string is declared first so that it outlives the replacement
  // that refers to it.
  TextReplacement file = TextReplacement::intoBytes(bytes);
  writeCatalog(file, catalog);
  static_cast<void>(file.close());  // It cannot fail.
  return bytes;
}

// Runs a guarded step whose only instructions are the names to leave alone.
StepOutcome keepOnly(FileSystem& fs, Clock& clock, SnapshotKind kind, int slot,
                     const SurveySlot& record,
                     std::span<const std::string> names) {
  GuardedStep step(fs, clock, kind, slot, record, "");
  for (const std::string& name : names) step.leaveAlone(name, 0);
  return step.run();
}

std::string encodeSnapshot(const Snapshot& snapshot) {
  std::string bytes;
  // A copy is passed on, so the caller's snapshot stays as it is.
  Snapshot written = snapshot;
  bool sinkFailed = false;
  static_cast<void>(writeSnapshotFile(
      [&bytes](std::string_view piece) {
        bytes += piece;
        return Status();
      },
      written, {}, nullptr, nullptr, {}, nullptr, sinkFailed));
  return bytes;
}

Status decodeSnapshot(std::string_view bytes, Snapshot& snapshot) {
  // Read as its file would be.
  MemoryFileSystem held;
  held.addFile("snapshot", bytes);
  std::unique_ptr<ReadableFile> file;
  // Filled separately, so the caller's snapshot changes only when the whole read succeeded.
  Snapshot read;
  if (Status status = held.openForReading("snapshot", file); !status.ok()) {
    return status;
  }
  if (Status status = readSnapshotFile(*file, read); !status.ok()) {
    return status;
  }
  for (KeptFile& kept : read.files) {
    if (!kept.missing) {
      // Reading gives each kept file as an offset and size within the snapshot's bytes. They are
      // turned into the content itself here and then set to zero, since the file they refer to
      // ends with this function.
      kept.bytes = bytes.substr(static_cast<std::size_t>(kept.offset),
                                static_cast<std::size_t>(kept.size));
    }
    kept.size = 0;
    kept.offset = 0;
  }
  snapshot = std::move(read);
  return Status();
}

// Unlike decodeSnapshot(), this fills the caller's snapshot as it goes, so after a failure it may
// be partly filled.
Status readWholeSnapshot(FileSystem& fs, unsigned id, Snapshot& snapshot) {
  std::unique_ptr<ReadableFile> open;
  if (Status status = readSnapshot(fs, id, snapshot, &open); !status.ok()) {
    return status;
  }
  for (KeptFile& file : snapshot.files) {
    file.bytes.clear();
    // The content comes from the file that readSnapshot() left open, not from a second opening,
    // and arrives in pieces; hence the clearing before the first is appended.
    Status status = readKeptBytes(*open, file, [&file](std::string_view piece) {
      file.bytes += piece;
      return Status();
    });
    if (!status.ok()) return status;
    file.size = 0;
    file.offset = 0;
  }
  return Status();
}

}  // namespace survey
