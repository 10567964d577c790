// The contract of FileSystem, held by the system's implementation on a
// real folder and by the in-memory one of the tests alike, so that the screens
// tested on the second behave as they do on the first.
#include "files/file_system.h"

#include <functional>
#include <memory>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// A place to set files up and look at them, on one implementation.
class Disk {
 public:
  virtual ~Disk() = default;
  virtual FileSystem& fs() = 0;
  virtual void addFile(const std::string& name, std::string_view bytes) = 0;
  virtual void addFolder(const std::string& name) = 0;
  virtual void addLink(const std::string& name, const std::string& to) = 0;
  // False where symbolic links are not tried: the cases that need them
  // are then left out.
  virtual bool hasLinks() const { return true; }
  virtual std::optional<std::string> content(const std::string& name) = 0;
  virtual std::vector<std::string> names(const std::string& folder) = 0;
  // Renames `from` to `to`, as another program would; false where the
  // system refuses it, or where a folder held open would not be followed
  // (the Windows build): the cases that need it are then left out.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
};

class SystemDisk : public Disk {
 public:
  FileSystem& fs() override { return systemFileSystem(); }
  void addFile(const std::string& name, std::string_view bytes) override {
    writeFile(name, bytes);
  }
  void addFolder(const std::string& name) override { makeFolder(name); }
  void addLink(const std::string& name, const std::string& to) override {
    makeLink(name, to);
  }
  bool hasLinks() const override { return kDiskHasLinks; }
  std::optional<std::string> content(const std::string& name) override {
    return readFile(name);
  }
  std::vector<std::string> names(const std::string& folder) override {
    return listFolder(folder.empty() ? "." : folder);
  }
  bool rename(const std::string& from, const std::string& to) override {
    return kDiskHoldsFolders && renameOnDisk(from, to);
  }

 private:
  // No method uses it; it is held so that it lives as long as the disk does.
  TempDir dir_;
};

class MemoryDisk : public Disk {
 public:
  FileSystem& fs() override { return memory_; }
  void addFile(const std::string& name, std::string_view bytes) override {
    memory_.addFile(name, bytes);
  }
  void addFolder(const std::string& name) override { memory_.addFolder(name); }
  void addLink(const std::string& name, const std::string& to) override {
    memory_.addLink(name, to);
  }
  std::optional<std::string> content(const std::string& name) override {
    return memory_.content(name);
  }
  std::vector<std::string> names(const std::string& folder) override {
    return memory_.names(folder);
  }
  bool rename(const std::string& from, const std::string& to) override {
    memory_.exchange(from, to);
    return true;
  }

 private:
  MemoryFileSystem memory_;
};

using Names = std::vector<std::string>;

// Replaces the whole content in the three steps of the contract and returns the first failure. An
// early return destroys the uncommitted replacement, which removes its temporary, so a failed case
// leaves nothing to tidy up.
Status replace(FileSystem& fs, std::string_view name, std::string_view bytes) {
  std::unique_ptr<Replacement> replacement;
  Status status = fs.beginReplacement(name, replacement);
  if (!status.ok()) return status;
  if (status = replacement->write(bytes); !status.ok()) return status;
  return replacement->commit();
}

// Reads the file with a single call. When the opening fails, `bytes` keeps what it held before, so
// look at the status first.
Status readAll(FileSystem& fs, std::string_view name, std::string& bytes) {
  std::unique_ptr<ReadableFile> file;
  Status status = fs.openForReading(name, file);
  if (!status.ok()) return status;
  // One byte more than the reported size, so that the read can reach past the end: for the 5 bytes
  // of "old\r\n" the buffer has 6 and `got` comes back as 5. An empty file still gets a buffer of
  // one byte.
  bytes.assign(static_cast<std::size_t>(file->size()) + 1, '\0');
  std::size_t got = 0;
  status = file->read(bytes.data(), bytes.size(), got);
  // Drops the unread tail; after a failed read `got` is 0, which leaves `bytes` empty.
  bytes.resize(got);
  return status;
}

