/*
 * Finds the on-disk spelling of a path and matches names against wildcards, both under case
 * folding. NextCodePoint decodes UTF-8 for Folded, whose folded code points back
 * SameNameIgnoringCase and MatchesWildcard. LocateExisting walks a path one component at a time
 * with Exists, Join and directory listings, while Resolve climbs with Parent once per leading
 * "../". No state is kept between calls.
 */
#include "dwPathNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "PlatformCaseFolding.h"

namespace tdb::pathnames {

namespace {

// Decodes one UTF-8 character at `pos`; an invalid byte is answered as 0x110000 + byte so it
// equals only itself.
char32_t NextCodePoint(const std::string& text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4; a
  // continuation byte or 11111xxx gives 0 and counts as invalid.
  int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return 0x110000 + lead;
  }
  // The mask keeps the lead's payload bits: for "é" (C3 A9), 0x7F >> 2 keeps 0x03, then (0x03 <<
  // 6) | 0x29 = 0xE9.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      // Only the lead is consumed, so the next call decodes the offending byte on its own.
      ++pos;
      return 0x110000 + lead;
    }
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return value;
}

// Invalid bytes (0x110000 and above) are kept as they are.
std::u32string Folded(const std::string& text) {
  std::u32string result;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = NextCodePoint(text, pos);
    if (c >= 0x110000) {
      result.push_back(c);
    } else {
      platform::AppendFoldedCase(c, result);
    }
  }
  return result;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& prefix, bool absolute, const std::string& name) {
  // With no prefix yet, an absolute path gets its root back: Join("", true, "usr") is "/usr".
  if (prefix.empty()) return absolute ? "/" + name : name;
  return prefix.back() == '/' ? prefix + name : prefix + "/" + name;
}

std::string Parent(const std::string& dir) {
  const size_t pos = dir.rfind('/');
  if (pos == std::string::npos) return "";
  // A delimiter that directly follows another one (or starts the path) stays.
  const bool keep = pos == 0 || dir[pos - 1] == '/';
  return dir.substr(0, keep ? pos + 1 : pos);
}

}  // namespace

std::string Resolve(const std::string& baseDirectory, const std::string& path) {
  if (baseDirectory.empty()) return path;
  std::string base = baseDirectory;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (path.empty()) return base.back() == '/' ? base : base + "/";
  if (path.front() == '/') return path;
  std::string rest = path;
  if (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  while (rest.rfind("../", 0) == 0) {
    base = Parent(base);
    rest.erase(0, 3);
  }
  if (base.empty()) return rest;
  return base.back() == '/' ? base + rest : base + "/" + rest;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a == b || Folded(a) == Folded(b);
}

std::string LocateExisting(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  const bool absolute = path.front() == '/';
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty components from repeated slashes are dropped, so "a//b" is rebuilt as "a/b".
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  std::string located;
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const std::string exact = Join(located, absolute, part);
    if (part == "." || part == ".." || Exists(exact)) {
      located = exact;
      continue;
    }
    const std::string dirPath = located.empty() ? (absolute ? "/" : ".") : located;
    std::vector<std::string> candidates;
    if (DIR* dir = opendir(dirPath.c_str())) {
      while (const dirent* entry = readdir(dir))
        if (SameNameIgnoringCase(entry->d_name, part)) candidates.emplace_back(entry->d_name);
      closedir(dir);
    }
    // Once a component matches nothing there is no directory to list, so it and all later
    // components are appended as written.
    if (candidates.empty()) break;
    // When several entries fold alike, the smallest by bytes wins: "Data" before "data".
    located = Join(located, absolute, *std::min_element(candidates.begin(), candidates.end()));
  }
  for (; i < parts.size(); ++i) located = Join(located, absolute, parts[i]);
  // A trailing delimiter of the input is kept.
  if (path.back() == '/' && !located.empty() && located.back() != '/') located += '/';
  return located;
}

bool HasWildcards(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  const std::u32string text = Folded(name);
  const std::u32string mask = Folded(pattern);
  // Greedy matching with one backtrack point for the last "*".
  size_t t = 0, m = 0, starMask = std::u32string::npos, starText = 0;
  while (t < text.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == text[t])) {
      ++t;
      ++m;
    } else if (m < mask.size() && mask[m] == U'*') {
      starMask = m++;
      starText = t;
    } else if (starMask != std::u32string::npos) {
      m = starMask + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

}  // namespace tdb::pathnames
