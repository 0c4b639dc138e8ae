#pragma once
// The options file "QUORVANE.CONF" beside "QRVN.INI": plain text, one "key = value" a line,
// '#' starting a comment. Lines it does not know stay in it when it is written again.

#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "settings/DetectorOptions.h"

// One key of the file and the option it holds: a flag written yes or no, or a whole number
// from `minimum` to `maximum`.
struct OptionKey {
  const char* name;
  std::variant<bool DetectorOptions::*, int DetectorOptions::*> field;
  int minimum = 0;
  int maximum = 1;
  const char* description;  // the comment written above a key the file did not hold
};

// Every key, in the order a new file lists them.
std::span<const OptionKey> OptionKeys();
// The key of that name, or null.
const OptionKey* FindOptionKey(std::string_view name);
// The number a text gives for a key that holds a number: decimal digits with an optional
// sign, white space around them, and in the key's range. Nothing for any other text.
std::optional<int> OptionNumber(const OptionKey& key, std::string_view text);

// Sets every option from the file. A missing file, a missing key or a value that is not one
// the key takes gives that option its default and one line on standard error naming the key
// and the value; the file is not rewritten for that.
void LoadOptionsFile();
// Writes the options into the file as it is now on the disk, replacing the values of known
// keys where they stand and appending those it lacks; comments and other lines are kept.
// The file is replaced whole or not at all; false (with a line on standard error) when it
// could not be written.
bool SaveOptionsFile();
