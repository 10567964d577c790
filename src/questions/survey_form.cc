#include "questions/survey_form.h"

#include <algorithm>

#include "questions/question_file.h"
#include "text/number_text.h"
#include "text/utf8.h"

namespace survey {
namespace {

constexpr std::string_view kDescriptionLabel = "Description:";
constexpr std::string_view kMonoLabel = "MONO bulletin:";
constexpr std::string_view kColorLabel = "COLOR bulletin:";
constexpr std::string_view kQuestionLabel = "Question:";
constexpr std::string_view kResponseLabel = "Response:";
constexpr std::string_view kLastLabel = "Last response (fixed):";
constexpr std::string_view kTallyComment = "# tally:";
// The comments of an earlier reading's faults, at the form's top.
constexpr std::string_view kFaultComment = "#! ";
// The mark after a text that ends in a blank or in the mark itself.
constexpr char kEndMark = '|';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The end-of-file mark of DOS editors, passed over as show passes it.
constexpr char kEndOfFileMark = '\x1A';

// Every line here has to start with #, because the reader faults any other line that is not blank
// and has no label.
constexpr std::string_view kHeader =
    "# Change the texts after the labels, then save and quit the editor.\n"
    "# Lines that start with # are comments: they are not read.\n"
    "# A text runs from the blank after its label to the end of its line,\n"
    "# commas, blanks and a leading # included. A text that ends in a blank\n"
    "# or in | is written with one | more at its end, which is not part of\n"
    "# it: so an editor that strips blanks at line ends cannot change it.\n"
    "# The description and the bulletin paths may hold no comma.\n"
    "# A question with answers keeps its place and its number of responses:\n"
    "# change its texts only. A question without answers may be changed\n"
    "# freely, or removed where no question after it has answers. A new\n"
    "# question goes at the end: \"Question:\", then up to eight "
    "\"Response:\"\n"
    "# lines; \"Other ...\" follows them. Ten questions at most.\n"
    "# The tallies are shown, not edited: the survey door keeps them.\n"
    "# Saved unchanged, the form changes nothing; emptied, it cancels.\n";

// Commented out, so a form without questions that is saved unchanged reads back as having no
// questions.
constexpr std::string_view kExample =
    "\n"
    "# This survey has no questions yet. For example (without the #):\n"
    "# Question: Best pet, cat or dog?\n"
    "# Response: Cat\n"
    "# Response: Dog\n";

// An empty text needs no mark: addLabelled writes the bare label for it, and labelledText reads
// that back as empty.
bool endsInBlankOrMark(std::string_view text) {
  if (text.empty()) return false;
  const char last = text.back();
  return last == ' ' || last == '\t' || last == kEndMark;
}

void addLabelled(std::string& out, std::string_view label,
                 std::string_view text) {
  out += label;
  if (!text.empty()) {
    out += ' ';
    out += text;
    // The reader drops one mark, so a text that already ends in one needs a second. The text "a|"
    // is written as "a||" and read back as "a|"; "Yes " is written as "Yes |" and keeps its blank.
    if (endsInBlankOrMark(text)) out += kEndMark;
  }
  out += '\n';
}

// Takes the number as text and picks the singular for "1" alone, so zero reads "0 answers".
std::string plural(const std::string& n, std::string_view one,
                   std::string_view many) {
  return n + " " + std::string(n == "1" ? one : many);
}

std::string answersText(const QuestionRecord& question) {
  return plural(tallySumText(tallyTotal(question)), "answer", "answers");
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Allows labels and comments to be indented. Blanks after the label are left to labelledText,
// which treats the first of them as the separator and keeps the rest as text.
std::string_view withoutLeadingBlanks(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t");
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

// The text after `label` on `line`: one blank after the label is the
// separator, and one end mark at its end is dropped.
std::string labelledText(std::string_view line, std::string_view label) {
  // The caller must have matched the label at the start of the line already; the text is cut by
  // length without another test.
  std::string_view text = line.substr(label.size());
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.back() == kEndMark) text.remove_suffix(1);
  return std::string(text);
}

// The fault of a record text that SURVEY.DAT cannot hold, or empty. A
// form's line holds no CR: a lone CR ends it.
std::string recordTextFault(std::string_view text, std::string_view what) {
  if (text.find(',') != std::string_view::npos) {
    return std::string(what) +
           " holds a comma, which would split its entry in SURVEY.DAT";
  }
  if (text.find('\0') != std::string_view::npos) {
    return std::string(what) +
           " holds a NUL byte, which the program's files cannot hold";
  }
  return {};
}

// The fault of a question or response text that the question file cannot
// hold, or empty: a NUL byte, at which the survey door would cut it short.
std::string questionTextFault(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return "the text holds a NUL byte, at which the survey door would cut "
           "it short";
  }
  return {};
}

// ASCII bytes are stepped over one at a time; at any other byte a sequence length of 0 ends the
// walk as invalid. An empty text is valid.
bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (std::size_t length = utf8SequenceLength(text, i); length != 0) {
      i += length;
    } else {
      return false;
    }
  }
  return true;
}

