#pragma once
// Appending to a text file that is opened, written and closed each time, so that what was
// written survives a crash of the program.

#include <string>

namespace files {

// Adds `text` to the end of the regular file `name`, creating it when it is missing. True
// only when all of it was written.
bool AppendToFile(const char* name, const std::string& text);

}  // namespace files