// A parameter of the suite. It holds a way to make a disk, not a disk, so that each test starts on
// a fresh one.
struct Implementation {
  // Becomes the end of the test's name, where GoogleTest takes letters, digits and underscores.
  const char* name;
  // The caller owns the disk returned; SetUp hands it to a unique_ptr at once.
  std::function<Disk*()> make;
};

// Runs each test once per implementation on the same small tree: an empty folder D, a folder real
// holding DATA and, where links are tried, four links beside them. The tests name these entries
// and compare whole listings, so a change to the tree has to be carried into entries() and into
// the lists they expect.
class FileSystemContractTest : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override {
    disk_.reset(GetParam().make());
    disk_->addFolder("D");
    disk_->addFolder("real");
    // Five bytes. SeekingAndIdentity counts on this length for its offsets and sizes.
    disk_->addFile("real/DATA", "old\r\n");
    if (!disk_->hasLinks()) return;
    disk_->addLink("LINK", "real/DATA");
    // Its target does not exist yet, but the folder of the target does, so writing through the
    // link can create real/NEW.
    disk_->addLink("DANGLING", "real/NEW");
    // The two links name each other, so following either never reaches a file.
    disk_->addLink("LOOP1", "LOOP2");
    disk_->addLink("LOOP2", "LOOP1");
  }
  FileSystem& fs() { return disk_->fs(); }
  // The entries of the folder as SetUp leaves it.
  std::vector<std::string> entries() const {
    if (!disk_->hasLinks()) return {"D", "real"};
    // In byte order, as listings are compared: capitals sort before small letters, so "real" comes
    // last, and "D" comes before the longer "DANGLING".
    return {"D", "DANGLING", "LINK", "LOOP1", "LOOP2", "real"};
  }

  // GoogleTest builds a new fixture for each test, so the disk and all that a test did to it end
  // with that test.
  std::unique_ptr<Disk> disk_;
};

TEST_P(FileSystemContractTest, EachOperationGivesTheSameReason) {
  // The length is given because a plain literal would be cut at the NUL; the name is three bytes,
  // 'A', NUL and 'B'.
  const std::string kNul("A\0B", 3);
  std::string bytes;
  // The cases run in order on one disk. That works because each must fail and change nothing; a
  // case that succeeded would disturb the later ones and the checks after the loop.
  struct {
    const char* what;
    std::function<Status()> operation;
    std::string_view reason;
  } kCases[] = {
      {"read missing", [&] { return readAll(fs(), "MISSING", bytes); },
       "No such file or directory"},
      {"read folder", [&] { return readAll(fs(), "D", bytes); },
       "Is a directory"},
      {"read loop", [&] { return readAll(fs(), "LOOP1", bytes); },
       "Too many levels of symbolic links"},
      {"read NUL", [&] { return readAll(fs(), kNul, bytes); }, kNameHoldsNul},
      {"replace folder", [&] { return replace(fs(), "D", "x"); },
       "Is a directory"},
      {"replace in missing folder", [&] { return replace(fs(), "no\\X", "x"); },
       "No such file or directory"},
      {"replace loop", [&] { return replace(fs(), "LOOP1", "x"); },
       "Too many levels of symbolic links"},
      {"replace NUL", [&] { return replace(fs(), kNul, "x"); }, kNameHoldsNul},
      {"empty folder", [&] { return fs().emptyFile("D"); }, "Is a directory"},
      {"empty in missing folder", [&] { return fs().emptyFile("no\\X"); },
       "No such file or directory"},
      {"empty NUL", [&] { return fs().emptyFile(kNul); }, kNameHoldsNul},
      {"ensure folder", [&] { return fs().ensureFileExists("D"); },
       "Is a directory"},
      {"ensure in missing folder",
       [&] { return fs().ensureFileExists("no\\X"); },
       "No such file or directory"},
      {"ensure NUL", [&] { return fs().ensureFileExists(kNul); },
       kNameHoldsNul},
      {"make folder over a file", [&] { return fs().makeFolder("real\\DATA"); },
       "File exists"},
      {"make folder in missing folder",
       [&] { return fs().makeFolder("no\\X"); }, "No such file or directory"},
      {"make folder NUL", [&] { return fs().makeFolder(kNul); }, kNameHoldsNul},
      {"list missing",
       [&] {
         // Needed for the call alone; the case looks at the status.
         Names names;
         return fs().listFolder("MISSING", names);
       },
       "No such file or directory"},
      {"list a file",
       [&] {
         Names names;
         return fs().listFolder("real\\DATA", names);
       },
       "Not a directory"},
      {"remove missing", [&] { return fs().removeFile("MISSING"); },
       "No such file or directory"},
      {"remove folder", [&] { return fs().removeFile("D"); }, "Is a directory"},
      {"remove loop", [&] { return fs().removeFile("LOOP1"); },
       "Too many levels of symbolic links"},
      {"remove NUL", [&] { return fs().removeFile(kNul); }, kNameHoldsNul},
      {"remove entry missing", [&] { return fs().removeEntry("MISSING"); },
       "No such file or directory"},
      {"remove entry folder", [&] { return fs().removeEntry("D"); },
       "Is a directory"},
      {"remove entry NUL", [&] { return fs().removeEntry(kNul); },
       kNameHoldsNul},
  };
  for (const auto& c : kCases) {
    // Link cases are known by the word "loop" in their label. A new case that uses a link needs
    // that word too, or it will run on a disk without links.
    bool loop = std::string_view(c.what).find("loop") != std::string::npos;
    if (loop && !disk_->hasLinks()) continue;  // The loops are links.
    Status status = c.operation();
    EXPECT_FALSE(status.ok()) << c.what;
    EXPECT_EQ(status.message(), c.reason) << c.what;
    // The file is blamed even where its folder is missing: the folder is blamed when it refuses,
    // not when it is not there.
    EXPECT_EQ(status.blame(), Blame::kFile) << c.what;
  }
  // Nothing was created, nothing left behind, nothing changed.
  EXPECT_EQ(disk_->names(""), entries());
  EXPECT_EQ(disk_->names("real"), Names{"DATA"});
  EXPECT_EQ(disk_->names("D"), Names{});
  EXPECT_EQ(disk_->content("real/DATA"), "old\r\n");
}