// `stored`, a question or response text, as the form shows it: a byte BF
// that is no part of a UTF-8 letter is the comma it stands for; one that
// ends a letter ("п" is D0 BF) stays, so that the editor shows the letter.
std::string shownText(std::string_view stored) {
  std::string out(stored);
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t length = utf8SequenceLength(out, i);
    if (length != 0) {
      i += length;
      continue;
    }
    if (out[i] == kCommaSubstitute) out[i] = ',';
    ++i;
  }
  return out;
}

// The eight-bit character sets an editor may take a form for, or save it
// in, and their letters from 0x80 up.
struct EightBitCharset {
  std::string_view name;
  char32_t letters[128];
};

constexpr EightBitCharset kCodePage437 = {
    "code page 437",
    {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA,
     0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6,
     0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC,
     0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
     0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC,
     0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
     0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B,
     0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
     0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
     0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
     0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
     0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
     0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
     0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
     0x25A0, 0x00A0}};

constexpr EightBitCharset latinCharset(std::string_view name, bool windows) {
  // Code page 1252 gives 0x80 to 0x9F letters of its own (five of them
  // none, taken as the C1 control of their number); Latin-1 gives every
  // byte the code point of its value.
  constexpr char32_t kWindows[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  EightBitCharset charset = {name, {}};
  for (int i = 0; i < 128; ++i) {
    charset.letters[i] =
        windows && i < 32 ? kWindows[i] : static_cast<char32_t>(0x80 + i);
  }
  return charset;
}

constexpr EightBitCharset kLatin1 = latinCharset("Latin-1", false);
constexpr EightBitCharset kCodePage1252 = latinCharset("code page 1252", true);
constexpr const EightBitCharset* kEightBitCharsets[] = {&kCodePage437, &kLatin1,
                                                        &kCodePage1252};

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the valid UTF-8 sequence of `length` bytes at `at`.
char32_t utf8Letter(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[at + i]));
  };
  char32_t c = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// The bytes of `text` above 127, in order.
std::string highBytes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 127) out += c;
  }
  return out;
}

// `high`, bytes above 127, read in `charset` and written in UTF-8.
std::string toUtf8(std::string_view high, const EightBitCharset& charset) {
  std::string out;
  for (char c : high) {
    appendUtf8(out, charset.letters[static_cast<unsigned char>(c) - 0x80]);
  }
  return out;
}

// `high`, valid UTF-8 of letters above 127, written in `charset`; nullopt
// where a letter has no byte there.
std::optional<std::string> fromUtf8(std::string_view high,
                                    const EightBitCharset& charset) {
  std::string out;
  for (std::size_t i = 0; i < high.size();) {
    const std::size_t length = utf8SequenceLength(high, i);
    const char32_t letter = utf8Letter(high, i, length);
    const auto* at = std::find(std::begin(charset.letters),
                               std::end(charset.letters), letter);
    if (at == std::end(charset.letters)) return std::nullopt;
    out += static_cast<char>(0x80 + (at - std::begin(charset.letters)));
    i += length;
  }
  return out;
}

