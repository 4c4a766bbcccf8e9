// Path helpers of the operating system's file system: resolution against a base directory,
// case-insensitive lookup of existing names, and wildcard matching.
#pragma once

#include <string>

namespace tdb::pathnames {

// Resolves a relative path against the base directory: an empty base keeps the path, an empty
// path gives the base and "/", an absolute path stays; otherwise one leading "./" is dropped,
// each leading "../" moves to the base's parent, and base and rest are joined with one "/".
std::string Resolve(const std::string& baseDirectory, const std::string& path);

// The path as it exists on disk: components that do not exist as written are replaced by an
// entry of their directory with the same name under case folding (the first in name order).
// Components that match nothing are kept as written.
std::string LocateExisting(const std::string& path);

// Compares UTF-8 names under full Unicode case folding (ICU; "STRASSE" matches "straße");
// bytes that are not valid UTF-8 compare as they are.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// "*" matches any run of characters, "?" exactly one; case folded; "*.*" matches every name.
bool MatchesWildcard(const std::string& name, const std::string& pattern);

bool HasWildcards(const std::string& name);

}  // namespace tdb::pathnames