TEST_P(FileSystemContractTest, ReplacementWritesThroughLinks) {
  if (!disk_->hasLinks()) GTEST_SKIP() << "no symbolic links on this disk";
  ASSERT_TRUE(replace(fs(), "LINK", "new\r\n").ok());
  EXPECT_EQ(disk_->content("real/DATA"), "new\r\n");
  // The link names a missing file, so the replacement creates real/NEW instead of putting a file
  // in place of the link.
  ASSERT_TRUE(replace(fs(), "DANGLING", "made").ok());
  EXPECT_EQ(disk_->content("real/NEW"), "made");
  EXPECT_EQ(disk_->names(""), entries());  // The links are still links.
  EXPECT_EQ(disk_->names("real"), (Names{"DATA", "NEW"}));
  std::string bytes;
  ASSERT_TRUE(readAll(fs(), "real\\DATA", bytes).ok());
  EXPECT_EQ(bytes, "new\r\n");
}

// The block ends without a commit, so the destructor of the replacement has to take the temporary
// away.
TEST_P(FileSystemContractTest, AbandonedReplacementLeavesTheOldFile) {
  {
    std::unique_ptr<Replacement> replacement;
    ASSERT_TRUE(fs().beginReplacement("real\\DATA", replacement).ok());
    ASSERT_TRUE(replacement->write("new").ok());
    // Counts DATA and one more entry without naming it, since the name of a temporary is left to
    // each implementation.
    EXPECT_EQ(disk_->names("real").size(), 2u);  // The temporary.
  }
  EXPECT_EQ(disk_->content("real/DATA"), "old\r\n");
  EXPECT_EQ(disk_->names("real"), Names{"DATA"});
}

TEST_P(FileSystemContractTest, EnsuringAndEmptying) {
  ASSERT_TRUE(fs().ensureFileExists("NEW").ok());
  EXPECT_EQ(disk_->content("NEW"), "");
  // Through the link where there is one, so that ensuring and emptying must reach the file behind
  // it; either way the content is checked at real/DATA.
  const char* data = disk_->hasLinks() ? "LINK" : "real\\DATA";
  ASSERT_TRUE(fs().ensureFileExists(data).ok());
  EXPECT_EQ(disk_->content("real/DATA"), "old\r\n");
  ASSERT_TRUE(fs().emptyFile(data).ok());
  EXPECT_EQ(disk_->content("real/DATA"), "");
  // Emptying a missing file creates it, so this succeeds.
  ASSERT_TRUE(fs().emptyFile("real\\MADE").ok());
  EXPECT_EQ(disk_->content("real/MADE"), "");
  EXPECT_EQ(disk_->names("real"), (Names{"DATA", "MADE"}));
}