// How an editor re-encoded `stored` into `typed`: "from code page 437 to
// UTF-8" when the bytes above 127 of `typed` are those of `stored`
// converted between an eight-bit character set and UTF-8, whatever else
// changed; empty when they are not, which makes the change the operator's.
std::string reencoding(std::string_view stored, std::string_view typed) {
  const std::string was = highBytes(stored), now = highBytes(typed);
  if (was.empty() || was == now) return {};
  for (const EightBitCharset* charset : kEightBitCharsets) {
    if (toUtf8(was, *charset) == now) {
      return "from " + std::string(charset->name) + " to UTF-8";
    }
  }
  if (!validUtf8(was)) return {};
  for (const EightBitCharset* charset : kEightBitCharsets) {
    if (fromUtf8(was, *charset) == now) {
      return "from UTF-8 to " + std::string(charset->name);
    }
  }
  return {};
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The fault of `typed`, the form's text in the place of `stored`, whose
// bytes an editor changed in reading or saving the form; empty when the
// change is the operator's. `withMark`: the form came back with a UTF-8
// byte order mark.
std::string bytesFault(std::string_view stored, std::string_view typed,
                       bool withMark) {
  if (stored == typed) return {};
  if (const std::string how = reencoding(stored, typed); !how.empty()) {
    const std::string saved =
        how.ends_with("UTF-8")
            ? std::string(withMark ? "UTF-8 with a byte order mark" : "UTF-8")
            : how.substr(how.rfind(" to ") + 4);
    return "the text's bytes above 127 are the stored ones converted " + how +
           ": the editor saved the form as " + saved +
           "; save it in the bytes it was given";
  }
  if (!validUtf8(stored) && countOf(typed, kReplacementCharacter) >
                                countOf(stored, kReplacementCharacter)) {
    return "the text holds the replacement character (EF BF BD) where the "
           "stored text holds a byte that is no UTF-8: the editor could not "
           "read the byte; save the form in the bytes it was given (a "
           "Latin-1 or binary mode)";
  }
  return {};
}

// The question file's questions in the form's terms.
struct ShownQuestion {
  std::string text;                    // As the form shows it.
  std::vector<std::string> responses;  // Typed: all but the last.
  std::optional<std::string> last;     // As the form shows it.
  std::vector<std::uint64_t> tallies;  // Of every response, the last too.
};

ShownQuestion shownQuestion(const QuestionRecord& record) {
  ShownQuestion shown;
  shown.text = shownText(record.text);
  for (std::size_t i = 0; i + 1 < record.responses.size(); ++i) {
    shown.responses.push_back(shownText(record.responses[i].text));
  }
  if (!record.responses.empty()) {
    shown.last = shownText(record.responses.back().text);
  }
  for (const ResponseRecord& response : record.responses) {
    shown.tallies.push_back(response.tally);
  }
  return shown;
}

// `typed` as stored: `stored` itself when the text is the one shown; a
// typed comma is the comma substitute.
std::string storedText(const std::string& typed, const std::string* stored) {
  if (stored != nullptr && shownText(*stored) == typed) return *stored;
  std::string text = typed;
  replaceCommas(text);
  return text;
}

// The next line of `bytes` from `at`, without its end (LF, CR LF or a lone
// CR); `at` moves past it.
std::string_view nextLine(std::string_view bytes, std::size_t& at) {
  const std::size_t end = bytes.find_first_of("\r\n", at);
  if (end == std::string_view::npos) {
    const std::string_view line = bytes.substr(at);
    at = bytes.size();
    return line;
  }
  const std::string_view line = bytes.substr(at, end - at);
  at = end + 1;
  if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  return line;
}

// The line end of `bytes`: that of its first line, LF where it has none.
std::string_view lineEndOf(std::string_view bytes) {
  const std::size_t end = bytes.find_first_of("\r\n");
  if (end == std::string_view::npos || bytes[end] == '\n') return "\n";
  return end + 1 < bytes.size() && bytes[end + 1] == '\n' ? "\r\n" : "\r";
}

// True when `bytes` is UTF-16: a byte order mark of it, or a first letter
// below 0x80 beside a NUL byte.
bool isUtf16(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return true;
  }
  return bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0');
}

}  // namespace

std::string faultLine(const FormFault& fault) {
  if (fault.line == 0) return fault.text;
  return "line " + std::to_string(fault.line) + ": " + fault.text;
}

