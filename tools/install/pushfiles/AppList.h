#pragma once

// The application list of the Halvern point-of-sale system ("Applications.app"): lines of text,
// of which the program lines read "APP = " + program path + " " + parameters (as written here;
// lines edited by hand may differ in their blanks and case). Every other line
// (comments, sections) is kept as it is, in place.

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kAppLinePrefix = "APP = ";

// Each line followed by CR LF (the list is read with SplitTextLines).
std::string JoinListLines(const std::vector<std::string>& lines);

// The file-name part of a program path: after its last "/" or "\", whichever comes last (paths
// here use "/", the point-of-sale system's own "\", and hand-written ones may mix them).
std::string_view AppFileName(std::string_view program);

// The index of the first program line (key "APP" in any case, blanks around it and the "="
// as they come) that names the program's file, whatever folder either path names; -1 when none. The
// line's path is cut before a ";" (a comment) and before a blank followed by "/" or "\" (a switch
// or a path among its parameters), and its file-name part compared, case counting, over the length
// of the given file name, so a line whose file name carries more behind it matches too. A program
// without a file name matches nothing.
int FindAppEntry(const std::vector<std::string>& lines, std::string_view program);
// Replaces the program's line, keeping its position, or appends one at the end.
void SetAppEntry(std::vector<std::string>& lines, std::string_view program,
                 std::string_view parameters);
// Deletes the program's line; nothing when it is not listed.
void RemoveAppEntry(std::vector<std::string>& lines, std::string_view program);