TEST_P(FileSystemContractTest, FoldersMadeListedAndFilesRemoved) {
  ASSERT_TRUE(fs().makeFolder("KEPT").ok());
  ASSERT_TRUE(fs().makeFolder("KEPT").ok());  // Made already: left as it is.
  ASSERT_TRUE(fs().makeFolder("real\\SUB").ok());
  Names names;
  ASSERT_TRUE(fs().listFolder("KEPT", names).ok());
  EXPECT_EQ(names, Names{});
  // One original exists and one does not; the missing one must be passed over, not fail the copy.
  const std::string kOriginals[] = {"real/DATA", "MISSING"};
  // Made in the order B, A, .C, so that the listing below passes only when it is sorted: '.' comes
  // before 'A' in byte order. Both separators are used as well.
  for (const char* name : {"KEPT/B", "KEPT\\A", "KEPT/.C"}) {
    std::unique_ptr<Replacement> copy;
    ASSERT_TRUE(fs().beginCopy(name, kOriginals, copy).ok()) << name;
    // Each file holds its own name as spelt here, so that the content of KEPT/A, "KEPT\A", shows
    // which call made it.
    ASSERT_TRUE(copy->write(name).ok());
    ASSERT_TRUE(copy->commit().ok());
  }
  ASSERT_TRUE(fs().listFolder("KEPT", names).ok());
  EXPECT_EQ(names, (Names{".C", "A", "B"}));
  ASSERT_TRUE(fs().listFolder("real", names).ok());
  // A folder is listed beside the files.
  EXPECT_EQ(names, (Names{"DATA", "SUB"}));
  EXPECT_EQ(disk_->content("KEPT/A"), "KEPT\\A");

  ASSERT_TRUE(fs().removeFile("KEPT\\A").ok());
  ASSERT_TRUE(fs().listFolder("KEPT", names).ok());
  EXPECT_EQ(names, (Names{".C", "B"}));
  if (disk_->hasLinks()) {
    // A link removes the file it names and stays, dangling.
    ASSERT_TRUE(fs().removeFile("LINK").ok());
    EXPECT_EQ(disk_->names("real"), Names{"SUB"});
    EXPECT_EQ(disk_->names(""), (Names{"D", "DANGLING", "KEPT", "LINK", "LOOP1",
                                       "LOOP2", "real"}));
  }
}

// An entry is removed itself: a link goes and the file it names stays.
TEST_P(FileSystemContractTest, RemovingAnEntryFollowsNoLink) {
  ASSERT_TRUE(fs().removeEntry("real\\DATA").ok());
  EXPECT_EQ(disk_->names("real"), Names{});
  if (!disk_->hasLinks()) return;
  // Put back after the removal above, so that LINK has a file again that could be lost by mistake.
  disk_->addFile("real/DATA", "old\r\n");
  // A link to a file, one to nothing and one in a loop: removing the entry must not resolve any of
  // them, though removeFile fails on the loop.
  for (const char* link : {"LINK", "DANGLING", "LOOP1"}) {
    EXPECT_TRUE(fs().removeEntry(link).ok()) << link;
  }
  // LOOP2 was not removed; it now names a missing entry.
  EXPECT_EQ(disk_->names(""), (Names{"D", "LOOP2", "real"}));
  EXPECT_EQ(disk_->content("real/DATA"), "old\r\n");
}

