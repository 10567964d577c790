// Shared test doubles and fixtures: a scripted console, an in-memory file
// system, a temporary working folder, and helpers for files and failures.
#ifndef SURVEY_TESTS_TEST_SUPPORT_H_
#define SURVEY_TESTS_TEST_SUPPORT_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_output.h"
#include "console/console.h"
#include "console/editor.h"
#include "files/clock.h"
#include "files/file_system.h"
#include "undo/step.h"

namespace survey {

// A console whose keyboard types a fixed list of replies and then reports
// the end of input. It records the screens: each clear starts a new one,
// and each reply is echoed after its prompt with an end of line, as a
// terminal shows it.
class ScriptedConsole : public Console {
 public:
  struct Screen {
    std::string text;
    int foreground = -1;  // Colours in force when the screen was cleared.
    int background = -1;
  };

  explicit ScriptedConsole(std::vector<std::string> replies);

  // Makes the console report its output as a terminal (it is not, at
  // first), as a console on a real terminal does.
  void setOutputIsTerminal(bool onTerminal) { outputIsTerminal_ = onTerminal; }

  void clearScreen() override;
  void setColors(int foreground, int background) override;

  // Every screen so far; the first is what came before the first clear.
  const std::vector<Screen>& screens() const { return screens_; }
  // The text of the latest screen.
  const std::string& screen() const { return screens_.back().text; }
  // The text of the latest screen, line by line (no end of line).
  std::vector<std::string> screenLines() const;
  // Everything written and echoed, clears shown as "<clear>\n".
  const std::string& transcript() const { return transcript_; }
  // Replies not yet read.
  std::size_t repliesLeft() const { return replies_.size() - next_; }
  // Number of prompts answered with the end of input.
  int endsOfInput() const { return endsOfInput_; }

 protected:
  void write(std::string_view text) override;
  std::optional<std::string> readLine() override;
  bool repliesNeedEcho() const override { return true; }
  bool outputIsTerminal() const override { return outputIsTerminal_; }

 private:
  std::vector<std::string> replies_;
  std::size_t next_ = 0;
  std::vector<Screen> screens_;
  std::string transcript_;
  int foreground_ = -1;
  int background_ = -1;
  int endsOfInput_ = 0;
  bool outputIsTerminal_ = false;
};

// A file system held in memory, for the screen and format tests: they run
// without a folder, and a test can make any one step of any operation fail
// with any reason. It keeps the contract of FileSystem as the POSIX
// implementation does (the contract tests run on both): names as stored,
// backslashes read as '/'; folders, symbolic links, files that are not
// regular, and files or folders that may not be read or written. A
// replacement under way is a temporary entry ".NAME.XXXXXX" beside its
// target, as on the disk.
class MemoryFileSystem : public FileSystem {
 public:
  // The steps of the operations, each of which a test can make fail.
  enum class Step {
    kOpen,      // openForReading
    kRead,      // ReadableFile::read
    kCreate,    // beginReplacement: making the temporary
    kWrite,     // Replacement::write
    kSync,      // Replacement::sync, or commit: flushing to the disk
    kClose,     // Replacement::commit: closing the temporary
    kRename,    // Replacement::commit or claim: putting it in place
    kEmpty,     // emptyFile
    kEnsure,    // ensureFileExists
    kFolder,    // makeFolder, makePrivateFolder
    kList,      // listFolder
    kRemove,    // removeFile, removeEntry
    kTighten,   // makePrivateFolder: closing a folder that exists
    kIdentity,  // identityOf
  };

  // Makes the `nth` call of `step` from now on (1: the next one) fail with
  // `code` and `reason`, laid to `blame`, after which the step works again.
  void failStep(Step step, StatusCode code, std::string reason, int nth = 1,
                Blame blame = Blame::kFile);
  // Makes the `nth` call of `step` on the file `name` from now on fail, as
  // failStep does: the file opened or read, the target of a replacement
  // (its temporary made, written, flushed, closed, put in place), the file
  // emptied, made sure of or removed.
  void failStepOf(std::string_view name, Step step, StatusCode code,
                  std::string reason, int nth = 1, Blame blame = Blame::kFile);
  // How many times `step` was taken, failed calls included.
  int calls(Step step) const;