std::string writeSurveyForm(int slot, const FormRecord& record,
                            const QuestionFileContent& content) {
  std::string out = "# Survey " + std::to_string(slot) +
                    ", as survey-maint edit " + std::to_string(slot) +
                    " wrote it.\n";
  out += kHeader;
  out += '\n';
  addLabelled(out, kDescriptionLabel, record.description);
  addLabelled(out, kMonoLabel, record.monoPath);
  addLabelled(out, kColorLabel, record.colorPath);
  if (content.questions.empty()) {
    out += kExample;
    return out;
  }
  std::size_t k = 0;
  for (const QuestionRecord& question : content.questions) {
    out += "\n# Question " + std::to_string(++k) + ": " +
           answersText(question) + "\n";
    addLabelled(out, kQuestionLabel, shownText(question.text));
    for (std::size_t i = 0; i < question.responses.size(); ++i) {
      const ResponseRecord& response = question.responses[i];
      const bool last = i + 1 == question.responses.size();
      addLabelled(out, last ? kLastLabel : kResponseLabel,
                  shownText(response.text));
      out += std::string(kTallyComment) + " " + std::to_string(response.tally) +
             "\n";
    }
  }
  return out;
}

namespace {

// Reads a form line by line into a FormReading.
class FormReader {
 public:
  explicit FormReader(FormReading& form) : form_(form) {}

  // Reads line `number`.
  void read(std::string_view line, std::size_t number) {
    number_ = number;
    if (isBlank(line)) return;
    const std::string_view body = withoutLeadingBlanks(line);
    if (body.front() == '#') {
      readComment(body);
    } else {
      form_.empty = false;
      tallyMayFollow_ = false;
      readLabelled(body);
    }
  }

  // The faults of the form as a whole, once every line is read.
  void finish() {
    if (form_.empty) return;
    number_ = 0;
    if (!sawDescription_) fault("the form has no \"Description:\" line");
    if (!sawMono_) fault("the form has no \"MONO bulletin:\" line");
    if (!sawColor_) fault("the form has no \"COLOR bulletin:\" line");
    std::stable_sort(
        form_.faults.begin(), form_.faults.end(),
        [](const FormFault& a, const FormFault& b) { return a.line < b.line; });
  }

 private:
  void fault(std::string text) {
    form_.faults.push_back({number_, std::move(text)});
  }

  // A comment; a tally comment right after a response is its tally.
  void readComment(std::string_view body) {
    if (tallyMayFollow_ && body.starts_with(kTallyComment)) {
      form_.questions.back().shownTallies.back() =
          wholeNumberIn(body.substr(kTallyComment.size()), " \t");
      form_.questions.back().tallyLines.back() = number_;
    }
    tallyMayFollow_ = false;
  }

  void readLabelled(std::string_view body) {
    if (body.starts_with(kDescriptionLabel)) {
      readRecord(sawDescription_, form_.descriptionLine,
                 form_.record.description, kDescriptionLabel, "the description",
                 body);
    } else if (body.starts_with(kMonoLabel)) {
      readRecord(sawMono_, form_.monoLine, form_.record.monoPath, kMonoLabel,
                 "the MONO bulletin path", body);
    } else if (body.starts_with(kColorLabel)) {
      readRecord(sawColor_, form_.colorLine, form_.record.colorPath,
                 kColorLabel, "the COLOR bulletin path", body);
    } else if (body.starts_with(kQuestionLabel)) {
      readQuestion(body);
    } else if (body.starts_with(kResponseLabel) ||
               body.starts_with(kLastLabel)) {
      readResponse(body);
    } else {
      fault(
          "the line has no label of the form (Description:, MONO "
          "bulletin:, COLOR bulletin:, Question:, Response:); a comment "
          "starts with #");
    }
  }

  void readRecord(bool& saw, std::size_t& line, std::string& field,
                  std::string_view label, std::string_view what,
                  std::string_view body) {
    if (saw) {
      fault("a second " + std::string(label) + " line: the form has one");
      return;
    }
    saw = true;
    line = number_;
    field = labelledText(body, label);
    if (std::string refusal = recordTextFault(field, what); !refusal.empty()) {
      fault(std::move(refusal));
    }
  }

  void readQuestion(std::string_view body) {
    FormQuestion question;
    question.text = labelledText(body, kQuestionLabel);
    question.line = number_;
    if (question.text.empty()) {
      fault("the question has no text");
    } else if (std::string refusal = questionTextFault(question.text);
               !refusal.empty()) {
      fault(std::move(refusal));
    }
    form_.questions.push_back(std::move(question));
  }

