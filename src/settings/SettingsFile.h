#pragma once
// The settings file "QRVN.INI" in the working directory: both settings records, field after
// field, with no header.

// Gives every detector option its default; the capture options stay as they are.
void ResetDetectorSettings();
// Takes the records from the file when there is one. A file that ends early sets the fields
// it holds and leaves the others alone.
void LoadSettingsFile();
// Replaces the file by the records. A read-only file stays as it was, and a failed save
// leaves the previous file whole.
void SaveSettingsFile();
