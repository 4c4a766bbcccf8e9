/*
 * Builds repeatable classification records from one seeded 64-bit Mersenne Twister. Record maps an
 * ordinal to a dotted code with an affine map modulo 10^8, then draws a name and a unit. Name
 * joins one or two qualities, a material, a noun and a random size suffix, then upper-cases the
 * first letter. Records calls Record for ordinals 0 to count - 1 in turn. Each draw advances the
 * shared generator, so the same seed and call order give the same records.
 */
#include "ClassificationRecords.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace tdb::bench {

namespace {

constexpr std::array<std::string_view, 40> kNouns = {
    "csavar", "anyacsavar", "alátét", "szeg", "tipli", "fűrészlap", "csiszolópapír", "ecset",
    "festékhenger", "gipszkarton", "cement", "vakolat", "csempe", "járólap", "csaptelep", "zuhanyfej",
    "mosdókagyló", "kábel", "kapcsoló", "dugalj", "izzó", "lámpatest", "elosztó", "cső",
    "könyökidom", "golyóscsap", "tömítőgyűrű", "ragasztó", "szilikon", "habarcs", "zsanér", "kilincs",
    "hengerzár", "lakat", "létra", "talicska", "ásó", "gereblye", "munkavédelmi kesztyű", "védőszemüveg"};

constexpr std::array<std::string_view, 32> kQualities = {
    "horganyzott", "rozsdamentes", "hőálló", "fagyálló", "vízálló", "erősített", "hajlékony",
    "süllyesztett fejű", "hatlapfejű", "önmetsző", "csúszásgátló", "kültéri", "beltéri", "ütésálló",
    "UV-álló", "gyorskötő", "vékonyfalú", "kétkomponensű", "öntapadó", "előfúrt", "szálerősített",
    "tűzihorganyzott", "saválló", "szigetelt", "ipari", "barkács", "professzionális", "könnyű",
    "nehéz", "szögletes", "kerek", "összecsukható"};

constexpr std::array<std::string_view, 24> kMaterials = {
    "acél", "műanyag", "réz", "alumínium", "tölgy", "bükk", "fenyő", "üvegszálas", "kerámia",
    "porcelán", "gumi", "bőr", "PVC", "sárgaréz", "öntöttvas", "rétegelt", "fehér", "fekete",
    "szürke", "zöld", "piros", "kék", "sárga", "átlátszó"};

constexpr std::array<std::string_view, 12> kUnits = {"db", "kg", "m", "m2", "m3", "l", "pár",
                                                     "csomag", "tekercs", "doboz", "zsák", "készlet"};

// The upper-case form of a name's first letter, accented Hungarian letters included.
std::string Capitalised(std::string text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kAccented = {{
      {"á", "Á"}, {"é", "É"}, {"í", "Í"}, {"ó", "Ó"}, {"ö", "Ö"}, {"ő", "Ő"}, {"ú", "Ú"}, {"ü", "Ü"}, {"ű", "Ű"}}};
  // Plain ASCII lower-case first letters are shifted in place.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
  }
  // Each of these accented letters takes two UTF-8 bytes, so the whole prefix is swapped. A name
  // starting with anything else, such as "UV-álló", comes back unchanged.
  for (const auto& [lower, upper] : kAccented)
    if (text.starts_with(lower)) return std::string(upper) + text.substr(lower.size());
  return text;
}

template <typename TList>
std::string_view Pick(std::mt19937_64& random, const TList& list) {
  // The next generator value modulo the list size chooses the entry.
  return list[random() % list.size()];
}

}  // namespace

std::string TClassificationGenerator::Name() {
  std::string name(Pick(FRandom, kQualities));
  // A second quality is added half the time and may repeat the first.
  if (FRandom() % 2 == 0) (name += ' ') += Pick(FRandom, kQualities);
  (name += ' ') += Pick(FRandom, kMaterials);
  (name += ' ') += Pick(FRandom, kNouns);
  char size[32];
  // The four size forms span " M3x10" to " M16x200", " 5 mm" to " 400 mm", " 1,0 m" to " 6,9 m"
  // and " 1 kg" to " 50 kg". All of them fit the 32-byte buffer.
  switch (FRandom() % 4) {
    case 0:
      std::snprintf(size, sizeof size, " M%ux%u", 3 + static_cast<unsigned>(FRandom() % 14),
                    10 * (1 + static_cast<unsigned>(FRandom() % 20)));
      break;
    case 1:
      std::snprintf(size, sizeof size, " %u mm", 5 * (1 + static_cast<unsigned>(FRandom() % 80)));
      break;
    case 2:
      std::snprintf(size, sizeof size, " %u,%u m", 1 + static_cast<unsigned>(FRandom() % 6),
                    static_cast<unsigned>(FRandom() % 10));
      break;
    default:
      std::snprintf(size, sizeof size, " %u kg", 1 + static_cast<unsigned>(FRandom() % 50));
  }
  return Capitalised(name + size);
}

TClassificationRecord TClassificationGenerator::Record(uint32_t n) {
  // An odd multiplier not divisible by 5 permutes the residues modulo 10^8.
  const uint32_t code = static_cast<uint32_t>((uint64_t{n} * 48271u + 7654321u) % 100000000u);
  char kod[24];
  // For example, n = 0 gives code 7654321, printed as "0765.43.21". The largest code, 99999999,
  // gives "9999.99.99".
  std::snprintf(kod, sizeof kod, "%04u.%02u.%02u", code / 10000, code / 100 % 100, code % 100);
  // A braced list is evaluated left to right, so the name is always drawn before the unit.
  return {kod, Name(), std::string(Pick(FRandom, kUnits))};
}

std::vector<TClassificationRecord> TClassificationGenerator::Records(uint32_t count) {
  std::vector<TClassificationRecord> records;
  records.reserve(count);
  for (uint32_t n = 0; n < count; ++n) records.push_back(Record(n));
  return records;
}

}  // namespace tdb::bench