  void readResponse(std::string_view body) {
    const bool last = body.starts_with(kLastLabel);
    std::string text = labelledText(body, last ? kLastLabel : kResponseLabel);
    if (form_.questions.empty()) {
      fault("a response before the first \"Question:\" line");
      return;
    }
    FormQuestion& question = form_.questions.back();
    if (question.last) {
      fault(last ? "a second last response: a question has one"
                 : "a response after the question's last response");
      return;
    }
    if (std::string refusal = questionTextFault(text); !refusal.empty()) {
      fault(std::move(refusal));
    }
    if (last) {
      question.last = std::move(text);
      question.lastLine = number_;
    } else {
      question.responses.push_back(std::move(text));
      question.responseLines.push_back(number_);
    }
    question.shownTallies.emplace_back();
    question.tallyLines.push_back(0);
    tallyMayFollow_ = true;
  }

  FormReading& form_;
  std::size_t number_ = 0;
  bool sawDescription_ = false, sawMono_ = false, sawColor_ = false;
  // Right after a response line, for its tally comment.
  bool tallyMayFollow_ = false;
};

}  // namespace

FormReading readSurveyForm(std::string_view bytes) {
  FormReading form;
  if (isUtf16(bytes)) {
    form.unreadable =
        "The form is saved as UTF-16, which the program does not read: save "
        "it in the bytes it was given (UTF-8 or the survey's own)";
    return form;
  }
  if (bytes.ends_with(kEndOfFileMark)) bytes.remove_suffix(1);
  if (bytes.starts_with(kByteOrderMark)) {
    form.byteOrderMark = true;
    bytes.remove_prefix(kByteOrderMark.size());
  }
  form.empty = true;
  FormReader reader(form);
  std::size_t number = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    reader.read(nextLine(bytes, at), ++number);
  }
  reader.finish();
  return form;
}

ReopenedForm reopenedForm(std::string_view bytes,
                          const std::vector<FormFault>& faults) {
  const std::string_view end = lineEndOf(bytes);
  std::size_t dropped = 0;
  while (bytes.starts_with(kFaultComment)) {
    std::size_t at = 0;
    nextLine(bytes, at);
    bytes.remove_prefix(at);
    ++dropped;
  }
  ReopenedForm reopened;
  const std::size_t added = faults.size() + 1;
  reopened.bytes = std::string(kFaultComment) +
                   "The form was not installed. Mend what these lines name:" +
                   std::string(end);
  for (FormFault fault : faults) {
    if (fault.line != 0) fault.line = fault.line - dropped + added;
    reopened.bytes +=
        std::string(kFaultComment) + faultLine(fault) + std::string(end);
    reopened.faults.push_back(std::move(fault));
  }
  reopened.bytes += bytes;
  return reopened;
}

bool sameQuestionLayout(const QuestionFileContent& shown,
                        const QuestionFileContent& now) {
  if (shown.questions.size() != now.questions.size()) return false;
  for (std::size_t k = 0; k < shown.questions.size(); ++k) {
    if (shown.questions[k].responses.size() !=
        now.questions[k].responses.size()) {
      return false;
    }
  }
  return true;
}

namespace {

// What the check of a form works on, and the edit it fills in.
struct FormCheck {
  const FormReading& form;
  const QuestionFileContent& now;
  std::vector<ShownQuestion> before;  // The questions as the form showed them.
  FormEdit& edit;

