#include "undo/restore.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "files/failure_line.h"
#include "files/known_content.h"
#include "files/text_replacement.h"
#include "questions/question_file_reader.h"
#include "text/number_text.h"
#include "undo/slot_files.h"
#include "undo/snapshot_folder.h"
#include "undo/snapshot_trust.h"
#include "undo/step.h"

namespace survey {
namespace {

// Why the record of a snapshot may not go into SURVEY.DAT, or nullopt: a
// field holding a byte that would end it there, which the edit screen
// refuses in a reply too.
std::optional<std::string> refusedRecord(const SurveySlot& record) {
  const std::pair<const std::string*, std::string_view> fields[] = {
      {&record.description, "description"},
      {&record.monoPath, "MONO path"},
      {&record.colorPath, "COLOR path"},
  };
  const std::pair<char, std::string_view> bytes[] = {
      {',', "a comma"},
      {'\r', "a carriage return"},
      {'\n', "a line feed"},
      {'\0', "a NUL byte"},
  };
  for (const auto& [field, fieldName] : fields) {
    for (const auto& [byte, byteName] : bytes) {
      if (field->find(byte) != std::string::npos) {
        return "its " + std::string(fieldName) + " holds " +
               std::string(byteName);
      }
    }
  }
  return std::nullopt;
}

// How often an edit's undo reads the question file again when another
// writer (the door, counting a vote) changes it between the reading and
// the replacement.
constexpr int kUndoTries = 3;

// The slot of `snapshot` named as the survey list names it before a
// deletion, by the paths that name its bulletins.
SurveySlot namedSlot(const Snapshot& snapshot) {
  SurveyCatalog named;
  SurveySlot& slot = named.slot(snapshot.slot);
  slot.monoPath = snapshot.namedMono;
  slot.colorPath = snapshot.namedColor;
  nameSlot(named, snapshot.slot);
  return slot;
}

bool sameRecord(const SurveySlot& first, const SurveySlot& second) {
  return first.description == second.description &&
         first.monoPath == second.monoPath &&
         first.colorPath == second.colorPath;
}

const KeptFile* keptFileNamed(const Snapshot& snapshot, std::string_view name) {
  for (const KeptFile& file : snapshot.files) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

std::string answersText(TallySum sum) {
  return tallySumText(sum) + (sum == 1 ? " answer" : " answers");
}

// Why the answers of `now`, a question that has some, would go under a
// text they were not given to were `kept` (the question in its place in
// the snapshot, null where there is none) put back; empty when they
// would not.
std::string movedAnswers(const QuestionRecord* kept,
                         const QuestionRecord& now) {
  if (kept == nullptr) return "the snapshot keeps no question in its place";
  if (kept->text != now.text) {
    return "the snapshot keeps another text in its place";
  }
  if (kept->responses.size() != now.responses.size()) {
    return "the snapshot gives it " + std::to_string(kept->responses.size()) +
           " responses, not " + std::to_string(now.responses.size());
  }
  // A response whose text stands at another place in the snapshot.
  for (std::size_t i = 0; i < now.responses.size(); ++i) {
    if (kept->responses[i].text == now.responses[i].text) continue;
    for (std::size_t j = 0; j < kept->responses.size(); ++j) {
      if (j != i && kept->responses[j].text == now.responses[i].text) {
        return "the snapshot keeps its response " + std::to_string(i + 1) +
               " at another place";
      }
    }
  }
  return {};
}

// The lines of the question file that holds the questions of `kept` with
// the tallies of `now` where a question keeps its place and number of
// responses, each other tally 0.
void writeUndoneQuestions(TextReplacement& file,
                          const QuestionFileContent& kept,
                          const QuestionFileContent& now) {
  file.writeNumberLine(static_cast<unsigned>(kept.questions.size()));
  for (std::size_t k = 0; k < kept.questions.size(); ++k) {
    const QuestionRecord& question = kept.questions[k];
    const QuestionRecord* standing =
        k < now.questions.size() &&
                now.questions[k].responses.size() == question.responses.size()
            ? &now.questions[k]
            : nullptr;
    file.writeLine(
        question.text + "," +
        numberText(static_cast<unsigned>(question.responses.size())));
    for (std::size_t i = 0; i < question.responses.size(); ++i) {
      const std::uint64_t tally =
          standing != nullptr ? standing->responses[i].tally : 0;
      file.writeLine(question.responses[i].text + "," + std::to_string(tally));
    }
  }
}

// Why the file `file` of `snapshot` may not be written, or nullopt. Only
// the names a deletion or question entry of that slot would use are
// accepted, and none that stands for the catalogue or another slot's
// question or user file.
std::optional<std::string> refusedName(FileSystem& fileSystem,
                                       const Snapshot& snapshot,
                                       const KeptFile& file) {
  const SurveySlot slot = namedSlot(snapshot);
  // A name the slot gives two of its files (a bulletin path that is the
  // slot's own question file) is written as the one it may be.
  std::optional<std::string> refusal;
  for (const SlotFile& own :
       slotFiles(fileSystem, slot, snapshot.slot, SlotUse::kWritten)) {
    if (own.name != file.name) continue;
    if (!own.standsFor) return std::nullopt;
    refusal = protectedFileLine(file.name, *own.standsFor, "not restored");
  }
  if (refusal) return refusal;
  return "it names " + file.name + ", which is no file of survey " +
         std::to_string(snapshot.slot);
}

// One kept file of the snapshot restored, and whether its target holds
// the snapshot's bytes already, when it is left alone.
struct Target {
  const KeptFile* kept;
  bool unchanged = false;
};

// The line that refuses a plain restore whose newest snapshot, the last
// of `ids`, a restore kept: the way to undo that restore, and the newest
// snapshot that no restore kept.
std::string newestIsARestores(FileSystem& fileSystem,
                              const std::vector<unsigned>& ids) {
  const std::string id = std::to_string(ids.back());
  std::string line = "The newest snapshot, " + id +
                     ", is one a restore kept: survey-maint restore " + id +
                     " undoes that restore";
  for (auto it = ids.rbegin() + 1; it != ids.rend(); ++it) {
    Snapshot older;
    if (readSnapshot(fileSystem, *it, older).ok() &&
        older.kind != SnapshotKind::kRestoredOver) {
      line += ", and survey-maint restore " + std::to_string(*it) +
              " puts back the newest snapshot that is no restore's";
      break;
    }
  }
  return line + "; nothing restored";
}

}  // namespace

Status keptQuestions(const Snapshot& snapshot, ReadableFile& source,
                     QuestionFileContent& content) {
  content = QuestionFileContent();
  const KeptFile* file =
      keptFileNamed(snapshot, slotFileNames(snapshot.slot).questionFile);
  if (file == nullptr || file->missing) return Status();
  if (file->size > kMaxQuestionFileSize) {
    return Status::failure(StatusCode::kOther,
                           std::string(kQuestionFileTooLarge));
  }
  std::string bytes = file->bytes;
  if (bytes.empty()) {
    Status status =
        readKeptBytes(source, *file, [&bytes](std::string_view piece) {
          bytes.append(piece);
          return Status();
        });
    if (!status.ok()) return status;
  }
  content = parseQuestionFile(bytes);
  return Status();
}

std::vector<TextDifference> textDifferences(const SurveySlot& wasRecord,
                                            const SurveySlot& nowRecord,
                                            const QuestionFileContent& was,
                                            const QuestionFileContent& now) {
  std::vector<TextDifference> differences;
  auto compare = [&differences](std::string where,
                                std::optional<std::string> before,
                                std::optional<std::string> after) {
    if (before != after) {
      differences.push_back(
          {std::move(where), std::move(before), std::move(after)});
    }
  };
  compare("Description", wasRecord.description, nowRecord.description);
  compare("MONO path", wasRecord.monoPath, nowRecord.monoPath);
  compare("COLOR path", wasRecord.colorPath, nowRecord.colorPath);
  const std::size_t questions =
      std::max(was.questions.size(), now.questions.size());
  for (std::size_t k = 0; k < questions; ++k) {
    const QuestionRecord* before =
        k < was.questions.size() ? &was.questions[k] : nullptr;
    const QuestionRecord* after =
        k < now.questions.size() ? &now.questions[k] : nullptr;
    const std::string where = "Question " + std::to_string(k + 1);
    auto text = [](const QuestionRecord* question) {
      return question ? std::optional<std::string>(question->text)
                      : std::nullopt;
    };
    compare(where, text(before), text(after));
    const std::size_t responses =
        std::max(before ? before->responses.size() : 0,
                 after ? after->responses.size() : 0);
    for (std::size_t i = 0; i < responses; ++i) {
      auto response = [i](const QuestionRecord* question) {
        return question && i < question->responses.size()
                   ? std::optional<std::string>(question->responses[i].text)
                   : std::nullopt;
      };
      compare(where + ", response " + std::to_string(i + 1), response(before),
              response(after));
    }
  }
  return differences;
}

EditUndo planEditUndo(FileSystem& fileSystem, const Snapshot& snapshot,
                      ReadableFile& source) {
  EditUndo plan;
  if (Status status = keptQuestions(snapshot, source, plan.kept);
      !status.ok()) {
    plan.refusal =
        "the question file it keeps cannot be read: " + status.message();
    return plan;
  }
  if (plan.kept.departed()) {
    plan.refusal =
        "the question file it keeps departs from its format at "
        "line " +
        std::to_string(plan.kept.departureLine) + ": " + plan.kept.departure;
    return plan;
  }
  const std::string name = slotFileNames(snapshot.slot).questionFile;
  std::string bytes;
  Status read = readQuestionFile(fileSystem, name, plan.now, &bytes);
  if (read.code() == StatusCode::kNotFound) {
    plan.now = QuestionFileContent();
  } else if (!read.ok()) {
    plan.refusal =
        "cannot read " + name + " for its tallies: " + read.message();
    return plan;
  } else if (plan.now.departed()) {
    plan.refusal = name + " departs from its format at line " +
                   std::to_string(plan.now.departureLine) + ": " +
                   plan.now.departure + ", so its tallies cannot be kept";
    return plan;
  } else {
    plan.read = KnownContent{std::move(bytes), true};
  }
  // Answers stay under the texts they were given to.
  for (std::size_t k = 0; k < plan.now.questions.size(); ++k) {
    const QuestionRecord& question = plan.now.questions[k];
    const TallySum answers = tallyTotal(question);
    if (answers == 0) continue;
    const std::string why = movedAnswers(
        k < plan.kept.questions.size() ? &plan.kept.questions[k] : nullptr,
        question);
    if (why.empty()) continue;
    plan.refusal = "question " + std::to_string(k + 1) + " (" +
                   restoredCommas(question.text) + ") has " +
                   answersText(answers) + " now, and " + why +
                   ": they would count for a text they were not given to";
    return plan;
  }
  plan.textsOnly = !plan.kept.questions.empty();
  if (plan.textsOnly) {
    TextReplacement lines = TextReplacement::intoBytes(plan.bytes);
    writeUndoneQuestions(lines, plan.kept, plan.now);
    static_cast<void>(lines.close());  // It cannot fail.
  }
  return plan;
}

namespace {

// Adds `line` to the lines of `outcome`'s failure, the first its status.
void failWith(RestoreOutcome& outcome, std::string line,
              StatusCode code = StatusCode::kOther) {
  if (outcome.status.ok()) outcome.status = Status::failure(code, line);
  outcome.errorLines.push_back(std::move(line));
}

// Chooses the snapshot `wanted` (the newest without one), decides whether
// it is trusted, and reads it into `snapshot`, held open in `source`; then
// checks its record and the names of its files. Every refusal goes into
// `outcome`; false then.
bool chooseAndCheck(FileSystem& fileSystem, std::optional<unsigned> wanted,
                    RestoreOutcome& outcome, Snapshot& snapshot,
                    std::unique_ptr<ReadableFile>& source) {
  std::vector<unsigned> ids;
  if (Status status = listSnapshots(fileSystem, ids); !status.ok()) {
    failWith(outcome, status.message(), status.code());
    return false;
  }
  const unsigned id = wanted.value_or(ids.empty() ? 0 : ids.back());
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
    failWith(
        outcome,
        (ids.empty() ? "No snapshot is kept in "
                     : "No snapshot " + std::to_string(id) + " is kept in ") +
            std::string(kSnapshotFolder) + ": nothing restored",
        StatusCode::kNotFound);
    return false;
  }
  outcome.id = id;
  // Held open: the bytes put back are those of the snapshot judged.
  if (Status trusted = openTrustedSnapshot(fileSystem, id, snapshot, source);
      !trusted.ok()) {
    failWith(outcome, trusted.message(), trusted.code());
    return false;
  }
  // A plain restore never undoes a restore unasked: run twice, it would
  // empty what the first brought back.
  if (!wanted && snapshot.kind == SnapshotKind::kRestoredOver) {
    failWith(outcome, newestIsARestores(fileSystem, ids));
    return false;
  }
  const std::string refusedLine = "Cannot restore " + snapshotName(id) + ": ";
  if (std::optional<std::string> refusal = refusedRecord(snapshot.record)) {
    failWith(outcome, refusedLine + *refusal + "; nothing restored");
    return false;
  }
  for (const KeptFile& file : snapshot.files) {
    if (std::optional<std::string> refusal =
            refusedName(fileSystem, snapshot, file)) {
      failWith(outcome, refusedLine + *refusal + "; nothing restored");
    }
  }
  outcome.slot = snapshot.slot;
  return outcome.status.ok();
}

// What a restore of `snapshot` is to do with each file, read as the files
// stand now.
struct RestorePlan {
  RestorePlan(const Snapshot& kept, ReadableFile& from, SlotFile question,
              SlotFile user)
      : snapshot(kept),
        source(from),
        questionFile(std::move(question)),
        userFile(std::move(user)) {}

