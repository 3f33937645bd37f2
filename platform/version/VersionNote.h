#pragma once

// The version a.b.c.d that the build embeds in every program as an ELF note (note name
// "Quillane", type 1, four 32-bit numbers: major, minor, release, build), read back from any
// file, in place of a Windows version resource.

#include <array>
#include <cstdint>
#include <string>

namespace platform {

using VersionNumbers = std::array<uint32_t, 4>;

// Reads the note from the file at `path` (ELF64 or ELF32, either byte order). Only the ELF
// header, the section headers and the note sections are read. False, with `out` untouched, when
// the file cannot be read, is not ELF, is malformed or truncated, or carries no such note.
bool ReadVersionNote(const std::string& path, VersionNumbers& out);

}  // namespace platform
