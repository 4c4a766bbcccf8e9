// The 8-bit code page of String, Char and Memo columns. The interface hands out a column's
// collation name but not its code page, so the tool resolves it the way the engine does: the
// built-in collation ("ZorudIV" or none) is Windows-1252, a language collation takes its
// language's Windows ANSI code page (Hungarian 1250, Russian 1251, ...).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UConverter;

namespace tdbtool {

class TCodePage {
 public:
  explicit TCodePage(int number);
  ~TCodePage();
  TCodePage(const TCodePage&) = delete;
  TCodePage& operator=(const TCodePage&) = delete;

  int Number() const { return FNumber; }
  // The bytes of `text`, or nothing when a character has no byte in this code page.
  std::optional<std::string> Narrow(std::u16string_view text) const;
  std::u16string Widen(std::string_view bytes) const;

 private:
  int FNumber;
  UConverter* FConverter = nullptr;
};

// The code page number of a collation name (suffixes _CS, _CI, _AS, _AI allowed).
int CodePageOfCollation(std::u16string_view collation);

}  // namespace tdbtool