  // Creates or overwrites the regular file `name` with `content`.
  void addFile(std::string_view name, std::string_view content);
  void addFolder(std::string_view name);
  void addLink(std::string_view name, std::string_view target);
  // A FIFO, a device or a socket: an entry that is not a regular file.
  void addSpecial(std::string_view name);
  // Whether this process may read, or write, the file or folder `name`.
  void setReadable(std::string_view name, bool readable);
  void setWritable(std::string_view name, bool writable);
  void remove(std::string_view name);
  // Gives the file or folder `name` ("." the current folder) to `owner`,
  // whom `otherWriter` joins in writing it ("" for no one), as
  // ownershipOf tells. Everything else is the runner's, and no one else's
  // to write. "root" is root.
  void setOwner(std::string_view name, std::string owner,
                std::string otherWriter = "");
  // The user this process runs as, "operator" until set.
  void setRunner(std::string runner) { runner_ = std::move(runner); }
  // The path of the program that ownershipOf tells an owner may run, where
  // root runs it and another user owns the file; "" (none) until set.
  void setProgramForOwner(std::string path) {
    programForOwner_ = std::move(path);
  }
  // The permission bits that ownershipOf tells of the file `name`, as a
  // restoration that makes it new sets them; none until one is set.
  void setMode(std::string_view name, unsigned mode);
  // The number of names that ownershipOf tells the file `name` has: 1
  // until set (the in-memory files have no hard links of their own).
  void setLinks(std::string_view name, unsigned links);
  std::optional<unsigned> mode(std::string_view name) const;
  // Makes the file `name` this process's standard input (`stream` 0),
  // output (1) or error (2), as isStandardStream sees it; "" closes it.
  void setStandardStream(int stream, std::string_view name);
  // Calls `action` each time `step` is taken, before the step does its
  // work: another program acting while an operation is under way.
  void onStep(Step step, std::function<void()> action);

  // The content of the regular file `name` (links followed), or nullopt.
  std::optional<std::string> content(std::string_view name) const;
  // True when any entry is called `name` (a link is not followed).
  bool exists(std::string_view name) const;
  // Names of the entries directly in `folder` ("" is the current one),
  // sorted, temporaries included.
  std::vector<std::string> names(std::string_view folder = "") const;

  Status openForReading(std::string_view name,
                        std::unique_ptr<ReadableFile>& file) override;
  Status beginReplacement(std::string_view name,
                          std::unique_ptr<Replacement>& replacement) override;
  Status emptyFile(std::string_view name) override;
  Status ensureFileExists(std::string_view name) override;
  bool sameFile(std::string_view first, std::string_view second) override;
  Status mayEmpty(std::string_view name) override;
  bool isStandardStream(std::string_view name, int stream) override;
  Status makeFolder(std::string_view name) override;
  Status listFolder(std::string_view name,
                    std::vector<std::string>& names) override;
  Status removeFile(std::string_view name) override;
  Status removeEntry(std::string_view name) override;
  // As beginReplacement: the in-memory files have no permission bits.
  Status beginCopy(std::string_view name,
                   std::span<const std::string> originals,
                   std::unique_ptr<Replacement>& replacement) override;
  // As beginReplacement; a file made new has `mode` as its bits.
  Status beginRestoration(std::string_view name, unsigned mode,
                          std::unique_ptr<Replacement>& replacement) override;
  Status ownershipOf(std::string_view name, Ownership& ownership) override;
  // The device is 1 and the file a number each new file gets; a rename
  // keeps it, as an inode is kept.
  Status identityOf(std::string_view name, FileIdentity& identity) override;
  Status makePrivateFolder(std::string_view name) override;
  // A folder held by its serial: renamed, it is still the one held.
  Status openFolder(std::string_view name,
                    std::unique_ptr<OpenFolder>& folder) override;

  // Gives the entries `first` and `second` (and all beneath them) each
  // other's names in one step, as renameat2 with RENAME_EXCHANGE does:
  // another user swapping folders while an operation is under way.
  void exchange(std::string_view first, std::string_view second);

 private:
  struct Node {
    enum class Kind { kFile, kFolder, kLink, kSpecial } kind;
    std::string content;  // Of a file; the target of a link.
    bool readable = true;
    bool writable = true;
    std::string owner = {};  // "" for the runner.
    std::string otherWriter = {};
    std::optional<unsigned> mode = {};
    unsigned links = 1;
    std::uint64_t serial = nextSerial();
  };
  static std::uint64_t nextSerial() {
    static std::uint64_t serials = 0;
    return ++serials;
  }
  struct Fault {
    int countdown;
    Status status;
    std::string key;  // The file's key, or empty for any file.
  };
  class File;
  class Pending;
  class Folder;
  // Where the folder of serial `serial` is now ("" the current one).
  std::optional<std::string> keyOfFolder(std::uint64_t serial) const;

