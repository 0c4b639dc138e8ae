/*
 * Loads and saves the detector options as plain text, driven by one table of keys, members and
 * ranges. ReadLines cuts the file into bounded lines and AssignmentOf splits each into key, value
 * and comment. Loading starts the global detectorOptions from its defaults and applies the file's
 * values through SetFromText. Saving reads the file afresh, merges the current values into its
 * lines and replaces it, so no file text is held between calls.
 */
#include "settings/OptionsFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/FileOperations.h"
#include "platform/files/ReplacingFile.h"

DetectorOptions detectorOptions;

namespace {

constexpr char kOptionsFileName[] = "QUORVANE.CONF";

using Flag = bool DetectorOptions::*;
using Number = int DetectorOptions::*;

// Loading and saving both walk this table, so a new row is enough for a key to be read, checked,
// reported and written. The 0 and 1 of a flag are not consulted by SetFromText, which takes only
// yes or no there.
const OptionKey kKeys[] = {
    {"ignore_light_changes", &DetectorOptions::ignoreLightChanges, 0, 1,
     "yes: a change of the whole scene's light is no detection"},
    {"minimum_speck", &DetectorOptions::minimumSpeck, 1, 10000,
     "pixels, 1-10000: a changed pixel counts only in a group of this many that touch"},
    {"minimum_tests", &DetectorOptions::minimumTests, 1, 50,
     "1-50: a detection needs this many tests in a row above the threshold"},
    {"show_changes", &DetectorOptions::showChanges, 0, 1,
     "yes: the video window shows the changed pixels of the last test"},
    {"pre_event_seconds", &DetectorOptions::preEventSeconds, 0, 10,
     "0-10: a detection's recording starts this many seconds before it"},
    {"keep_megabytes", &DetectorOptions::keepMegabytes, 0, 10000000,
     "0 = no limit: the oldest numbered recordings and pictures go beyond this size"},
    {"keep_days", &DetectorOptions::keepDays, 0, 36500,
     "0 = no limit: numbered recordings and pictures older than this go"},
};

// A line longer than this is not an option of ours; it is skipped unread, so a file of any
// size is read in bounded memory. The whole file kept for a rewrite is bounded too.
constexpr std::size_t kLongestLine = 4096;
constexpr std::size_t kLargestKept = 1 << 20;
constexpr UINT kReadChunk = 64 * 1024;

struct FileLine {
  std::string text;
  bool tooLong = false;  // its text is cut at kLongestLine and the line is not used
};

// The file's lines, without their ends; nothing when it cannot be opened.
std::optional<std::vector<FileLine>> ReadLines() {
  if (!files::Exists(kOptionsFileName)) return std::nullopt;
  CFile file;
  if (!file.Open(kOptionsFileName, CFile::modeRead)) return std::nullopt;
  // One line stands ready from the start, so lines.back() is valid for the first chunk; an empty
  // file ends as an empty list, not as nullopt.
  std::vector<FileLine> lines(1);
  std::size_t kept = 0;
  std::vector<char> chunk(kReadChunk);
  for (UINT count; (count = file.Read(chunk.data(), kReadChunk)) > 0;) {
    for (std::string_view rest(chunk.data(), count); !rest.empty();) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      FileLine& line = lines.back();
      // A line can span chunks, so the room left counts what it already holds: with 4090
      // characters kept and 10 more coming, 6 are added and the line is marked too long. Once
      // kLargestKept is used up, the room is 0 and each further line with text is marked.
      const std::size_t room = std::min(kLongestLine - line.text.size(), kLargestKept - kept);
      line.text.append(rest.substr(0, std::min(end, room)));
      kept += std::min(end, room);
      if (end > room) line.tooLong = true;
      // No newline was found, so the same line goes on in the next chunk.
      if (end == rest.size()) break;
      // This may move the lines in memory, so the reference `line` must not be used after it.
      lines.emplace_back();
      rest.remove_prefix(end + 1);
    }
  }
  // A last line with its end gives one empty line more, which is not in the file.
  if (lines.back().text.empty() && !lines.back().tooLong) lines.pop_back();
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  // The carriage return is in the set, so a file with CRLF line ends gives the same keys and
  // values.
  constexpr std::string_view kSpace = " \t\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A "key = value" line: the key, the value and what follows the value (a comment).
struct Assignment {
  std::string_view key;
  std::string_view value;
  std::string_view comment;
};

// The returned views point into the text behind `line`, which must outlive them. From "keep_days =
// 30 # month" come the key "keep_days", the value "30" and the comment "# month"; a blank line, a
// comment line or one without '=' gives nothing.
std::optional<Assignment> AssignmentOf(std::string_view line) {
  const std::string_view text = Trimmed(line);
  if (text.empty() || text.front() == '#') return std::nullopt;
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  Assignment assignment;
  assignment.key = Trimmed(text.substr(0, equals));
  std::string_view value = text.substr(equals + 1);
  if (const auto hash = value.find('#'); hash != std::string_view::npos) {
    assignment.comment = value.substr(hash);
    value = value.substr(0, hash);
  }
  assignment.value = Trimmed(value);
  return assignment;
}

// Ignores case for ASCII letters only, whatever the locale; `word` must be given in lower case.
bool SameLetters(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

// Sets the option from the text; false when the key does not take that value.
bool SetFromText(const OptionKey& key, std::string_view text) {
  if (const Flag* flag = std::get_if<Flag>(&key.field)) {
    if (SameLetters(text, "yes")) detectorOptions.**flag = true;
    else if (SameLetters(text, "no")) detectorOptions.**flag = false;
    else return false;
    return true;
  }
  const std::optional<int> number = OptionNumber(key, text);
  if (!number) return false;
  detectorOptions.*std::get<Number>(key.field) = *number;
  return true;
}

std::string ValueText(const OptionKey& key, const DetectorOptions& options = detectorOptions) {
  if (const Flag* flag = std::get_if<Flag>(&key.field)) return options.**flag ? "yes" : "no";
  return std::to_string(options.*std::get<Number>(key.field));
}

void ResetToDefault(const OptionKey& key) {
  const DetectorOptions defaults;
  std::visit([&defaults](auto field) { detectorOptions.*field = defaults.*field; }, key.field);
}

// Keeps a long bad value from flooding the message.
std::string Shown(std::string_view value) {
  constexpr std::size_t kShownMax = 40;
  return value.size() <= kShownMax ? std::string(value) : std::string(value.substr(0, kShownMax)) + "...";
}

}  // namespace

std::span<const OptionKey> OptionKeys() { return kKeys; }

const OptionKey* FindOptionKey(std::string_view name) {
  for (const OptionKey& key : kKeys)
    if (name == key.name) return &key;
  return nullptr;
}

std::optional<int> OptionNumber(const OptionKey& key, std::string_view text) {
  text = Trimmed(text);
  // from_chars accepts a minus sign but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The end test refuses trailing characters, as in "12px"; a number too large for int comes back
  // as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // A number out of range is refused, not clamped: 10001 for minimum_speck gives nothing.
  if (number < key.minimum || number > key.maximum) return std::nullopt;
  return number;
}

void LoadOptionsFile() {
  detectorOptions = DetectorOptions{};
  const std::optional<std::vector<FileLine>> lines = ReadLines();
  if (!lines) {
    std::fprintf(stderr, "quorvane: %s cannot be read: every option keeps its default\n", kOptionsFileName);
    return;
  }
  bool found[std::size(kKeys)] = {};
  std::size_t lineNumber = 0;
  for (const FileLine& line : *lines) {
    ++lineNumber;
    if (line.tooLong) {
      std::fprintf(stderr, "quorvane: %s line %zu is longer than %zu characters and is ignored\n", kOptionsFileName,
                   lineNumber, kLongestLine);
      continue;
    }
    const std::optional<Assignment> assignment = AssignmentOf(line.text);
    if (!assignment) continue;
    const OptionKey* key = FindOptionKey(assignment->key);
    if (!key) continue;  // another program's or a later version's key
    // Marked before the value is checked, so a bad value is not also reported as a missing key.
    found[key - kKeys] = true;
    if (SetFromText(*key, assignment->value)) continue;
    // An earlier line may have set the same key: after "keep_days = 30" and then "keep_days = x"
    // the default holds, not the earlier value.
    ResetToDefault(*key);
    std::fprintf(stderr, "quorvane: %s: %s = %s is not a value it takes (%s): default %s used\n", kOptionsFileName,
                 key->name, Shown(assignment->value).c_str(), key->description, ValueText(*key, DetectorOptions{}).c_str());
  }
  for (const OptionKey& key : kKeys) {
    if (found[&key - kKeys]) continue;
    std::fprintf(stderr, "quorvane: %s has no %s: default %s used\n", kOptionsFileName, key.name,
                 ValueText(key, DetectorOptions{}).c_str());
  }
}

bool SaveOptionsFile() {
  std::vector<FileLine> lines;
  if (std::optional<std::vector<FileLine>> existing = ReadLines()) {
    lines = std::move(*existing);
  } else {
    lines.push_back({"# Quorvane's detector options: one \"key = value\" a line. See quorvane(1)."});
  }
  std::string text;
  bool written[std::size(kKeys)] = {};
  for (const FileLine& line : lines) {
    if (line.tooLong) continue;  // what cannot be read back is not written again
    const std::optional<Assignment> assignment = AssignmentOf(line.text);
    const OptionKey* key = assignment ? FindOptionKey(assignment->key) : nullptr;
    if (!key) {
      text += line.text + '\n';
      continue;
    }
    // The value in the file is not looked at: each line of a known key, repeated ones too,
    // receives the current option. With keepDays at 30, "keep_days=7#week" becomes "keep_days = 30
    // #week".
    written[key - kKeys] = true;
    text += std::string(key->name) + " = " + ValueText(*key);
    if (!assignment->comment.empty()) text += "  " + std::string(assignment->comment);
    text += '\n';
  }
  for (const OptionKey& key : kKeys) {
    if (written[&key - kKeys]) continue;
    // The description becomes an ordinary comment line that the next save copies through; the key
    // is then found, so neither is added twice.
    text += std::string("# ") + key.description + '\n' + key.name + " = " + ValueText(key) + '\n';
  }
  ReplacingFile file(kOptionsFileName);
  // Commit is reached only after the whole text was written.
  if (!file.Open() || !file.File().Write(text.data(), static_cast<UINT>(text.size())) || !file.Commit()) {
    std::fprintf(stderr, "quorvane: %s cannot be written: the options hold until the program ends\n",
                 kOptionsFileName);
    return false;
  }
  return true;
}