// A folder held open is the one opened: a link of its name, or among its
// entries, is refused, and what is written, claimed, listed and removed
// through it stays in it when it is renamed and another put in its place.
TEST_P(FileSystemContractTest, AFolderHeldOpenIsTheOneOpened) {
  std::unique_ptr<OpenFolder> folder;
  EXPECT_EQ(fs().openFolder("real/DATA", folder).code(), StatusCode::kExists);
  EXPECT_EQ(fs().openFolder("real/MISSING", folder).code(),
            StatusCode::kNotFound);
  ASSERT_TRUE(fs().openFolder("real", folder).ok());
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(folder->openForReading("DATA", file).ok());
  EXPECT_EQ(file->size(), 5u);
  if (disk_->hasLinks()) {
    disk_->addLink("HELD", "real");
    Status link = fs().openFolder("HELD", folder);
    EXPECT_EQ(link.code(), StatusCode::kNotAFolder);
    EXPECT_EQ(link.message(), kSymbolicLink);
    ASSERT_TRUE(fs().openFolder("HELD/.", folder).ok());
    disk_->addLink("real/TO", "DATA");
    Status entry = folder->openForReading("TO", file);
    EXPECT_EQ(entry.code(), StatusCode::kNotRegularFile);
    EXPECT_EQ(entry.message(), kSymbolicLink);
    EXPECT_TRUE(folder->removeEntry("TO").ok());
    EXPECT_EQ(disk_->content("real/DATA"), "old\r\n");
  }
  std::unique_ptr<Replacement> copy;
  ASSERT_TRUE(folder->beginCopy("NEW", {}, copy).ok());
  ASSERT_TRUE(copy->write("kept").ok());
  if (disk_->rename("real", "moved")) {
    disk_->addFolder("real");
    ASSERT_TRUE(copy->claim("real/NEW").ok());
    EXPECT_EQ(disk_->names("real"), Names{});
    EXPECT_EQ(disk_->content("moved/NEW"), "kept");
    std::vector<std::string> names;
    ASSERT_TRUE(folder->list(names).ok());
    EXPECT_EQ(names, (Names{"DATA", "NEW"}));
    EXPECT_TRUE(folder->removeEntry("NEW").ok());
    EXPECT_EQ(disk_->names("moved"), Names{"DATA"});
  } else {
    ASSERT_TRUE(copy->claim("real/NEW").ok());
    EXPECT_EQ(disk_->content("real/NEW"), "kept");
  }
}

// A claim puts the new content under a name that no entry holds, and never
// over one that any entry holds; the content waits for another name.
TEST_P(FileSystemContractTest, AClaimTakesOnlyAFreeName) {
  std::unique_ptr<Replacement> replacement;
  // Begun for real/NEW, but a claim gives its own name, so real/NEW is never made. No originals
  // are given.
  ASSERT_TRUE(fs().beginCopy("real\\NEW", {}, replacement).ok());
  ASSERT_TRUE(replacement->write("claimed").ok());
  // The refusal must keep the temporary, or the later claim of real/FREE would have no content to
  // put in place.
  Status taken = replacement->claim("real\\DATA");
  EXPECT_EQ(taken.code(), StatusCode::kExists);
  EXPECT_EQ(taken.message(), "File exists");
  EXPECT_EQ(disk_->content("real/DATA"), "old\r\n");
  if (disk_->hasLinks()) {
    // A dangling link holds its name: nothing is made where it points.
    disk_->addLink("real/GONE", "MISSING");
    EXPECT_EQ(replacement->claim("real\\GONE").code(), StatusCode::kExists);
    EXPECT_FALSE(disk_->content("real/MISSING"));
  }
  ASSERT_TRUE(replacement->claim("real\\FREE").ok());
  EXPECT_EQ(disk_->content("real/FREE"), "claimed");
  EXPECT_FALSE(replacement->claim("real\\OTHER").ok());  // Claimed once.
  // No temporary left.
  EXPECT_EQ(disk_->names("real"), disk_->hasLinks()
                                      ? (Names{"DATA", "FREE", "GONE"})
                                      : (Names{"DATA", "FREE"}));
}

