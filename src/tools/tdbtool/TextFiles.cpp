/*
 * Reads and writes files or the standard streams as whole byte strings, and converts text between
 * UTF-8 and other encodings through ICU. DecodeText turns bytes into UTF-16 with ICU, then into
 * UTF-8 with EncodeUtf8; EncodeText goes the other way through Utf16Argument. Any encoding name
 * IsUtf8 accepts, and empty text, skip ICU entirely and pass through unchanged. Each conversion
 * opens its own converter with stop callbacks, and the unique_ptr closes it when the call ends.
 */
#include "TextFiles.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "ToolFailure.h"
#include "Utf.h"

namespace tdbtool {

namespace {

using TConverter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// A converter that stops at a byte or character it cannot convert.
TConverter OpenStrict(const std::string& encoding) {
  UErrorCode status = U_ZERO_ERROR;
  TConverter converter(ucnv_open(encoding.c_str(), &status), &ucnv_close);
  if (U_FAILURE(status)) throw UsageError("unknown encoding " + encoding);
  // With the stop callbacks, an unconvertible byte or character ends the conversion with a failing
  // status rather than being replaced.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return converter;
}

}  // namespace

std::string ReadInput(const std::string& path) {
  std::ostringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
    if (std::cin.bad()) throw ToolError("cannot read standard input");
    return text.str();
  }
  // Binary mode keeps line ends and a byte order mark unchanged for the decoder.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ToolError("cannot read " + path);
  text << file.rdbuf();
  if (file.bad()) throw ToolError("cannot read " + path);
  return text.str();
}

void WriteOutput(const std::string& path, std::string_view bytes) {
  if (path == "-") {
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Checked after close, so a failed open, write or close is reported, because the stream's
  // failure state persists.
  if (!file) throw ToolError("cannot write " + path);
}

// Drops hyphens and underscores and lowercases the rest, so "UTF-8", "utf_8" and "Utf8" match,
// while "UTF-16" does not.
bool IsUtf8(std::string_view encoding) {
  std::string name;
  for (const char c : encoding)
    if (c != '-' && c != '_') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "utf8";
}

std::string DecodeText(std::string_view bytes, const std::string& encoding) {
  // Returns before any converter is opened, so an unknown encoding name goes unreported for empty
  // input.
  if (IsUtf8(encoding) || bytes.empty()) return std::string(bytes);
  const TConverter converter = OpenStrict(encoding);
  UErrorCode status = U_ZERO_ERROR;
  std::u16string text(bytes.size() * 2, u'\0');
  const int32_t length = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                       static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) throw ToolError("the input is not valid " + encoding);
  text.resize(static_cast<size_t>(length));
  return EncodeUtf8(text);
}

std::string EncodeText(std::string_view text, const std::string& encoding) {
  if (IsUtf8(encoding) || text.empty()) return std::string(text);
  const TConverter converter = OpenStrict(encoding);
  const std::u16string wide = Utf16Argument(text, "the output");
  UErrorCode status = U_ZERO_ERROR;
  std::string bytes(wide.size() * 4, '\0');
  const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                         wide.data(), static_cast<int32_t>(wide.size()), &status);
  if (U_FAILURE(status)) {
    // Name the first character the encoding has no byte for.
    for (size_t i = 0; i < wide.size(); ++i) {
      // A high surrogate is taken together with the unit after it, so a character outside the
      // Basic Multilingual Plane is tried whole.
      const size_t units = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size()) ? 2 : 1;
      const std::u16string one = wide.substr(i, units);
      UErrorCode single = U_ZERO_ERROR;
      char buffer[8];
      // Clears the state left by the failed whole-text conversion before each trial.
      ucnv_resetFromUnicode(converter.get());
      ucnv_fromUChars(converter.get(), buffer, sizeof buffer, one.data(), static_cast<int32_t>(one.size()), &single);
      if (U_FAILURE(single)) throw ToolError("\"" + EncodeUtf8(one) + "\" has no character in " + encoding);
      i += units - 1;
    }
    // Reached when every character converts on its own even though the whole text did not.
    throw ToolError("the output cannot be written in " + encoding);
  }
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

}  // namespace tdbtool