  // The failure planned for this call of `step`, or success.
  Status take(Step step, std::string_view name = {});
  // The first steps of most operations on `name`: a NUL byte refused, the
  // planned failure of `step` (when given) taken, links followed into
  // `key`, and the folder of `key` found.
  Status locate(std::string_view name, std::optional<Step> step,
                std::string& key);
  // Follows links from `key`; fails with a loop.
  Status resolve(std::string& key) const;
  // Success when the folder of `key` exists.
  Status folderExists(const std::string& key) const;
  bool folderWritable(const std::string& key) const;
  const Node* find(const std::string& key) const;
  // A new file `key` may be made in its folder.
  Status mayCreate(const std::string& key) const;

  std::map<std::string, Node> entries_;
  std::map<Step, std::vector<Fault>> faults_;
  std::map<Step, int> calls_;
  std::map<Step, std::function<void()>> actions_;
  // A step a folder held open took before the call it makes, which does
  // not take it again.
  std::optional<Step> taken_;
  std::string standardStreams_[3];
  int temporaries_ = 0;
  std::string lastTemporary_;
  std::string runner_ = "operator";
  std::string programForOwner_;
  Node currentFolder_{Node::Kind::kFolder, ""};
};

// A file system that passes every call on to `disk` (the system's, in a
// temporary folder, say), calling `beforeCall` first when it is set:
// another program acting on the disk while an operation is under way. A
// test overrides the calls it wants to act on.
class PassThroughFileSystem : public FileSystem {
 public:
  explicit PassThroughFileSystem(FileSystem& disk) : disk_(disk) {}

  std::function<void()> beforeCall;

  Status openForReading(std::string_view name,
                        std::unique_ptr<ReadableFile>& file) override {
    before();
    return disk_.openForReading(name, file);
  }
  Status beginReplacement(std::string_view name,
                          std::unique_ptr<Replacement>& replacement) override {
    before();
    return disk_.beginReplacement(name, replacement);
  }
  Status emptyFile(std::string_view name) override {
    before();
    return disk_.emptyFile(name);
  }
  Status ensureFileExists(std::string_view name) override {
    before();
    return disk_.ensureFileExists(name);
  }
  bool sameFile(std::string_view first, std::string_view second) override {
    before();
    return disk_.sameFile(first, second);
  }
  Status mayEmpty(std::string_view name) override {
    before();
    return disk_.mayEmpty(name);
  }
  bool isStandardStream(std::string_view name, int stream) override {
    before();
    return disk_.isStandardStream(name, stream);
  }
  Status makeFolder(std::string_view name) override {
    before();
    return disk_.makeFolder(name);
  }
  Status listFolder(std::string_view name,
                    std::vector<std::string>& names) override {
    before();
    return disk_.listFolder(name, names);
  }
  Status removeFile(std::string_view name) override {
    before();
    return disk_.removeFile(name);
  }
  Status removeEntry(std::string_view name) override {
    before();
    return disk_.removeEntry(name);
  }
  Status beginCopy(std::string_view name,
                   std::span<const std::string> originals,
                   std::unique_ptr<Replacement>& replacement) override {
    before();
    return disk_.beginCopy(name, originals, replacement);
  }
  Status beginRestoration(std::string_view name, unsigned mode,
                          std::unique_ptr<Replacement>& replacement) override {
    before();
    return disk_.beginRestoration(name, mode, replacement);
  }
  Status ownershipOf(std::string_view name, Ownership& ownership) override {
    before();
    return disk_.ownershipOf(name, ownership);
  }
  Status identityOf(std::string_view name, FileIdentity& identity) override {
    before();
    return disk_.identityOf(name, identity);
  }
  Status makePrivateFolder(std::string_view name) override {
    before();
    return disk_.makePrivateFolder(name);
  }
  // The folder of the disk, held in one whose calls pass through this.
  Status openFolder(std::string_view name,
                    std::unique_ptr<OpenFolder>& folder) override;
  // A copy begun in `folder`, a folder of the disk: a test overrides it to
  // act right before one.
  virtual Status beginCopyIn(OpenFolder& folder, std::string_view entry,
                             std::span<const std::string> originals,
                             std::unique_ptr<Replacement>& replacement) {
    before();
    return folder.beginCopy(entry, originals, replacement);
  }