// Each failure carries the code of its kind, the same on every file
// system.
TEST_P(FileSystemContractTest, FailuresCarryTheirCode) {
  const std::string kNul("A\0B", 3);
  std::string bytes;
  // Codes are coarser than messages: a folder gives kNotRegularFile, as a device would, and a loop
  // of links gives kOther. The last case succeeds, which ties kOk to a call that worked.
  struct {
    const char* what;
    std::function<Status()> operation;
    StatusCode code;
  } kCases[] = {
      {"read missing", [&] { return readAll(fs(), "MISSING", bytes); },
       StatusCode::kNotFound},
      {"read folder", [&] { return readAll(fs(), "D", bytes); },
       StatusCode::kNotRegularFile},
      {"replace in missing folder", [&] { return replace(fs(), "no\\X", "x"); },
       StatusCode::kNotFound},
      {"empty folder", [&] { return fs().emptyFile("D"); },
       StatusCode::kNotRegularFile},
      {"ensure NUL", [&] { return fs().ensureFileExists(kNul); },
       StatusCode::kBadName},
      {"list a file",
       [&] {
         Names names;
         return fs().listFolder("real\\DATA", names);
       },
       StatusCode::kNotAFolder},
      {"read loop", [&] { return readAll(fs(), "LOOP1", bytes); },
       StatusCode::kOther},
      {"success", [&] { return readAll(fs(), "real\\DATA", bytes); },
       StatusCode::kOk},
  };
  for (const auto& c : kCases) {
    bool loop = std::string_view(c.what).find("loop") != std::string::npos;
    if (loop && !disk_->hasLinks()) continue;  // The loops are links.
    EXPECT_EQ(c.operation().code(), c.code) << c.what;
  }
}

TEST_P(FileSystemContractTest, SameFileHoweverSpelt) {
  disk_->addFile("OTHER", "x");
  // Two missing names are the same when opening either would create one file: DANGLING and
  // real\NEW match though neither exists. In a missing folder even equal names do not match, as
  // no\NEW shows.
  struct {
    const char* first;
    const char* second;
    bool same;
  } kCases[] = {
      {"real\\DATA", "real/DATA", true},
      {"real\\DATA", ".\\real\\DATA", true},
      {"real\\DATA", "LINK", true},
      {"real\\DATA", "OTHER", false},
      {"real\\DATA", "real\\MISSING", false},
      {"DANGLING", "real\\NEW", true},
      {"real\\NEW", ".\\real\\NEW", true},
      {"real\\NEW", "real\\OTHER", false},
      {"no\\NEW", "no\\NEW", false},
  };
  for (const auto& c : kCases) {
    // Takes a string_view so that == compares the characters; on the table's const char* it would
    // compare addresses.
    auto link = [](std::string_view name) {
      return name == "LINK" || name == "DANGLING";
    };
    if ((link(c.first) || link(c.second)) && !disk_->hasLinks()) continue;
    EXPECT_EQ(fs().sameFile(c.first, c.second), c.same)
        << c.first << " " << c.second;
  }
}

// mayEmpty tells what emptyFile would, and touches nothing.
TEST_P(FileSystemContractTest, MayEmptyAsEmptyingWould) {
  const std::string kNul("A\0B", 3);
  struct {
    // A std::string, not a const char*, so that the name with the NUL keeps its three bytes
    // instead of ending at "A".
    std::string name;
    std::string_view reason;  // Empty: it may be emptied.
  } kCases[] = {
      {"real\\DATA", ""},
      {"real\\MISSING", ""},
      {"MISSING", ""},
      {"LINK", ""},
      {"DANGLING", ""},
      {"D", "Is a directory"},
      {"no\\X", "No such file or directory"},
      {"LOOP1", "Too many levels of symbolic links"},
      {kNul, kNameHoldsNul},
  };
  for (const auto& c : kCases) {
    bool link = c.name == "LINK" || c.name == "DANGLING" || c.name == "LOOP1";
    if (link && !disk_->hasLinks()) continue;
    // A success has an empty message, so one comparison covers both outcomes.
    EXPECT_EQ(fs().mayEmpty(c.name).message(), c.reason) << c.name;
  }
  // MISSING and real/NEW, the target of DANGLING, may be emptied but must not have been created by
  // the asking.
  EXPECT_EQ(disk_->names(""), entries());
  EXPECT_EQ(disk_->names("real"), Names{"DATA"});
  EXPECT_EQ(disk_->content("real/DATA"), "old\r\n");
}