  void fault(std::size_t line, std::string text) {
    edit.faults.push_back({line, std::move(text)});
  }
  void checkBytes(std::string_view stored, std::string_view typed,
                  std::size_t line) {
    if (std::string text = bytesFault(stored, typed, form.byteOrderMark);
        !text.empty()) {
      fault(line, std::move(text));
    }
  }
  bool answered(std::size_t k) const {
    return k < now.questions.size() && tallyTotal(now.questions[k]) != 0;
  }
  std::string hasAnswers(std::size_t k) const {
    return "question " + std::to_string(k + 1) + " has " +
           answersText(now.questions[k]);
  }
};

constexpr std::string_view kResponsesKeepTheirPlace =
    ": its responses keep their place; change their texts only";

// Refuses a moved response of answered question k, whose form has as many
// responses as it had, and gives a notice for a tally comment changed
// otherwise. A response has moved when its text is the stored text of
// another of its responses while its own stands elsewhere, or when the
// tally comment under it holds another's tally and not its own.
void checkResponseOrder(FormCheck& check, std::size_t k) {
  const FormQuestion& question = check.form.questions[k];
  const ShownQuestion& was = check.before[k];
  const bool answered = check.answered(k);
  const std::size_t count = question.responses.size();
  auto holds = [](const std::vector<std::string>& texts, std::size_t except,
                  const std::string& text) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i != except && texts[i] == text) return i + 1;
    }
    return std::size_t{0};
  };
  for (std::size_t r = 0; answered && r < count; ++r) {
    const std::string& typed = question.responses[r];
    if (typed == was.responses[r]) continue;
    const std::size_t other = holds(was.responses, r, typed);
    if (other != 0 && holds(question.responses, r, was.responses[r]) != 0) {
      check.fault(question.responseLines[r],
                  check.hasAnswers(k) + ": response " + std::to_string(r + 1) +
                      " holds the text of response " + std::to_string(other) +
                      ", moved" + std::string(kResponsesKeepTheirPlace));
      return;
    }
  }
  for (std::size_t r = 0;
       r < question.shownTallies.size() && r < was.tallies.size(); ++r) {
    const std::optional<std::uint64_t>& tally = question.shownTallies[r];
    if (!tally || *tally == was.tallies[r]) continue;
    const auto other =
        std::find(was.tallies.begin(), was.tallies.end(), *tally);
    if (answered && other != was.tallies.end()) {
      check.fault(question.tallyLines[r],
                  check.hasAnswers(k) + ": the tally under response " +
                      std::to_string(r + 1) + " is that of response " +
                      std::to_string(other - was.tallies.begin() + 1) +
                      ", moved" + std::string(kResponsesKeepTheirPlace));
      return;
    }
    check.edit.notices.push_back(
        {question.tallyLines[r],
         "a tally is the survey door's to keep: the change to " +
             std::to_string(*tally) +
             " is ignored (SURVEY.DOC, section 5, says how to set one by "
             "hand)"});
  }
}

// Checks question k of the form against the question it stands in place
// of, if any; returns the rows it takes.
std::size_t checkQuestion(FormCheck& check, std::size_t k) {
  const FormQuestion& question = check.form.questions[k];
  const std::string number = std::to_string(k + 1);
  if (k == static_cast<std::size_t>(kMaxQuestions)) {
    check.fault(question.line,
                "a survey holds at most ten questions: this is the eleventh");
  }
  const bool existing = k < check.before.size();
  const ShownQuestion* was = existing ? &check.before[k] : nullptr;
  const bool sameCount =
      existing && question.responses.size() == was->responses.size();
  if (check.answered(k) && !sameCount) {
    check.fault(question.line,
                check.hasAnswers(k) + std::string(kResponsesKeepTheirPlace));
  } else if (!sameCount && question.responses.size() >
                               static_cast<std::size_t>(kMaxTypedResponses)) {
    check.fault(question.line,
                "question " + number + " has " +
                    std::to_string(question.responses.size()) +
                    " responses: a question holds at most eight, and "
                    "\"Other ...\" after them");
  }
  const std::optional<std::string> fixed =
      existing ? was->last : std::optional<std::string>(kOtherResponse);
  if (question.last && question.last != fixed) {
    check.fault(question.lastLine,
                fixed ? "the last response of question " + number +
                            " is fixed: \"" + *fixed + "\""
                      : "question " + number + " has no fixed last response");
  }
  if (existing) {
    check.checkBytes(was->text, question.text, question.line);
    for (std::size_t r = 0;
         r < std::min(question.responses.size(), was->responses.size()); ++r) {
      check.checkBytes(was->responses[r], question.responses[r],
                       question.responseLines[r]);
    }
    if (sameCount) checkResponseOrder(check, k);
  }
  return question.responses.size() + (fixed ? 1 : 0);
}

// Refuses an answered question that the form moves: its place holds the
// stored text of another question, or its own text stands in another
// place while its place holds another text.
void checkQuestionPlaces(FormCheck& check) {
  const std::vector<FormQuestion>& questions = check.form.questions;
  const std::size_t both = std::min(questions.size(), check.before.size());
  for (std::size_t j = 0; j < both; ++j) {
    if (!check.answered(j) || questions[j].text == check.before[j].text) {
      continue;
    }
    std::string moved;
    std::size_t line = questions[j].line;
    for (std::size_t i = 0; i < check.before.size() && moved.empty(); ++i) {
      if (i != j && check.before[i].text == questions[j].text) {
        moved =
            "the form gives it the text of question " + std::to_string(i + 1);
      }
    }
    for (std::size_t k = 0; k < questions.size() && moved.empty(); ++k) {
      const bool keptItsOwn =
          k < check.before.size() && questions[k].text == check.before[k].text;
      if (k != j && !keptItsOwn && questions[k].text == check.before[j].text) {
        moved = "the form moves it to question " + std::to_string(k + 1);
        line = questions[k].line;
      }
    }
    if (moved.empty()) continue;
    check.fault(line, check.hasAnswers(j) + ": " + moved +
                          "; it keeps its place, so no question before it "
                          "may be removed or moved");
  }
}