  const Snapshot& snapshot;
  ReadableFile& source;
  SlotFile questionFile, userFile;
  EditUndo undo;  // For an edit's snapshot.
  std::vector<Target> targets;
  SurveyCatalog catalog;  // SURVEY.DAT as it stands.
  KnownContent known;
  bool nothingToDo = true;

  // The question file an edit's undo writes from its texts and the
  // tallies now; the user file it keeps as it is.
  bool computed(const KeptFile& file) const {
    return undo.textsOnly && file.name == questionFile.name;
  }
  bool keptAsItIs(const KeptFile& file) const {
    return undo.textsOnly && file.name == userFile.name;
  }
};

// Fills `plan`'s targets, each file that holds the snapshot's bytes already
// left alone, and tells whether anything is to be done; reads SURVEY.DAT,
// made when it is missing as a load makes it. A failure is the line.
Status planTargets(FileSystem& fileSystem, RestorePlan& plan) {
  const Snapshot& snapshot = plan.snapshot;
  plan.targets.clear();
  plan.nothingToDo = true;
  for (const KeptFile& file : snapshot.files) {
    Target& target = plan.targets.emplace_back(Target{&file, false});
    if (plan.computed(file)) {
      target.unchanged =
          plan.undo.read.whole && plan.undo.read.bytes == plan.undo.bytes;
      continue;
    }
    if (plan.keptAsItIs(file)) continue;
    if (file.missing) {
      std::unique_ptr<ReadableFile> now;
      if (fileSystem.openForReading(file.name, now).code() !=
          StatusCode::kNotFound) {
        plan.nothingToDo = false;
      }
      continue;
    }
    if (!holdsKeptBytes(fileSystem, file.name, plan.source, file,
                        target.unchanged)
             .ok()) {
      target.unchanged = false;
    }
    if (!target.unchanged) plan.nothingToDo = false;
  }
  plan.catalog = SurveyCatalog();
  Status status = ensureExistsWithLine(fileSystem, kCatalogFileName);
  if (status.ok()) status = readCatalog(fileSystem, plan.catalog, &plan.known);
  if (!status.ok()) return status;
  if (!sameRecord(plan.catalog.slot(snapshot.slot), snapshot.record)) {
    plan.nothingToDo = false;
  }
  // For an edit's undo only the texts count, never the tallies.
  if (plan.undo.textsOnly && !textDifferences(snapshot.record, snapshot.record,
                                              plan.undo.kept, plan.undo.now)
                                  .empty()) {
    plan.nothingToDo = false;
  }
  return Status();
}

// The changes of `plan`'s step: each file, then the record last, so that
// a deleted survey appears only once its files are whole.
void addRestoreChanges(FileSystem& fileSystem, GuardedStep& step,
                       RestorePlan& plan, unsigned id) {
  const std::string sourceName = snapshotName(id);
  for (const Target& target : plan.targets) {
    const KeptFile& file = *target.kept;
    if (plan.keptAsItIs(file)) {
      std::unique_ptr<ReadableFile> now;
      std::uint64_t size = 0;
      if (fileSystem.openForReading(file.name, now).ok()) size = now->size();
      step.leaveAlone(file.name, size, plan.userFile.exempt);
    } else if (target.unchanged) {
      step.leaveAlone(file.name,
                      plan.computed(file) ? plan.undo.bytes.size() : file.size);
    } else if (plan.computed(file)) {
      step.replace(
          file.name, plan.questionFile.exempt, [&fileSystem, &file, &plan] {
            TextReplacement lines =
                TextReplacement::openForReplacing(fileSystem, file.name);
            lines.replaceOnlyIfStill(plan.undo.read);
            writeUndoneQuestions(lines, plan.undo.kept, plan.undo.now);
            return lines.close();
          });
    } else if (file.missing) {
      step.removeIfEmpty(file.name);
    } else {
      step.putBack(file, plan.source, sourceName);
    }
  }
  step.saveRecord([&fileSystem, &plan](bool& reread) {
    const int number = plan.snapshot.slot;
    SurveySlot& slot = plan.catalog.slot(number);
    slot.description = plan.snapshot.record.description;
    slot.monoPath = plan.snapshot.record.monoPath;
    slot.colorPath = plan.snapshot.record.colorPath;
    return saveSlotChange(fileSystem, plan.catalog, plan.known, number, reread);
  });
}

// Reports into `outcome` what the step `done` did with each file: what it
// wrote, and what a file put back held where it grew since the snapshot,
// as the restore's own snapshot keeps it.
void reportFiles(FileSystem& fileSystem, const RestorePlan& plan,
                 const StepOutcome& done, RestoreOutcome& outcome) {
  outcome.undoId = done.snapshot;
  outcome.recordRestored = done.recordSaved;
  outcome.savedIntoNewVersion = done.savedIntoNewVersion;
  if (done.recordSaved) outcome.description = plan.snapshot.record.description;
  // Files put back as they stood after a failure were not restored.
  if (!done.status.ok() && !done.changed) return;
  Snapshot own;
  if (done.snapshot == 0 ||
      !readSnapshot(fileSystem, done.snapshot, own).ok()) {
    own = Snapshot();
  }
  using Action = RestoredFile::Action;
  for (const StepFileResult& file : done.files) {
    Action action = Action::kWritten;
    std::uint64_t bytes = file.bytes;
    std::uint64_t dropped = 0;
    const KeptFile* kept = keptFileNamed(plan.snapshot, file.name);
    switch (file.action) {
      case StepFileResult::Action::kChanged:
        if (kept != nullptr && plan.computed(*kept)) {
          bytes = plan.undo.bytes.size();
        } else if (const KeptFile* before = keptFileNamed(own, file.name);
                   kept != nullptr && before != nullptr && !before->missing &&
                   before->size > kept->size) {
          dropped = before->size;
        }
        break;
      case StepFileResult::Action::kUnchanged:
        action = kept != nullptr && plan.keptAsItIs(*kept) ? Action::kKept
                                                           : Action::kUnchanged;
        break;
      case StepFileResult::Action::kLeftMissing:
        action = Action::kLeftMissing;
        break;
      case StepFileResult::Action::kLeftAsItIs:
        action = Action::kLeftAsItIs;
        break;
      case StepFileResult::Action::kRemoved:
        action = Action::kRemoved;
        break;
      case StepFileResult::Action::kSpared:
      case StepFileResult::Action::kFailed:
        continue;
    }
    outcome.files.push_back({file.name, action, static_cast<std::size_t>(bytes),
                             file.reason, dropped});
  }
}

}  // namespace

RestoreOutcome restoreSnapshot(FileSystem& fileSystem, Clock& clock,
                               std::optional<unsigned> wanted) {
  RestoreOutcome outcome;
  Snapshot snapshot;
  std::unique_ptr<ReadableFile> source;
  if (!chooseAndCheck(fileSystem, wanted, outcome, snapshot, source)) {
    return outcome;
  }
  const unsigned id = outcome.id;
  const int number = snapshot.slot;
  const bool edited = snapshot.kind == SnapshotKind::kEdited;
  const SurveySlot named = namedSlot(snapshot);
  RestorePlan plan{snapshot, *source,
                   slotFile(fileSystem, named, number,
                            SlotFile::Role::kQuestionFile, SlotUse::kWritten),
                   slotFile(fileSystem, named, number,
                            SlotFile::Role::kUserFile, SlotUse::kWritten)};
  for (int attempt = 1;; ++attempt) {
    // An edit is undone over the tallies counted since.
    if (edited) {
      plan.undo = planEditUndo(fileSystem, snapshot, *source);
      if (!plan.undo.refusal.empty()) {
        failWith(outcome, "Cannot restore " + snapshotName(id) + ": " +
                              plan.undo.refusal + "; nothing restored");
        return outcome;
      }
    }
    outcome.textsOnly = plan.undo.textsOnly;
    if (Status status = planTargets(fileSystem, plan); !status.ok()) {
      failWith(outcome, status.message() + ": nothing restored", status.code());
      return outcome;
    }
    if (plan.nothingToDo) {
      outcome.unchanged = true;
      return outcome;
    }
    // The survey as it stands now is kept first, so that this restore can
    // be undone in turn. An edit's undo keeps a snapshot of an edit, which
    // undoes it again with the texts alone.
    GuardedStep step(
        fileSystem, clock,
        edited ? SnapshotKind::kEdited : SnapshotKind::kRestoredOver, number,
        plan.catalog.slot(number), "nothing restored");
    if (!edited) {
      step.nameBulletinsBy(
          SurveySlot{"", snapshot.namedMono, snapshot.namedColor, ""});
    }
    step.spareSnapshot(id);
    addRestoreChanges(fileSystem, step, plan, id);
    const StepOutcome done = step.run();
    // A vote counted between the reading and the replacement: the texts
    // go over the new tallies.
    if (plan.undo.textsOnly &&
        done.status.code() == StatusCode::kChangedElsewhere && !done.changed &&
        done.refusals.empty() && attempt < kUndoTries) {
      continue;
    }
    reportFiles(fileSystem, plan, done, outcome);
    for (const std::string& line : done.refusals) failWith(outcome, line);
    if (done.refusals.empty() && !done.status.ok()) {
      failWith(outcome, done.status.message(), done.status.code());
    }
    return outcome;
  }
}

}  // namespace survey
