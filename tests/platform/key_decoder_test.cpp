// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace qm {
namespace {

using Encoding = KeyDecoder::Encoding;

// Bytes that reach the decoder in one read, and when.
struct Chunk {
  uint64_t at_ms;
  std::string bytes;
};

enum class Charset { utf8, latin1, koi8r };

struct Case {
  const char* name;
  std::vector<Chunk> input;
  std::vector<uint16_t> keys;
  Charset charset = Charset::utf8;
};

KeyDecoder make_decoder(Charset charset) {
  switch (charset) {
    case Charset::utf8: return KeyDecoder(Encoding::utf8);
    case Charset::latin1: return KeyDecoder(Encoding::single_byte, [](uint8_t b) { return char32_t(b); });
    case Charset::koi8r:
      // Enough of KOI8-R to hold a box character and a letter CP437 lacks.
      return KeyDecoder(Encoding::single_byte, [](uint8_t b) -> char32_t {
        if (b == 0x80) return U'\u2500';
        if (b == 0xC1) return U'\u0430';
        return 0;
      });
  }
  return KeyDecoder(Encoding::utf8);
}

void drain(KeyDecoder& d, std::vector<uint16_t>& out) {
  while (auto when = d.deadline()) d.expire(*when, out);
}

// punctual: the terminal calls expire() at every deadline that passes
// before the next read; otherwise only feed() sees the time go by. Both
// must give the same keys.
std::vector<uint16_t> run(const std::vector<Chunk>& input, Charset charset, bool punctual) {
  KeyDecoder d = make_decoder(charset);
  std::vector<uint16_t> out;
  for (const Chunk& c : input) {
    if (punctual)
      while (auto when = d.deadline()) {
        if (*when > c.at_ms) break;
        d.expire(*when, out);
      }
    for (char b : c.bytes) d.feed(static_cast<uint8_t>(b), c.at_ms, out);
  }
  drain(d, out);
  return out;
}

#define ESC "\033"
constexpr uint16_t U = kUnknownKey;

const Case kCases[] = {
    // Plain bytes, as the PC keyboard gives them.
    {"PrintableCharacters", {{0, "aA1 ~"}}, {0x1E61, 0x1E41, 0x0231, key::kSpace, 0x297E}},
    {"EnterBackspaceControls",
     {{0, "\r\x7f\b\t\x03"}},
     {key::kEnter, key::kBackspace, key::kBackspace, key::kTab, key::kCtrlC}},

    // UTF-8.
    {"Utf8InCodePage437",
     {{0, "\xC3\xA9" "\xC3\xBC" "\xE2\x94\x80" "\xE2\x96\x91" "\xC3\xB1"}},
     {0x0082, 0x0081, 0x00C4, 0x00B0, 0x00A4}},
    {"Utf8NotInCodePage437",  // euro sign, a smiley of the low half, an emoji
     {{0, "\xE2\x82\xAC" "\xE2\x98\xBA" "\xF0\x9F\x98\x80"}},
     {U, U, U}},
    {"StrayContinuationByte", {{0, "\xB0" "1"}}, {U, 0x0231}},
    {"LeadByteThenDigit", {{0, "\xC3" "1"}}, {U, 0x0231}},
    // An invalid byte holds back none of the digits after it.
    {"DigitsAfterInvalidByte",
     {{0, "\xC3"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "\r"}},
     {U, 0x0231, 0x0332, 0x0433, key::kEnter}},
    {"InvalidBytesOneKeyEach", {{0, "\xFF\xC0\x80\xF5"}}, {U, U, U, U}},
    {"EncodedSurrogate", {{0, "\xED\xA0\x80"}}, {U, U, U}},
    {"UnfinishedCharacter", {{0, "\xE2\x94"}}, {U}},
    {"CharacterCutOffByDelay", {{0, "\xC3"}, {30, "\xA9"}}, {U, U}},
    {"CharacterWithinDelay", {{0, "\xE2"}, {20, "\x94"}, {40, "\x80"}}, {0x00C4}},

    // One byte per character in other locales.
    {"Latin1Bytes", {{0, "\xE9\xB0\xFC"}}, {0x0082, 0x00F8, 0x0081}, Charset::latin1},
    {"Latin1NotInCodePage437", {{0, "\xA4\x80" "1"}}, {U, U, 0x0231}, Charset::latin1},
    {"Koi8rBytes", {{0, "\x80\xC1\xFE"}}, {0x00C4, U, U}, Charset::koi8r},

    // Function keys, whatever the terminal.
    {"XtermF1ToF4", {{0, ESC "OP" ESC "OQ" ESC "OR" ESC "OS"}}, {key::kF1, key::kF2, key::kF3, key::kF4}},
    {"XtermF5ToF12",
     {{0, ESC "[15~" ESC "[17~" ESC "[18~" ESC "[19~" ESC "[20~" ESC "[21~" ESC "[23~" ESC "[24~"}},
     {key::kF5, key::kF6, key::kF7, key::kF8, key::kF9, key::kF10, 0x8500, 0x8600}},
    {"Vt220F1ToF4", {{0, ESC "[11~" ESC "[12~" ESC "[13~" ESC "[14~"}}, {key::kF1, key::kF2, key::kF3, key::kF4}},
    {"LinuxConsoleF1ToF5",
     {{0, ESC "[[A" ESC "[[B" ESC "[[C" ESC "[[D" ESC "[[E"}},
     {key::kF1, key::kF2, key::kF3, key::kF4, key::kF5}},

    // Cursor and editing keys.
    {"ArrowsBothForms",
     {{0, ESC "[A" ESC "[B" ESC "[C" ESC "[D" ESC "OA" ESC "OB" ESC "OC" ESC "OD"}},
     {key::kUp, key::kDown, key::kRight, key::kLeft, key::kUp, key::kDown, key::kRight, key::kLeft}},
    {"HomeAndEndEveryForm",
     {{0, ESC "[H" ESC "[F" ESC "OH" ESC "OF" ESC "[1~" ESC "[4~" ESC "[7~" ESC "[8~"}},
     {key::kHome, key::kEnd, key::kHome, key::kEnd, key::kHome, key::kEnd, key::kHome, key::kEnd}},
    {"EditingKeys", {{0, ESC "[2~" ESC "[3~" ESC "[5~" ESC "[6~"}}, {key::kIns, key::kDel, key::kPgUp, key::kPgDn}},
    {"BackTab", {{0, ESC "[Z"}}, {0x0F00}},
    {"KeypadApplicationMode",
     {{0, ESC "OM" ESC "Oq" ESC "Op" ESC "Ok" ESC "Om"}},
     {key::kEnter, 0x4F31, 0x5230, 0x4E2B, 0x4A2D}},

    // Modifiers.
    {"ShiftGreyKeysArePlain",
     {{0, ESC "[1;2A" ESC "[1;2D" ESC "[1;2H" ESC "[3;2~" ESC "[a" ESC "[d"}},
     {key::kUp, key::kLeft, key::kHome, key::kDel, key::kUp, key::kLeft}},
    {"CtrlWithGreyKeys",
     {{0, ESC "[1;5D" ESC "[1;5C" ESC "[1;5A" ESC "[1;5B" ESC "[1;5H" ESC "[1;5F" ESC "[5;5~" ESC "[6;5~"}},
     {0x7300, 0x7400, 0x8D00, 0x9100, 0x7700, 0x7500, 0x8400, 0x7600}},
    {"RxvtCtrlForms",
     {{0, ESC "Od" ESC "Oc" ESC "Oa" ESC "Ob" ESC "[7^" ESC "[8^" ESC "[5^"}},
     {0x7300, 0x7400, 0x8D00, 0x9100, 0x7700, 0x7500, 0x8400}},
    {"AltWithGreyKeys",
     {{0, ESC "[1;3A" ESC "[1;3B" ESC "[1;3D" ESC "[1;3C" ESC ESC "[A"}},
     {0x9800, 0xA000, 0x9B00, 0x9D00, 0x9800}},
    {"AltOverCtrlOverShift", {{0, ESC "[1;6D" ESC "[1;7A" ESC "[1;9B"}}, {0x7300, 0x9800, 0xA000}},
    {"ModifiedF1ToF10",
     {{0, ESC "[1;2P" ESC "[1;5P" ESC "[1;3P" ESC "O2Q" ESC "[15;2~" ESC "[21;5~" ESC "[21;3~"}},
     {0x5400, 0x5E00, 0x6800, 0x5500, 0x5800, 0x6700, 0x7100}},
    {"ModifiedF11AndF12",
     {{0, ESC "[23;2~" ESC "[24;2~" ESC "[23;5~" ESC "[24;5~" ESC "[23;3~" ESC "[24;3~"}},
     {0x8700, 0x8800, 0x8900, 0x8A00, 0x8B00, 0x8C00}},
    {"RxvtPuttyModifiedFKeys",
     {{0, ESC "[25~" ESC "[34~" ESC "[11^" ESC "[23$" ESC "[24^"}},
     {0x5600, 0x5D00, 0x5E00, 0x8700, 0x8A00}},

    // Alt with a character: ESC and the character at once.
    {"AltWithCharacters",
     {{0, ESC "a" ESC "Q" ESC "A" ESC "\x7f" ESC "\r"}},
     {0x1E00, 0x1000, 0x1E00, 0x0E00, 0x1C00}},
    {"AltNonAsciiIsOneKey", {{0, ESC "\xC3\xA9" "1"}}, {U, 0x0231}},
    {"AltSingleByteIsOneKey", {{0, ESC "\xE9" "1"}}, {U, 0x0231}, Charset::latin1},

    // ESC and a digit: function keys for terminals that keep F1 or F10.
    {"EscDigitIsFunctionKey", {{0, ESC "3" ESC "1" ESC "0"}}, {key::kF3, key::kF1, key::kF10}},
    {"EscDigitLateInWindow", {{0, ESC}, {999, "3"}}, {key::kF3}},
    {"EscDigitAfterWindow", {{0, ESC}, {1000, "3"}}, {key::kEsc, 0x0433}},

    // ESC itself.
    {"LoneEsc", {{0, ESC}}, {key::kEsc}},
    {"EscThenLateBracket", {{0, ESC}, {100, "["}}, {key::kEsc, 0x1A5B}},
    {"EscThenLateLetter", {{0, ESC}, {100, "a"}}, {key::kEsc, 0x1E61}},
    {"EscThenLateEsc", {{0, ESC}, {100, ESC}}, {key::kEsc, key::kEsc}},
    {"EscEscAlone", {{0, ESC ESC}}, {key::kEsc, key::kEsc}},
    {"EscEscThenCharacter", {{0, ESC ESC "a"}}, {key::kEsc, 0x1E00}},
    {"BareIntroducersAreAlt", {{0, ESC "["}, {100, ESC "O"}}, {0x1A00, 0x1800}},

    // Timing of a sequence: from its last byte, not from the ESC.
    {"SequenceWithinDelay", {{0, ESC "["}, {20, "1"}, {40, ";5"}, {60, "D"}}, {0x7300}},
    {"SequenceCutOffByDelay", {{0, ESC "[1"}, {100, "~"}}, {U, 0x297E}},
    {"UnfinishedSequence", {{0, ESC "[1;5"}}, {U}},

    // Sequences nobody knows: one key each, nothing typed.
    {"UnknownCsiSequences",
     {{0, ESC "[99~" "x" ESC "[1;5X" ESC "[?1;2c" ESC "[27;5;9~" ESC "[5;1$y"}},
     {U, 0x2D78, U, U, U, U}},
    {"UnknownSs3Sequence", {{0, ESC "Oz" "x"}}, {U, 0x2D78}},
    {"UnknownLinuxSequence", {{0, ESC "[[Z" "x"}}, {U, 0x2D78}},
    {"OverlongSequenceOneKey", {{0, ESC "[" + std::string(40, '1') + "~a"}}, {U, 0x1E61}},
    {"ControlBreaksSequence", {{0, ESC "[1\r" ESC "[1" ESC "[A"}}, {U, key::kEnter, U, key::kUp}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyDecoding : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoding, BytesGiveKeys) {
  const Case& c = GetParam();
  EXPECT_EQ(run(c.input, c.charset, false), c.keys);
  EXPECT_EQ(run(c.input, c.charset, true), c.keys) << "with expire() at each deadline";
}

INSTANTIATE_TEST_SUITE_P(Forms, KeyDecoding, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(KeyDecoder, DeadlinesFollowTheEscAndTheLastByte) {
  KeyDecoder d(Encoding::utf8, {}, 25, 1000);
  std::vector<uint16_t> out;
  EXPECT_FALSE(d.deadline());

  d.feed(0x1B, 100, out);
  EXPECT_EQ(d.deadline(), 1100u);  // a lone ESC waits out the digit window
  d.expire(1099, out);
  EXPECT_TRUE(out.empty());
  d.expire(1100, out);
  EXPECT_EQ(out, std::vector<uint16_t>{key::kEsc});
  EXPECT_FALSE(d.deadline());

  out.clear();
  d.feed(0x1B, 2000, out);
  d.feed('[', 2000, out);
  EXPECT_EQ(d.deadline(), 2025u);
  d.feed('1', 2010, out);
  EXPECT_EQ(d.deadline(), 2035u);
  d.expire(2034, out);
  EXPECT_TRUE(out.empty());
  d.expire(2035, out);
  EXPECT_EQ(out, std::vector<uint16_t>{kUnknownKey});

  out.clear();
  d.feed(0xC3, 3000, out);
  EXPECT_EQ(d.deadline(), 3025u);
  d.feed(0xA9, 3001, out);
  EXPECT_EQ(out, std::vector<uint16_t>{0x0082});
  EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoder, TerminalKeyStringsWinOverBuiltInForms) {
  KeyDecoder d(Encoding::utf8);
  d.add_sequence(ESC "A", key::kUp);    // a VT52's Up, not Alt-A
  d.add_sequence(ESC "[M", key::kF1);   // SCO's F1
  d.add_sequence(ESC "Pq", key::kF3);   // a prefix that is no sequence at all
  d.add_sequence("A", key::kF4);        // ignored: not an escape sequence
  d.add_sequence(ESC, key::kF4);        // ignored: ESC alone stays ESC
  d.add_sequence(ESC "b", 0);           // ignored: no key
  std::vector<uint16_t> out;
  for (char b : std::string(ESC "A" ESC "[M" ESC ESC "[M" ESC "Pq" ESC "Px" ESC "b" ESC "P")) d.feed(b, 0, out);
  drain(d, out);
  EXPECT_EQ(out, (std::vector<uint16_t>{key::kUp, key::kF1, 0x6800, key::kF3, kUnknownKey, 0x2D78, 0x3000,
                                          0x1900}));
}

// Whatever the bytes and their timing: every key is a real code, nothing
// stays pending once the deadlines pass, and calling expire() on time or
// not makes no difference.
TEST(KeyDecoder, RandomInputAlwaysSettles) {
  std::mt19937 rng(7);
  const std::string alphabet = "\033[O;~1253AaDP\xC3\xA9\xE2\x94\x80\xB0\xFF\r$^";
  for (int round = 0; round < 2000; ++round) {
    std::vector<Chunk> input;
    uint64_t at = 0;
    const int chunks = static_cast<int>(rng() % 6);
    for (int i = 0; i < chunks; ++i) {
      at += rng() % 3 == 0 ? rng() % 1500 : rng() % 30;
      std::string bytes;
      for (unsigned n = rng() % 8; n > 0; --n)
        bytes += rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
      input.push_back({at, bytes});
    }
    for (Charset charset : {Charset::utf8, Charset::latin1}) {
      const auto lazy = run(input, charset, false);
      EXPECT_EQ(lazy, run(input, charset, true)) << "round " << round;
      for (uint16_t k : lazy) ASSERT_NE(k, 0) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace qm