// The faults of the form as a whole: too few questions, none, too many
// responses.
void checkWholeForm(FormCheck& check, const QuestionFileContent& shown,
                    std::size_t rows) {
  std::size_t lastAnswered = 0;
  for (std::size_t k = 0; k < check.now.questions.size(); ++k) {
    if (check.answered(k)) lastAnswered = k + 1;
  }
  if (check.form.questions.size() < lastAnswered) {
    check.fault(0, check.hasAnswers(lastAnswered - 1) +
                       ": it keeps its place, so neither it nor a question "
                       "before it may be removed");
  }
  if (check.form.questions.empty() && !shown.questions.empty()) {
    check.fault(0,
                "the form removes every question: that is a deletion, not an "
                "edit");
  }
  if (rows > static_cast<std::size_t>(kResponseRows)) {
    check.fault(0, "the questions hold " + std::to_string(rows) +
                       " responses: a survey holds at most " +
                       std::to_string(kResponseRows));
  }
}

bool questionsDiffer(const FormReading& form,
                     const std::vector<ShownQuestion>& before) {
  if (form.questions.size() != before.size()) return true;
  for (std::size_t k = 0; k < before.size(); ++k) {
    const FormQuestion& question = form.questions[k];
    if (question.text != before[k].text ||
        question.responses != before[k].responses ||
        (question.last && question.last != before[k].last)) {
      return true;
    }
  }
  return false;
}

// The note under a text the edit installs that holds the byte BF, which
// the door reads as a comma, as question entry gives it.
void noteByteBf(FormEdit& edit, const std::string& typed,
                const std::string* stored, std::size_t line) {
  if (typed.find(kCommaSubstitute) == std::string::npos) return;
  if (stored != nullptr && shownText(*stored) == typed) return;
  edit.notices.push_back(
      {line,
       "Note: this text holds the byte BF, which the survey door will read "
       "as a comma."});
}

// The new question file of a form that passed: its texts, stored as the
// door reads them, with the tallies of `now` by their place.
QuestionSet newQuestionSet(const FormReading& form,
                           const QuestionFileContent& now, FormEdit& edit) {
  QuestionSet set;
  set.questionCount = static_cast<int>(form.questions.size());
  std::size_t row = 1;
  for (std::size_t k = 0; k < form.questions.size(); ++k) {
    const FormQuestion& question = form.questions[k];
    const QuestionRecord* stored =
        k < now.questions.size() ? &now.questions[k] : nullptr;
    // Tallies stay by their place; a question whose number of responses
    // changed had none.
    const bool keepTallies =
        stored != nullptr &&
        stored->responses.size() ==
            question.responses.size() + (stored->responses.empty() ? 0 : 1);
    Question& out = set.questions[k + 1];
    out.text = storedText(question.text, stored ? &stored->text : nullptr);
    noteByteBf(edit, question.text, stored ? &stored->text : nullptr,
               question.line);
    std::vector<std::string> texts;
    for (std::size_t r = 0; r < question.responses.size(); ++r) {
      const std::string* was =
          keepTallies ? &stored->responses[r].text : nullptr;
      texts.push_back(storedText(question.responses[r], was));
      noteByteBf(edit, question.responses[r], was, question.responseLines[r]);
    }
    if (stored == nullptr) {
      texts.emplace_back(kOtherResponse);
    } else if (!stored->responses.empty()) {
      texts.push_back(stored->responses.back().text);
    }
    out.responseCount = static_cast<unsigned>(texts.size());
    for (std::size_t r = 0; r < texts.size(); ++r, ++row) {
      Response& response = set.responses[row];
      response.text = std::move(texts[r]);
      response.tally = keepTallies ? std::to_string(stored->responses[r].tally)
                                   : std::string(kNewTally);
    }
  }
  return set;
}

