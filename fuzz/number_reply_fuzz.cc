// The reader of numeric replies on arbitrary bytes: never NaN, and it
// accepts exactly the replies a plain reference reading accepts, giving
// the same nearest float; askNumber asks again exactly when it refuses.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/number_reply.h"
#include "fuzz_check.h"
#include "test_support.h"

namespace survey::fuzz {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Scans [sign] (digits [. digits] | . digits) [(e|E) [sign] digits] the
// long way, then lets strtof (in the "C" locale) round it.
std::optional<float> referenceReading(std::string_view reply) {
  while (!reply.empty() && reply.front() == ' ') reply.remove_prefix(1);
  while (!reply.empty() && reply.back() == ' ') reply.remove_suffix(1);
  if (reply.empty()) return 0.0f;
  std::size_t i = 0;
  auto run = [&] {
    std::size_t from = i;
    while (i < reply.size() && digit(reply[i])) ++i;
    return i - from;
  };
  if (reply[i] == '+' || reply[i] == '-') ++i;
  std::size_t whole = run();
  std::size_t fraction = 0;
  if (i < reply.size() && reply[i] == '.') {
    ++i;
    fraction = run();
  }
  if (whole == 0 && fraction == 0) return std::nullopt;
  if (i < reply.size() && (reply[i] == 'e' || reply[i] == 'E')) {
    ++i;
    if (i < reply.size() && (reply[i] == '+' || reply[i] == '-')) ++i;
    if (run() == 0) return std::nullopt;
  }
  if (i != reply.size()) return std::nullopt;
  std::string text(reply);
  return std::strtof(text.c_str(), nullptr);
}

}  // namespace
}  // namespace survey::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace survey;
  using namespace survey::fuzz;
  std::string_view reply(reinterpret_cast<const char*>(data), size);

  std::optional<float> value = parseNumberReply(reply);
  FUZZ_CHECK(!value || !std::isnan(*value));
  std::optional<float> expected = referenceReading(reply);
  FUZZ_CHECK(value.has_value() == expected.has_value());
  FUZZ_CHECK(!value || *value == *expected);

  // askNumber on the same line typed at a prompt (a line holds no line
  // end; a CR before it is dropped).
  std::string line(reply.substr(0, reply.find('\n')));
  ScriptedConsole console({line});
  std::optional<float> asked = console.askNumber("Choice > ");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::optional<float> direct = parseNumberReply(line);
  FUZZ_CHECK(asked.has_value() == direct.has_value());
  FUZZ_CHECK(!asked || *asked == *direct);
  std::string shown = "Choice > " + line + "\n";
  if (!direct) shown += std::string(kNotANumber) + "\nChoice > ";
  FUZZ_CHECK(console.transcript() == shown);
  return 0;
}