 protected:
  FileSystem& disk() { return disk_; }

 private:
  class Folder;
  void before() {
    if (beforeCall) beforeCall();
  }

  FileSystem& disk_;
};

// Standard streams that keep what a command writes. A test sets whether
// they act as a terminal, with colour, and how wide, and may give standard
// output room for `room` bytes only: a write past it keeps what fits and
// fails with `full` (no space left, unless the test names another).
class RecordingOutput : public CommandOutput {
 public:
  bool outputIsTerminal() const override { return terminal; }
  bool errorIsTerminal() const override { return errorTerminal; }
  bool colourWanted() const override { return colour; }
  Charset charset() const override { return characterSet; }
  int width() const override { return columns; }

  std::string out;
  std::string error;
  bool terminal = false;
  bool errorTerminal = false;
  bool colour = false;
  Charset characterSet = Charset::kUtf8;
  int columns = 80;
  std::size_t room = std::string::npos;
  Status full =
      Status::failure(StatusCode::kNoSpace, "No space left on device");

 protected:
  Status writeOutBytes(std::string_view bytes) override;
  void writeErrorBytes(std::string_view bytes) override { error.append(bytes); }
};

// The operator's editor as a test plays it, over a MemoryFileSystem: the
// form's file is made there, each run of the editor takes the next of
// `edits`, which changes the form's text in place (or removes it, by
// returning with `removed` set) and tells how the editor ended; a run with
// none left saves the form as it was. `replies` are typed in turn, then
// the input ends; `input` is standard input.
class FakeEditor : public Editor {
 public:
  struct Edit {
    std::function<void(std::string& form)> change;
    EditorRun::Outcome outcome = EditorRun::Outcome::kExited;
    int code = 0;
  };

  explicit FakeEditor(MemoryFileSystem& fileSystem) : fileSystem_(fileSystem) {}

  // The form is made in a folder named after `stem`, its path
  // "STEM/STEM.txt"; removeForm removes that folder with all in it.
  Status makeForm(std::string_view stem, std::string_view bytes,
                  std::string& path) override;
  Status rewriteForm(std::string_view path, std::string_view bytes) override;
  void removeForm(std::string_view path) override;
  EditorRun edit(std::string_view path) override;
  std::optional<std::string> readReply() override;
  Status readStandardInput(std::string& bytes, std::size_t limit) override;

  // Forgets the edits, replies, input and what was shown.
  void reset();

  std::vector<Edit> edits;
  // Called after each run that took one of `edits`, once the form is
  // saved: what else acts on the form then.
  std::function<void()> afterEdit;
  std::vector<std::string> replies;
  std::string input;
  // What each run of the editor was given, in turn, the form's name and
  // its folder.
  std::vector<std::string> shown;
  std::string path, folder;

 private:
  MemoryFileSystem& fileSystem_;
  std::size_t nextEdit_ = 0, nextReply_ = 0;
};

// A clock that tells the time a test sets; each reading moves it on by one
// second, so that moments read one after another differ.
class FixedClock : public Clock {
 public:
  LocalTime now() override;
  LocalTime time{2026, 12, 25, 9, 30, 0};
};

// A terminal screen `width` columns wide with as many rows as are used,
// for tests of what the line editor draws. It knows text (a valid UTF-8
// sequence in the cells charColumns gives it, a mark on the character
// before the cursor), CR, LF (down, same column), the
// cursor moves ESC [ n A/B/C/D and ESC [ J (erase to the end of the screen),
// and wraps as a terminal does: a character in the last column holds the
// cursor there until the next character goes to the next row. Any other
// byte or sequence, a byte of no valid sequence, a C1 control, a wide
// character in the last column, a mark with no character before it on its
// row, and a move above the first row, are errors.
class TerminalModel {
 public:
  explicit TerminalModel(std::size_t width);

  void feed(std::string_view bytes);

  // The cells from (`row`, `column`) on, row by row, up to the last cell
  // written; a cell never written or erased before it shows as '?'.
  std::string textFrom(std::size_t row, std::size_t column) const;