void sortByLine(std::vector<FormFault>& faults) {
  std::stable_sort(
      faults.begin(), faults.end(),
      [](const FormFault& a, const FormFault& b) { return a.line < b.line; });
}

}  // namespace

FormEdit checkSurveyForm(const FormReading& form, const FormRecord& shownRecord,
                         const QuestionFileContent& shown,
                         const QuestionFileContent& now) {
  FormEdit edit;
  edit.faults = form.faults;
  edit.record = form.record;
  FormCheck check{form, now, {}, edit};
  for (const QuestionRecord& question : shown.questions) {
    check.before.push_back(shownQuestion(question));
  }
  check.checkBytes(shownRecord.description, form.record.description,
                   form.descriptionLine);
  check.checkBytes(shownRecord.monoPath, form.record.monoPath, form.monoLine);
  check.checkBytes(shownRecord.colorPath, form.record.colorPath,
                   form.colorLine);
  std::size_t rows = 0;
  for (std::size_t k = 0; k < form.questions.size(); ++k) {
    rows += checkQuestion(check, k);
  }
  checkQuestionPlaces(check);
  checkWholeForm(check, shown, rows);
  sortByLine(edit.faults);
  edit.questionsChanged = questionsDiffer(form, check.before);
  edit.unchanged = !edit.questionsChanged && form.record == shownRecord;
  if (!edit.faults.empty() || !edit.questionsChanged) return edit;
  edit.questions = newQuestionSet(form, now, edit);
  sortByLine(edit.notices);
  return edit;
}

namespace {

// The value of a text the form and another writer may each have changed
// since `base`: the one that changed it wins; false when both did, to
// other bytes.
bool merged(const std::string& base, std::string& mine,
            const std::string& theirs) {
  if (mine == base || mine == theirs) {
    mine = theirs;
    return true;
  }
  return theirs == base;
}

bool sameTexts(const QuestionFileContent& a, const QuestionFileContent& b) {
  if (a.questions.size() != b.questions.size()) return false;
  for (std::size_t q = 0; q < a.questions.size(); ++q) {
    const QuestionRecord& x = a.questions[q];
    const QuestionRecord& y = b.questions[q];
    if (x.text != y.text || x.responses.size() != y.responses.size()) {
      return false;
    }
    for (std::size_t r = 0; r < x.responses.size(); ++r) {
      if (x.responses[r].text != y.responses[r].text) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> applyOverMeanwhile(FormEdit& edit,
                                            const FormRecord& shownRecord,
                                            const QuestionFileContent& shown,
                                            const FormRecord& nowRecord,
                                            const QuestionFileContent& now) {
  FormEdit result = edit;
  std::vector<std::string> both;
  const std::pair<std::string FormRecord::*, std::string_view> fields[] = {
      {&FormRecord::description, "the description"},
      {&FormRecord::monoPath, "the MONO bulletin"},
      {&FormRecord::colorPath, "the COLOR bulletin"},
  };
  for (const auto& [field, name] : fields) {
    if (!merged(shownRecord.*field, result.record.*field, nowRecord.*field)) {
      both.emplace_back(name);
    }
  }
  if (edit.questionsChanged && !sameTexts(shown, now)) {
    QuestionSet& set = result.questions;
    bool sameLayout =
        set.questionCount == static_cast<int>(shown.questions.size());
    for (std::size_t q = 0; sameLayout && q < shown.questions.size(); ++q) {
      sameLayout = set.questions[q + 1].responseCount ==
                   shown.questions[q].responses.size();
    }
    if (!sameLayout) {
      both.emplace_back("the questions");
    } else {
      std::size_t row = 1;
      for (std::size_t q = 0; q < shown.questions.size(); ++q) {
        const std::string number = std::to_string(q + 1);
        if (!merged(shown.questions[q].text, set.questions[q + 1].text,
                    now.questions[q].text)) {
          both.push_back("question " + number);
        }
        for (std::size_t r = 0; r < shown.questions[q].responses.size();
             ++r, ++row) {
          if (!merged(shown.questions[q].responses[r].text,
                      set.responses[row].text,
                      now.questions[q].responses[r].text)) {
            both.push_back("response " + std::to_string(r + 1) +
                           " of question " + number);
          }
        }
      }
    }
  }
  if (both.empty()) edit = std::move(result);
  return both;
}

}  // namespace survey
