#pragma once

// The save commands of the command line: the stored save text to JSON and
// back, and the save of a data folder shown, exported and imported. Each
// returns the exit code: 0 done, 1 bad input (one line on `err` says what;
// nothing has been written).

#include <iosfwd>
#include <string>

namespace qb {

// `file` "" or "-": read `in`. Save text (Base64, surrounding whitespace
// allowed) to the JSON of the record exactly as stored, before any repair.
int SaveDecode(const std::string& file, std::istream& in, std::ostream& out, std::ostream& err);
// JSON of a record to save text and a newline.
int SaveEncode(const std::string& file, std::istream& in, std::ostream& out, std::ostream& err);
// The save of the data folder as JSON; without one, a note on `err` and 0.
int SaveShow(const std::string& dataDir, std::ostream& out, std::ostream& err);
// Writes the stored save to `file`: JSON when the name ends in ".json", else
// the stored text as it is (readable or not, so that a damaged save can be
// handed on).
int SaveExport(const std::string& dataDir, const std::string& file, std::ostream& err);
// Replaces the save of the data folder with `file` (JSON or save text). The
// whole file is read and checked first; the replaced save stays in the store
// under "save_backup_<yyyyMMdd_HHmmss>".
int SaveImport(const std::string& dataDir, const std::string& file, std::ostream& err);

}  // namespace qb