  std::size_t row() const { return row_; }
  std::size_t column() const { return column_; }
  // True when the cursor stands in the last column after a character
  // written there: the next character goes to the next row.
  bool pendingWrap() const { return pendingWrap_; }
  // The first error met, or empty.
  const std::string& error() const { return error_; }

 private:
  bool put(std::string_view character, int columns);
  std::vector<std::string>& rowAt(std::size_t row);

  std::size_t width_;
  std::vector<std::vector<std::string>> cells_;  // "" is an empty cell.
  std::size_t row_ = 0, column_ = 0;
  bool pendingWrap_ = false;
  std::string error_;
};

// Splits `text` at each "\n"; a final "\n" does not start another line.
std::vector<std::string> splitLines(std::string_view text);

// A new empty folder that is the current directory while the object lives;
// the previous directory is restored and the folder removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Returns the whole content of `name`, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& name);
// Creates or replaces `name` with exactly `bytes`; fails the test if not.
void writeFile(const std::string& name, std::string_view bytes);
bool fileExists(const std::string& name);
// Makes the folder `name`, or a symbolic link `name` to `target`, on the
// disk; fails the test if not.
void makeFolder(const std::string& name);
void makeLink(const std::string& name, const std::string& target);
// Renames `from` to `to` on the disk, as another program would; false
// where the system refuses it.
bool renameOnDisk(const std::string& from, const std::string& to);
// True where a folder held open (FileSystem::openFolder) is held by its
// descriptor, whatever it is renamed to: not in the Windows build, which
// names a held folder's entries by path and relies on the system refusing
// its rename, which Wine does not.
extern const bool kDiskHoldsFolders;
// True where the tests make symbolic links on the disk: not in the Windows
// build, which runs under Wine, whose links do not behave as Windows' do.
extern const bool kDiskHasLinks;
// Names of the entries of folder `path`, sorted, without "." and "..".
std::vector<std::string> listFolder(const std::string& path);

// Limits the size of any file this process writes to `bytes` while the
// object lives (RLIMIT_FSIZE), with SIGXFSZ ignored so the write fails with
// EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long previousSoft_;
  void (*previousHandler_)(int);
};

// One line of SURVEY.DAT as the program writes it, formed here on its own:
// each of the first two fields with its comma, then blanks to the start of
// the next 14-column zone (at least one), then the third field and CR LF.
std::string catalogLine(std::string_view description, std::string_view mono,
                        std::string_view color);

// The ten lines of SURVEY.DAT as the first load of a new run writes them.
std::string emptyCatalogFile();

// `lines` (each ended by CR LF) and then empty records, ten lines in all.
std::string catalogFile(const std::vector<std::string>& lines);

// Uses of the file `name`, whole, each giving what the use came to: its
// first item read (TextReader), and its content replaced by the one line
// "text" (TextReplacement).
Status readFirstItem(FileSystem& fs, std::string_view name);
Status replaceWithLine(FileSystem& fs, std::string_view name);

// Reads the snapshot numbered `id` as readSnapshot does, and then each
// kept file's bytes into its `bytes`, with size and offset left 0: the
// form in which a snapshot is given to encodeSnapshot, so that a test
// compares every byte kept.
Status readWholeSnapshot(FileSystem& fs, unsigned id, Snapshot& snapshot);

// Runs a step of `kind` over slot `slot`, whose record is `record`, that
// keeps each file of `names` and changes none: what keeping them came to.
StepOutcome keepOnly(FileSystem& fs, Clock& clock, SnapshotKind kind, int slot,
                     const SurveySlot& record,
                     std::span<const std::string> names);

// The bytes that saveCatalog writes for `catalog`.
std::string catalogBytes(const SurveyCatalog& catalog);

// The bytes of the snapshot file of `snapshot`, each file's bytes taken
// from its `bytes`, as the program writes a snapshot (writeSnapshotFile).
std::string encodeSnapshot(const Snapshot& snapshot);

// Reads `bytes` as a snapshot file into `snapshot` (readSnapshotFile),
// each file's bytes into its `bytes`, size and offset left 0, as
// encodeSnapshot takes a snapshot.
Status decodeSnapshot(std::string_view bytes, Snapshot& snapshot);

}  // namespace survey

#endif  // SURVEY_TESTS_TEST_SUPPORT_H_