// What the owner of a file is told, and who else may write it: a file and
// a folder this process made are its runner's alone, and stay so once
// made private. A restoration gives a file made new the
// bits asked for, and leaves an existing file's as they are.
TEST_P(FileSystemContractTest, OwnershipAndRestoredBits) {
  Ownership ownership;
  EXPECT_EQ(fs().ownershipOf("real\\MISSING", ownership).code(),
            StatusCode::kNotFound);
  ASSERT_TRUE(fs().makePrivateFolder("D").ok());
  for (const char* name : {"real\\DATA", "D"}) {
    Ownership own;
    ASSERT_TRUE(fs().ownershipOf(name, own).ok()) << name;
    // Where owners are kept (not on Windows), this process's user owns it.
    if (!own.known) continue;
    EXPECT_TRUE(own.ownedByRunner) << name;
    EXPECT_EQ(own.owner, own.runner) << name;
    EXPECT_EQ(own.otherWriter, "") << name;
  }
  Ownership before;
  ASSERT_TRUE(fs().ownershipOf("real/DATA", before).ok());
  for (const char* name : {"real/NEW", "real/DATA"}) {
    std::unique_ptr<Replacement> replacement;
    ASSERT_TRUE(fs().beginRestoration(name, 0604, replacement).ok()) << name;
    ASSERT_TRUE(replacement->write("new").ok());
    ASSERT_TRUE(replacement->commit().ok());
    EXPECT_EQ(disk_->content(name), "new") << name;
  }
  Ownership made, kept;
  ASSERT_TRUE(fs().ownershipOf("real/NEW", made).ok());
  ASSERT_TRUE(fs().ownershipOf("real/DATA", kept).ok());
  // Where the system keeps bits (not on Windows).
  if (made.mode) {
    EXPECT_EQ(*made.mode, 0604u);
  }
  EXPECT_EQ(kept.mode, before.mode);
}

// A read goes on from where a seek put it, and past the end reads nothing.
// A file's identity is the same by any spelling and any link, and is
// another once its content is replaced, even by as many bytes.
TEST_P(FileSystemContractTest, SeekingAndIdentity) {
  std::unique_ptr<ReadableFile> file;
  ASSERT_TRUE(fs().openForReading("real\\DATA", file).ok());
  // Larger than the 5 bytes of the file, so that each read runs to its end.
  char bytes[8];
  std::size_t got = 0;
  // Goes forward to 2, back to 0, then to 5, exactly the end, and to 1048576, far past it. The
  // last two must succeed with nothing read.
  for (auto [offset, expected] :
       {std::pair<std::uint64_t, std::string_view>{2, "d\r\n"},
        {0, "old\r\n"},
        {5, ""},
        {1u << 20, ""}}) {
    ASSERT_TRUE(file->seek(offset).ok()) << offset;
    ASSERT_TRUE(file->read(bytes, sizeof bytes, got).ok()) << offset;
    EXPECT_EQ(std::string_view(bytes, got), expected) << offset;
  }
  // Closed before the file is replaced below, since an open file can keep Windows from replacing
  // it.
  file.reset();

  FileIdentity first, again;
  ASSERT_TRUE(fs().identityOf("real/DATA", first).ok());
  EXPECT_EQ(first.size, 5u);
  ASSERT_TRUE(
      fs().identityOf(disk_->hasLinks() ? "LINK" : "real\\DATA", again).ok());
  EXPECT_EQ(again, first);
  // Five bytes again, so the size cannot tell the versions apart; the file itself or its time of
  // change has to.
  ASSERT_TRUE(replace(fs(), "real/DATA", "OLD\r\n").ok());
  ASSERT_TRUE(fs().identityOf("real/DATA", again).ok());
  EXPECT_EQ(again.size, 5u);
  EXPECT_NE(again, first);
  EXPECT_EQ(fs().identityOf("real/MISSING", again).code(),
            StatusCode::kNotFound);
  EXPECT_FALSE(fs().identityOf("D", again).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Both, FileSystemContractTest,
    ::testing::Values(Implementation{"System", [] { return new SystemDisk; }},
                      Implementation{"Memory", [] { return new MemoryDisk; }}),
    [](const ::testing::TestParamInfo<Implementation>& test) {
      return std::string(test.param.name);
    });

}  // namespace
}  // namespace survey
