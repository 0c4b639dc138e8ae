#pragma once
// Operations on files by name, relative names meaning the working directory.

#include <string>

namespace files {

bool Exists(const char* name);

enum class NewFile { kCreated, kNameTaken, kFailed };
// Makes an empty file under a name that nothing has yet, in any form: a name taken by a file,
// a folder or a link, also a link to nothing, gives kNameTaken and is left alone.
NewFile CreateNewFile(const char* name);
// False for a file marked read-only (no write permission for anybody), even for a user whose
// rights would let the write through, as a read-only file is never overwritten.
bool IsWritable(const char* name);
bool Delete(const char* name);
// Fails when a file named `to` already exists.
bool Rename(const char* from, const char* to);
// Empty when the working directory cannot be read.
std::string GetWorkingDirectory();
bool SetWorkingDirectory(const char* path);
// The folder of a file name: "." for a bare name.
std::string FolderOf(const std::string& fileName);
// Puts the folder's entries on the disk, so that a file just created or renamed there is
// still there after a power loss. True also where the folder cannot be opened to sync.
bool SyncFolderOf(const std::string& fileName);

}  // namespace files
