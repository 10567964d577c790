#include "commands/edit_command.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/slot_names.h"
#include "catalog/survey_catalog.h"
#include "files/failure_line.h"
#include "questions/question_file.h"
#include "questions/question_file_reader.h"
#include "questions/survey_form.h"
#include "text/letter_case.h"
#include "undo/slot_files.h"
#include "undo/step.h"

namespace survey {
namespace {

// How often the question file is read again when another writer (the
// door, counting a vote) changes it between the reading and the
// replacement.
constexpr int kInstallTries = 3;

// Standard error shows a stored text's control bytes as it decides
// (CommandOutput::writeError): the line holds them as stored.
void errorLine(CommandContext& context, std::string_view line) {
  context.output.writeError(std::string(line) + "\n");
}

void outLine(CommandContext& context, std::string_view line) {
  context.output.writeOut(std::string(line) + "\n");
}

// The survey as the form is written from it.
struct LoadedSurvey {
  int slot = 0;
  std::string questionFile, userFile;
  SurveyCatalog catalog;
  KnownContent catalogRead;
  FormRecord record;
  QuestionFileContent content;
};

FormRecord formRecord(const SurveySlot& slot) {
  return {slot.description, slot.monoPath, slot.colorPath};
}

// Reads the question file into `content` and `bytes`; a missing file holds
// no question. Writes the line and returns false when it cannot be read or
// departs from its format.
bool readQuestions(CommandContext& context, const LoadedSurvey& survey,
                   QuestionFileContent& content, std::string& bytes,
                   bool& missing) {
  missing = false;
  // Read through a record at a time first, so that a text longer than a
  // form takes is refused before the file is held whole.
  QuestionFileScanner scanner(context.fileSystem, survey.questionFile);
  QuestionFileScanner::Record record;
  for (std::uint64_t k = 0, r = 0; scanner.next(record);) {
    if (record.kind == QuestionFileScanner::Kind::kQuestion) {
      ++k;
      r = 0;
    } else {
      ++r;
    }
    if (record.textLength <= kLongestText) continue;
    errorLine(context, survey.questionFile + ": the text of question " +
                           std::to_string(k) +
                           (r == 0 ? "" : "'s response " + std::to_string(r)) +
                           " is " + std::to_string(record.textLength) +
                           " bytes long, more than the " +
                           std::to_string(kLongestText) +
                           " an edit takes: it is not edited (survey-maint "
                           "show " +
                           std::to_string(survey.slot) + " shows it cut)");
    return false;
  }
  Status status = readQuestionFile(context.fileSystem, survey.questionFile,
                                   content, &bytes);
  if (status.code() == StatusCode::kNotFound) {
    content = QuestionFileContent();
    bytes.clear();
    missing = true;
    return true;
  }
  if (!status.ok()) {
    errorLine(context, failureLine("read", survey.questionFile, status));
    return false;
  }
  if (content.departed()) {
    errorLine(context, departureLine(survey.questionFile, content.departureLine,
                                     content.departure) +
                           ": it is not edited (survey-maint show " +
                           std::to_string(survey.slot) +
                           " shows what was read)");
    return false;
  }
  return true;
}

bool loadSurvey(CommandContext& context, int slot, LoadedSurvey& survey) {
  survey.slot = slot;
  const SlotFileNames names = slotFileNames(slot);
  survey.questionFile = names.questionFile;
  survey.userFile = names.userFile;
  if (Status status =
          readCatalog(context.fileSystem, survey.catalog, &survey.catalogRead);
      !status.ok()) {
    errorLine(context, status.message());
    return false;
  }
  survey.record = formRecord(survey.catalog.slot(slot));
  std::string bytes;
  bool missing = false;
  return readQuestions(context, survey, survey.content, bytes, missing);
}

// What an install came to.
enum class Installed {
  kDone,          // Installed, or nothing to install: the form may go.
  kRefused,       // The form did not pass; its faults are in `faults`.
  kNotInstalled,  // Something else kept it out; its line is written.
};

// The step of an edit of `shown` to `edit`: the question file replaced
// over what it holds now, `bytes`, by `edit`'s questions with their
// tallies; the user file emptied where the survey had no question; the
// record saved. Both files are kept in its snapshot either way.
void addChanges(GuardedStep& step, CommandContext& context, LoadedSurvey& shown,
                const FormEdit& edit, const FormRecord& recordNow,
                const std::string& bytes) {
  FileSystem& fileSystem = context.fileSystem;
  using Role = SlotFile::Role;
  // The files under the base name the survey list gives the slot.
  SurveyCatalog named = shown.catalog;
  nameSlot(named, shown.slot);
  const SurveySlot& record = named.slot(shown.slot);
  SlotFile questionFile = slotFile(fileSystem, record, shown.slot,
                                   Role::kQuestionFile, SlotUse::kWritten);
  SlotFile userFile = slotFile(fileSystem, record, shown.slot, Role::kUserFile,
                               SlotUse::kWritten);
  if (edit.questionsChanged) {
    step.replace(questionFile.name, std::move(questionFile.exempt),
                 [&fileSystem, &edit, &shown, bytes] {
                   const KnownContent known{bytes, true};
                   return writeQuestionFile(fileSystem, edit.questions,
                                            shown.questionFile, &known);
                 });
  } else {
    step.leaveAlone(questionFile.name, 0, std::move(questionFile.exempt));
  }
  if (edit.questionsChanged && shown.content.questions.empty()) {
    step.empty(userFile.name, std::move(userFile.exempt));
  } else {
    step.leaveAlone(userFile.name, 0);
  }
  if (edit.record != recordNow) {
    step.saveRecord([&context, &shown, &edit](bool& reread) {
      SurveySlot& slot = shown.catalog.slot(shown.slot);
      slot.description = edit.record.description;
      slot.monoPath = edit.record.monoPath;
      slot.colorPath = edit.record.colorPath;
      return saveSlotChange(context.fileSystem, shown.catalog,
                            shown.catalogRead, shown.slot, reread);
    });
  }
}

// What the files hold right before an install: the question file as read
// (`bytes`, missing or not) and SURVEY.DAT with the survey's record.
struct FilesNow {
  QuestionFileContent questions;
  std::string bytes;
  bool missing = false;
  SurveyCatalog catalog;
  KnownContent catalogRead;
  FormRecord record;
};

// Reads what the files hold now, and checks `form` against what it was
// written from and over what they hold, into `edit`. Writes the line of
// what keeps the form out; false then.
bool checkOverNow(CommandContext& context, const LoadedSurvey& shown,
                  const FormReading& form, FilesNow& now, FormEdit& edit) {
  if (!readQuestions(context, shown, now.questions, now.bytes, now.missing)) {
    return false;
  }
  if (!sameQuestionLayout(shown.content, now.questions)) {
    errorLine(context, shown.questionFile +
                           " was changed while the form was open: its "
                           "questions or their responses are not those "
                           "the form was written from; nothing is "
                           "installed");
    return false;
  }
  edit = checkSurveyForm(form, shown.record, shown.content, now.questions);
  // The record as SURVEY.DAT holds it now, which the form's change is
  // made over, as its texts are over the question file's.
  if (Status status =
          readCatalog(context.fileSystem, now.catalog, &now.catalogRead);
      !status.ok()) {
    errorLine(context, status.message() + ": nothing is installed");
    return false;
  }
  now.record = formRecord(now.catalog.slot(shown.slot));
  if (!edit.faults.empty() || edit.unchanged) return true;
  const std::vector<std::string> both = applyOverMeanwhile(
      edit, shown.record, shown.content, now.record, now.questions);
  if (both.empty()) return true;
  std::string named;
  for (std::size_t i = 0; i < both.size(); ++i) {
    named += (i == 0 ? "" : i + 1 == both.size() ? " and " : ", ") + both[i];
  }
  errorLine(context, named + (both.size() == 1 ? " was" : " were") +
                         " changed both in the form and in the files while "
                         "the form was open; nothing is installed");
  return false;
}

// Checks `form` against `shown` and installs it through the step. The
// question file is read again each time another writer (the door,
// counting a vote) changed it between the reading and the replacement.
Installed install(CommandContext& context, LoadedSurvey& shown,
                  const FormReading& form, std::vector<FormFault>& faults) {
  FileSystem& fileSystem = context.fileSystem;
  const std::string survey = "survey " + std::to_string(shown.slot);
  for (int attempt = 1;; ++attempt) {
    FilesNow now;
    FormEdit edit;
    if (!checkOverNow(context, shown, form, now, edit)) {
      return Installed::kNotInstalled;
    }
    if (attempt == 1) {
      for (const FormFault& notice : edit.notices) {
        errorLine(context, faultLine(notice));
      }
    }
    if (!edit.faults.empty()) {
      faults = std::move(edit.faults);
      return Installed::kRefused;
    }
    if (edit.unchanged) {
      outLine(context, "No change: " + survey + " is as it was.");
      return Installed::kDone;
    }
    // A missing question file is made first, as question entry makes it:
    // the snapshot then keeps it empty, and a restore puts that back.
    if (now.missing && edit.questionsChanged) {
      if (Status made = ensureExistsWithLine(fileSystem, shown.questionFile);
          !made.ok()) {
        errorLine(context, made.message());
        return Installed::kNotInstalled;
      }
      continue;
    }
    // The snapshot keeps the files as they are right before the install.
    shown.catalog = std::move(now.catalog);
    shown.catalogRead = std::move(now.catalogRead);
    GuardedStep step(fileSystem, context.clock, SnapshotKind::kEdited,
                     shown.slot,
                     SurveySlot{now.record.description,
                                now.record.monoPath,
                                now.record.colorPath,
                                {}},
                     "nothing is installed");
    addChanges(step, context, shown, edit, now.record, now.bytes);
    const StepOutcome outcome = step.run();
    if (outcome.status.code() == StatusCode::kChangedElsewhere &&
        !outcome.changed && outcome.refusals.empty() &&
        attempt < kInstallTries) {
      continue;
    }
    if (!outcome.status.ok()) {
      errorLine(context, outcome.status.message());
      return Installed::kNotInstalled;
    }
    if (outcome.savedIntoNewVersion) {
      outLine(context, savedIntoNewVersionLine(shown.slot));
    }
    // A survey that held nothing keeps no snapshot: nothing to put back.
    std::string done = "Survey " + std::to_string(shown.slot) + " is edited";
    if (outcome.snapshot != 0) done += undoLine(outcome.snapshot);
    outLine(context, done + ".");
    return Installed::kDone;
  }
}

constexpr std::string_view kEmptyForm =
    "The form is empty: the edit is cancelled.";

// True when `form`, which has no fault of its own, changes something: an
// install of it is then an edit done.
bool changesSomething(const LoadedSurvey& survey, const FormReading& form) {
  return !checkSurveyForm(form, survey.record, survey.content, survey.content)
              .unchanged;
}

// Installs `form`; once it is installed, a report that cannot be written
// says that the edit is done.
Installed installForm(CommandContext& context, LoadedSurvey& survey,
                      const FormReading& form, std::vector<FormFault>& faults) {
  const bool changes = changesSomething(survey, form);
  const Installed installed = install(context, survey, form, faults);
  if (installed == Installed::kDone && changes) {
    context.doneWork = "the edit is done";
  }
  return installed;
}

int editFromInput(CommandContext& context, LoadedSurvey& survey) {
  std::string bytes;
  if (Status status = context.editor.readStandardInput(bytes, kMaxFormSize);
      !status.ok()) {
    errorLine(context,
              "Cannot read the form from standard input: " + status.message());
    return kCommandFailed;
  }
  FormReading form = readSurveyForm(bytes);
  if (!form.unreadable.empty()) {
    errorLine(context, form.unreadable + ": nothing is installed.");
    return kCommandFailed;
  }
  if (form.empty) {
    outLine(context, kEmptyForm);
    return kCommandDone;
  }
  std::vector<FormFault> faults;
  switch (installForm(context, survey, form, faults)) {
    case Installed::kDone:
      return kCommandDone;
    case Installed::kRefused:
      for (const FormFault& fault : faults)
        errorLine(context, faultLine(fault));
      errorLine(context, "The form is not installed.");
      return kCommandFailed;
    case Installed::kNotInstalled:
      break;
  }
  return kCommandFailed;
}

// Reads the form `path` back whole: editors save by writing a new file
// under the name, so it is opened anew.
Status readForm(FileSystem& fileSystem, const std::string& path,
                std::string& bytes) {
  bytes.clear();
  std::unique_ptr<ReadableFile> file;
  if (Status status = fileSystem.openForReading(path, file); !status.ok()) {
    return status;
  }
  std::string block(64 * 1024, '\0');
  for (;;) {
    std::size_t got = 0;
    if (Status status = file->read(block.data(), block.size(), got);
        !status.ok()) {
      return status;
    }
    if (got == 0) return Status();
    if (bytes.size() + got > kMaxFormSize) {
      return Status::failure(StatusCode::kOther,
                             "Larger than 80 MiB, the most a form may hold");
    }
    bytes.append(block.data(), got);
  }
}

// `path` as a shell takes it: quoted where it holds more than letters,
// digits and the marks of a plain path.
std::string shellWord(std::string_view path) {
  const bool plain =
      !path.empty() && path.find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuv"
                           "wxyz0123456789/._-+:,@%\\") == std::string::npos;
  if (plain) return std::string(path);
  std::string word = "'";
  for (char c : path)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The end of a line that keeps the form for the operator.
std::string keptFormText(int slot, const std::string& path) {
  return "; the form is kept in " + path + " (survey-maint edit " +
         std::to_string(slot) + " - < " + shellWord(path) + " installs it).";
}

std::string editorText(const EditorRun& run) {
  switch (run.outcome) {
    case EditorRun::Outcome::kExited:
      return "The editor (" + run.command + ") exited with status " +
             std::to_string(run.code);
    case EditorRun::Outcome::kKilled:
      return "The editor (" + run.command + ") was ended by signal " +
             std::to_string(run.code);
    case EditorRun::Outcome::kInterrupted:
      return "The editor (" + run.command + ") was interrupted";
    case EditorRun::Outcome::kEndedByStatus: {
      // As Windows names its statuses: 0x and eight hexadecimal digits.
      std::string digits;
      for (int shift = 28; shift >= 0; shift -= 4) {
        digits +=
            "0123456789ABCDEF"[(static_cast<unsigned>(run.code) >> shift) & 15];
      }
      return "The editor (" + run.command + ") was ended by status 0x" + digits;
    }
    case EditorRun::Outcome::kNotFound:
      return "The editor (" + run.command +
             ") was not found: set VISUAL or EDITOR to the one you use";
    case EditorRun::Outcome::kNotRun:
      break;
  }
  return "The editor (" + run.command + ") could not be run: " + run.reason;
}

// After a run of the editor that did not exit with 0: the form goes when
// it is as it was written, and is kept otherwise.
int editorFailed(CommandContext& context, const EditorRun& run,
                 const std::string& path, const std::string& kept,
                 bool unchanged) {
  if (unchanged) {
    context.editor.removeForm(path);
    errorLine(context, editorText(run) + ": nothing is installed.");
  } else {
    errorLine(context, editorText(run) + ": nothing is installed" + kept);
  }
  return kCommandFailed;
}

// Looks, before any typing, at every file an edit of `survey` could
// change, as question entry does at C: the question file, the user file
// where the survey has no question (an edit then empties it), SURVEY.DAT
// and whether a snapshot could be written. Writes each refusal's line;
// false when there was one.
bool lookBeforeTheEditor(CommandContext& context, LoadedSurvey& survey) {
  FormEdit anything;
  anything.questionsChanged = true;
  anything.record.description = survey.record.description + " ";
  GuardedStep step(context.fileSystem, context.clock, SnapshotKind::kEdited,
                   survey.slot,
                   SurveySlot{survey.record.description,
                              survey.record.monoPath,
                              survey.record.colorPath,
                              {}},
                   "the form is not opened");
  addChanges(step, context, survey, anything, survey.record, {});
  const std::vector<std::string> refusals = step.check();
  for (const std::string& line : refusals) errorLine(context, line);
  return refusals.empty();
}

int editInEditor(CommandContext& context, LoadedSurvey& survey) {
  FileSystem& fileSystem = context.fileSystem;
  if (!lookBeforeTheEditor(context, survey)) return kCommandFailed;
  const std::string written =
      writeSurveyForm(survey.slot, survey.record, survey.content);
  std::string path;
  if (Status status = context.editor.makeForm(
          "SURVEY" + twoDigitNumber(survey.slot) + "-form", written, path);
      !status.ok()) {
    errorLine(context, status.message());
    return kCommandFailed;
  }
  const std::string kept = keptFormText(survey.slot, path);
  for (;;) {
    EditorRun run = context.editor.edit(path);
    std::string bytes;
    Status read = readForm(fileSystem, path, bytes);
    if (run.outcome != EditorRun::Outcome::kExited || run.code != 0) {
      return editorFailed(context, run, path, kept,
                          read.ok() && bytes == written);
    }
    if (!read.ok()) {
      errorLine(context, "Cannot read the form " + path + ": " +
                             read.message() + ": nothing is installed.");
      return kCommandFailed;
    }
    FormReading form = readSurveyForm(bytes);
    if (!form.unreadable.empty()) {
      errorLine(context, form.unreadable + ": nothing is installed" + kept);
      return kCommandFailed;
    }
    if (form.empty) {
      context.editor.removeForm(path);
      outLine(context, kEmptyForm);
      return kCommandDone;
    }
    std::vector<FormFault> faults;
    switch (installForm(context, survey, form, faults)) {
      case Installed::kDone:
        context.editor.removeForm(path);
        return kCommandDone;
      case Installed::kNotInstalled:
        errorLine(context, "Nothing is installed" + kept);
        return kCommandFailed;
      case Installed::kRefused:
        break;
    }
    // The lines name the faults where the reopened form shows them, and
    // the form is reopened, or kept, as they number it.
    const ReopenedForm reopened = reopenedForm(bytes, faults);
    for (const FormFault& fault : reopened.faults) {
      errorLine(context, faultLine(fault));
    }
    if (Status status = context.editor.rewriteForm(path, reopened.bytes);
        !status.ok()) {
      errorLine(context, "Cannot write the form " + path + ": " +
                             status.message() + kept);
      return kCommandFailed;
    }
    context.output.writeOut("Edit the form again (Y/N)? ");
    std::optional<std::string> reply = context.editor.readReply();
    if (!reply || asciiUpperCase(*reply) != "Y") {
      if (!reply) context.output.writeOut("\n");
      errorLine(context, "Nothing is installed" + kept);
      return kCommandFailed;
    }
  }
}

// `form` as standard output shows it: line by line through shownText, the
// line ends kept.
std::string shownForm(std::string_view form, const CommandContext& context) {
  std::string out;
  while (!form.empty()) {
    const std::size_t end = form.find('\n');
    out += shownText(form.substr(0, end), context);
    if (end == std::string_view::npos) break;
    out += '\n';
    form.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

int runEdit(std::span<const std::string_view> arguments,
            CommandContext& context) {
  // An option in the place of N, or arguments the command does not take,
  // are a command line not understood; a number that is no survey's gets
  // a line of its own, as show gives it.
  if (arguments.empty() || arguments.size() > 2 ||
      arguments[0].starts_with('-')) {
    return kCommandUsage;
  }
  enum class Mode { kEditor, kPrint, kInput } mode = Mode::kEditor;
  if (arguments.size() == 2) {
    if (arguments[1] == "--print") {
      mode = Mode::kPrint;
    } else if (arguments[1] == "-") {
      mode = Mode::kInput;
    } else {
      return kCommandUsage;
    }
  }
  const int slot = surveyNumber(arguments[0]);
  if (slot == 0) return noSuchSurvey(arguments[0], context);
  LoadedSurvey survey;
  if (!loadSurvey(context, slot, survey)) return kCommandFailed;
  switch (mode) {
    case Mode::kPrint:
      // On a terminal its control bytes are shown, as show shows them;
      // piped, the form is as the editor would get it.
      context.output.writeOut(shownForm(
          writeSurveyForm(slot, survey.record, survey.content), context));
      return kCommandDone;
    case Mode::kInput:
      return editFromInput(context, survey);
    case Mode::kEditor:
      break;
  }
  return editInEditor(context, survey);
}

}  // namespace survey
