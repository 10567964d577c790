// Stored texts shown on a terminal without letting their bytes steer it.
#ifndef SURVEY_TEXT_VISIBLE_TEXT_H_
#define SURVEY_TEXT_VISIBLE_TEXT_H_

#include <string>
#include <string_view>

namespace survey {

// Returns `text` with its control bytes made visible, the way `cat -v`
// shows them: a byte 0x00 to 0x1F other than TAB becomes a caret and the
// byte plus 0x40 ("^[" for ESC, "^A", "^M"), DEL becomes "^?", and a C1
// control written in UTF-8 (U+0080 to U+009F, the bytes C2 80 to C2 9F)
// becomes "M-" and the caret form of its low bits ("M-^[" for U+009B).
// TAB and every other byte, UTF-8 and the letters of DOS code pages
// included, stay as they are. A text without control bytes comes back
// unchanged.
std::string visibleText(std::string_view text);

}  // namespace survey

#endif  // SURVEY_TEXT_VISIBLE_TEXT_H_
