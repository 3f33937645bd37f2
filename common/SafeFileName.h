#pragma once

// File names that arrive from outside (a peer, a console, a request file) name a file inside one
// folder and nothing else.

#include <string>
#include <string_view>

// True when the name is a single entry of a folder: not empty, not "." or "..", and without "/",
// "\", a drive (":") or a NUL byte, so that folder + name can never leave the folder.
bool IsPlainFileName(std::string_view name);

// True when `path` really lies inside `folder` (in it or below it): both with every link resolved,
// and, for a path that does not exist yet, the part of it that does. A link in the folder that
// leads out of it, or a ".." that climbs out, leaves it. False when the folder does not exist.
bool LiesInFolder(const std::string& path, const std::string& folder);
