// What a command that opens the operator's editor asks of the system
// beside the file system: a form in a private temporary folder, the
// editor run on it, a reply typed, and standard input read whole.
#ifndef SURVEY_CONSOLE_EDITOR_H_
#define SURVEY_CONSOLE_EDITOR_H_

#include <optional>
#include <string>
#include <string_view>

#include "files/status.h"

namespace survey {

// How a run of the editor ended.
struct EditorRun {
  enum class Outcome {
    kExited,         // It exited with `code` (0 when it saved and quit).
    kKilled,         // A signal (`code`) ended it.
    kInterrupted,    // Ctrl-C ended it (Windows' status 0xC000013A).
    kEndedByStatus,  // Windows ended it with the error status `code`
                     // (0xC0000005 for an access violation).
    kNotFound,       // The shell found no such command.
    kNotRun,         // It could not be started at all; `reason` says why.
  };
  Outcome outcome = Outcome::kExited;
  int code = 0;
  std::string command;  // The editor as it was run: "vi", "code --wait".
  std::string reason;
};

// Abstract so that the edit command can be tested on a fake that "edits"
// the file by a callback; each platform supplies the real one
// (editor_posix.cc, editor_windows.cc).
class Editor {
 public:
  virtual ~Editor() = default;

  // Makes a folder readable and writable by this user alone in the
  // system's folder for temporary files, and in it the form's file, named
  // after `stem` and ending in ".txt", holding `bytes`; sets `path` to the
  // file's name. A temporary folder that others may write and that has no
  // sticky bit is refused. Fails with a line that names the folder.
  virtual Status makeForm(std::string_view stem, std::string_view bytes,
                          std::string& path) = 0;

  // Replaces the form `path` by `bytes`: a new file in the form's folder,
  // renamed over its name, so that whatever the name now is (a link
  // included) is replaced, never written through. Fails with the reason.
  virtual Status rewriteForm(std::string_view path, std::string_view bytes) = 0;

  // Removes the form `path` with its folder and whatever else the editor
  // left in it (a backup, a swap file).
  virtual void removeForm(std::string_view path) = 0;

  // Runs the operator's editor on `path` and waits for it to end. The
  // editor is VISUAL, else EDITOR, else editor where the system has one,
  // else vi, run through the shell so that a command with arguments
  // ("code --wait") works; on Windows VISUAL, else EDITOR, else notepad.
  virtual EditorRun edit(std::string_view path) = 0;

  // Reads one line typed on standard input, without its line end; nullopt
  // at the end of the input.
  virtual std::optional<std::string> readReply() = 0;

  // Reads standard input to its end into `bytes`, at most `limit` bytes;
  // more is refused. Fails with the reason alone.
  virtual Status readStandardInput(std::string& bytes, std::size_t limit) = 0;
};

// The system's, made once for the run.
Editor& systemEditor();

}  // namespace survey

#endif  // SURVEY_CONSOLE_EDITOR_H_
