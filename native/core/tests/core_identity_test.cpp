// The identity: line format, level, uid and improvement against reference
// values computed outside this code (tools/fixtures/make_identity_vectors.py),
// plus the base64 coding they rest on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/identity.h"
#include "core/text_util.h"

namespace qv {
namespace {

// Replays reference rows through parsing, level computation and counter search, then covers parse
// rules, limits and base64 with hand-written cases. The rows are read from a text file once, on
// first use, and sorted by their first word into three lists shared by the tests. A row's line
// becomes an identity through must_parse, and the results are compared with the row's other
// columns. Loops over an empty list would pass, so one test checks the row counts. The largest
// counter is both what an oversized number parses to and where the search must stop.
constexpr uint64_t kMaxCounter = std::numeric_limits<uint64_t>::max();

// The members stand in the order in which the loader reads the columns after the row's first word.
struct IdentityRow {
  std::string line, public_key_text, uid;
  int level = 0;
};
struct LevelRow {
  std::string public_key_text;
  uint64_t counter = 0;
  int level = 0;
};
// The line, target and tries go into the search; counter_after and level are what it must leave
// behind and return.
struct ImproveRow {
  std::string line;
  int target = 0;
  uint64_t tries = 0, counter_after = 0;
  int level = 0;
};

struct Fixture {
  std::vector<IdentityRow> identities;
  std::vector<LevelRow> levels;
  std::vector<ImproveRow> improvements;
};

// The static local is filled by the lambda on the first call, and later calls return the same
// object, so references to its rows stay valid between tests.
const Fixture& fixture() {
  static const Fixture loaded = [] {
    Fixture f;
    // Without the variable the path starts at the current directory, so the tests then have to run
    // from the source root.
    const char* root = std::getenv("QV_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/native/core/tests/fixtures/identity_vectors.txt");
    std::string text;
    // If the file cannot be opened the loop does not run and the lists stay empty;
    // FixtureIsPresent reports that. Lines with another first word, and blank ones, are skipped.
    while (std::getline(in, text)) {
      std::istringstream row(text);
      std::string kind;
      row >> kind;
      if (kind == "identity") {
        // The reference is used up before the next emplace_back, which may move the rows.
        IdentityRow& r = f.identities.emplace_back();
        row >> r.line >> r.public_key_text >> r.uid >> r.level;
      } else if (kind == "level") {
        LevelRow& r = f.levels.emplace_back();
        row >> r.public_key_text >> r.counter >> r.level;
      } else if (kind == "improve") {
        ImproveRow& r = f.improvements.emplace_back();
        row >> r.line >> r.target >> r.tries >> r.counter_after >> r.level;
      }
    }
    return f;
  }();
  return loaded;
}

// Reports a refused line but cannot stop the test, since it returns a value; the caller then goes
// on with a default identity.
Identity must_parse(const std::string& line) {
  Identity identity;
  EXPECT_TRUE(Identity::parse(line, identity)) << line;
  return identity;
}

TEST(IdentityReference, FixtureIsPresent) {
  EXPECT_EQ(fixture().identities.size(), 3u);
  EXPECT_EQ(fixture().levels.size(), 11u);
  EXPECT_EQ(fixture().improvements.size(), 7u);
}

TEST(IdentityReference, LinesParseToTheReferenceKeysAndWriteBackUnchanged) {
  for (const IdentityRow& row : fixture().identities) {
    const Identity identity = must_parse(row.line);
    EXPECT_TRUE(identity.loaded());
    EXPECT_EQ(base64_encode(identity.public_key), row.public_key_text);
    // An Ed25519 secret key in libsodium's form is the 32-byte seed followed by the public key, so
    // its second half must repeat the public key.
    EXPECT_EQ(Bytes(identity.secret_key.begin() + 32, identity.secret_key.end()), identity.public_key);
    EXPECT_EQ(identity.serialize(), row.line);
  }
}

TEST(IdentityReference, UidAndSecurityLevelMatchTheReference) {
  for (const IdentityRow& row : fixture().identities) {
    const Identity identity = must_parse(row.line);
    EXPECT_EQ(identity.uid(), row.uid) << row.line;
    EXPECT_EQ(identity.uid().size(), kIdentityUidLength);
    EXPECT_EQ(identity.uid().back(), '=');
    EXPECT_EQ(identity.security_level(), row.level) << row.line;
  }
}

TEST(IdentityReference, LevelOfTextAndCounterMatchesTheReference) {
  for (const LevelRow& row : fixture().levels) {
    EXPECT_EQ(identity_level(row.public_key_text, row.counter), row.level) << row.counter;
  }
}

// Covers reaching a target, running out of tries, counters gaining a digit
// (99 to 100 and 19 to 20 digits), equal levels keeping the smaller counter,
// and the search ending at 2^64-1 where a wrapping one would pick a counter
// near 0.
TEST(IdentityReference, ImproveFindsTheReferenceCounter) {
  for (const ImproveRow& row : fixture().improvements) {
    Identity identity = must_parse(row.line);
    const uint64_t before = identity.counter;
    EXPECT_EQ(identity.improve(row.target, row.tries), row.level) << row.line;
    EXPECT_EQ(identity.counter, row.counter_after) << row.line;
    EXPECT_GE(identity.counter, before);
    // Computes the level again from the stored counter, so the returned level and the counter kept
    // cannot drift apart.
    EXPECT_EQ(identity.security_level(), row.level);
  }
}

// The same searches cut into slices, as a caller that checks for a stop
// between them makes them: the slices together end where one search ends,
// instead of trying the first slice's counters over and over.
TEST(IdentityReference, ImproveInSlicesFindsTheReferenceCounter) {
  for (const ImproveRow& row : fixture().improvements) {
    Identity identity = must_parse(row.line);
    // About a fifth of the tries, but at least 1: with 3 tries the division gives 0 and the loop
    // would never advance.
    const uint64_t slice = std::max<uint64_t>(1, row.tries / 5);
    int level = identity.security_level();
    for (uint64_t spent = 0; spent < row.tries; spent += slice) {
      // The last slice is cut to what is left. With 1003 tries the slices are five of 200 and one
      // of 3. Slices after the target is reached must change nothing.
      level = identity.improve(row.target, std::min(slice, row.tries - spent));
    }
    EXPECT_EQ(level, row.level) << row.line;
    EXPECT_EQ(identity.counter, row.counter_after) << row.line;
  }
}

TEST(IdentityImprove, ReachesARequestedLevel) {
  Identity identity = Identity::generate();
  const int level = identity.improve(6, 1'000'000);
  // The counter that ends the search may give more than the level asked for, so only a lower bound
  // holds.
  EXPECT_GE(level, 6);
  EXPECT_EQ(identity.security_level(), level);
}

TEST(IdentityImprove, ChangesNothingWhenTheTargetIsReachedOrNoTriesAreGiven) {
  // Taken from the reference rows because its level is known to be above 0, which the case with
  // target 0 needs to be truly below it.
  Identity identity = must_parse(fixture().identities.at(0).line);
  const int current = identity.security_level();
  ASSERT_GT(current, 0);
  struct Case {
    const char* label;
    int target;
    uint64_t tries;
  };
  for (const Case c : {Case{"target equal to the level", current, 1000}, Case{"target below the level", 0, 1000},
                       Case{"no tries", 256, 0}}) {
    // Each case starts from its own copy, so a change made by one cannot hide in the next.
    Identity copy = identity;
    EXPECT_EQ(copy.improve(c.target, c.tries), current) << c.label;
    EXPECT_EQ(copy.counter, identity.counter) << c.label;
  }
}

TEST(IdentityImprove, CounterAtTheTopStaysThere) {
  Identity identity = Identity::generate();
  identity.counter = kMaxCounter;
  // No counter follows 2^64-1, so the 1,000 tries have nothing to test; adding one would wrap to 0
  // and lose the highest value.
  EXPECT_EQ(identity.improve(256, 1'000), identity.security_level());
  EXPECT_EQ(identity.counter, kMaxCounter);
}

TEST(IdentityGenerate, MakesALoadedSigningIdentityWithCounterZero) {
  const Identity identity = Identity::generate();
  ASSERT_TRUE(identity.loaded());
  EXPECT_EQ(identity.counter, 0u);
  EXPECT_EQ(Bytes(identity.secret_key.begin() + 32, identity.secret_key.end()), identity.public_key);
  const Bytes message = {1, 2, 3};
  Bytes signature;
  // Signing with one key and verifying with the other proves that the two belong together, which
  // their lengths would not.
  ASSERT_TRUE(sign_message(message.data(), message.size(), identity.secret_key, signature));
  EXPECT_TRUE(verify_signature(message.data(), message.size(), signature, identity.public_key));
  EXPECT_NE(Identity::generate().public_key, identity.public_key);
}

TEST(IdentityLine, WrittenLineHasTheDocumentedShapeAndParsesBack) {
  Identity identity = Identity::generate();
  identity.counter = 1234567;
  const std::string line = identity.serialize();
  const std::vector<std::string> parts = split_text(line, ':', true);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "QVID1");
  // The part holds the 64-byte secret key. 64 bytes are 21 groups of three, giving 84 characters,
  // and one byte over, giving four more that end in two padding signs: 88.
  EXPECT_EQ(parts[1].size(), 88u);
  EXPECT_EQ(parts[1].substr(86), "==");
  EXPECT_EQ(parts[2], "1234567");
  const Identity back = must_parse(line);
  EXPECT_EQ(back.public_key, identity.public_key);
  EXPECT_EQ(back.secret_key, identity.secret_key);
  EXPECT_EQ(back.counter, identity.counter);
}

TEST(IdentityLine, ParseRulesForEachPart) {
  const IdentityRow& reference = fixture().identities.at(0);
  const std::string key = split_text(reference.line, ':', true).at(1);
  const Bytes secret = base64_decode(key);
  // One byte more and one byte less than a valid key, so these rows fail on the length alone.
  Bytes longer = secret;
  longer.push_back(0);
  const Bytes shorter(secret.begin(), secret.end() - 1);
  struct Case {
    const char* label;
    std::string line;
    bool parses;
    uint64_t counter;
  };
  // The first word and the key length are strict, the counter is lenient: digits are read up to
  // the first other character, and none give 0. 18446744073709551616 is 2^64, one past the largest
  // counter. The foreign characters go in after 30 key characters, inside a group of four, so the
  // decoder must carry its bits across them. The last row is trimmed before it reaches the parser.
  const std::vector<Case> cases = {
      {"two parts only", "QVID1:" + key, false, 0},
      {"empty text", "", false, 0},
      {"empty key", "QVID1::5", false, 0},
      {"magic in lower case", "qvid1:" + key + ":5", false, 0},
      {"magic with a suffix", "QVID12:" + key + ":5", false, 0},
      {"key of 63 bytes", "QVID1:" + base64_encode(shorter) + ":5", false, 0},
      {"key of 65 bytes", "QVID1:" + base64_encode(longer) + ":5", false, 0},
      {"empty counter", "QVID1:" + key + ":", true, 0},
      {"counter with trailing letters", "QVID1:" + key + ":12abc", true, 12},
      {"counter of letters", "QVID1:" + key + ":abc", true, 0},
      {"counter too large saturates", "QVID1:" + key + ":18446744073709551616", true, kMaxCounter},
      {"fourth part ignored", "QVID1:" + key + ":7:extra", true, 7},
      {"line breaks, equals and foreign characters in the key",
       "QVID1:" + key.substr(0, 30) + "\r\n=*!" + key.substr(30) + ":3", true, 3},
      {"CR LF line end trimmed", trim_text("QVID1:" + key + ":9\r\n"), true, 9},
  };
  for (const Case& c : cases) {
    Identity out;
    // A marker no row expects: a refused line must leave it, and an accepted one must replace it
    // even when its counter is empty.
    out.counter = 424242;
    const bool parsed = Identity::parse(c.line, out);
    EXPECT_EQ(parsed, c.parses) << c.label;
    if (parsed) {
      EXPECT_EQ(out.secret_key, secret) << c.label;
      EXPECT_EQ(out.counter, c.counter) << c.label;
    } else {
      EXPECT_TRUE(out.public_key.empty() && out.secret_key.empty()) << c.label;
      EXPECT_EQ(out.counter, 424242u) << c.label;
    }
  }
}

TEST(IdentityLine, FailedParseLeavesALoadedIdentityUnchanged) {
  Identity identity = must_parse(fixture().identities.at(1).line);
  const Identity before = identity;
  // The shape is right and AAAA is valid base64, but it decodes to only three bytes, so the
  // refusal comes after decoding.
  EXPECT_FALSE(Identity::parse("QVID1:AAAA:1", identity));
  EXPECT_EQ(identity.public_key, before.public_key);
  EXPECT_EQ(identity.secret_key, before.secret_key);
  EXPECT_EQ(identity.counter, before.counter);
}

TEST(Base64, EncodesTheStandardVectors) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  // Lengths 0 to 6 pass twice through the three endings: no padding, two signs and one sign.
  for (const Case c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                       Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
    const std::string bytes = c.bytes;
    EXPECT_EQ(base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c.text);
    const Bytes decoded = base64_decode(c.text);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), bytes);
  }
  // Reaches the two letters that are not alphanumeric. The 16 bits split into 62, 63 and, filled
  // up with two zero bits, 60, which are written as +, / and 8.
  EXPECT_EQ(base64_encode(Bytes{0xFB, 0xFF}), "+/8=");
}

TEST(Base64, DecoderSkipsForeignCharactersAndDropsLeftoverBits) {
  struct Case {
    const char* label;
    const char* text;
    const char* bytes;
  };
  // Characters outside the alphabet, padding included, are skipped and do not end the data. Zg
  // carries 12 bits: the first eight are the letter f and the other four are dropped. A single Z
  // has six bits, too few for a byte.
  for (const Case c : {Case{"line breaks", "Zm9v\r\nYmFy", "foobar"}, Case{"padding inside", "Zm9v=YmFy", "foobar"},
                       Case{"foreign characters", "Z*m9 v.", "foo"}, Case{"missing padding", "Zg", "f"},
                       Case{"one character", "Z", ""}, Case{"only padding", "====", ""},
                       Case{"url-safe letters are foreign", "Zm9v-_", "foo"}}) {
    const Bytes decoded = base64_decode(c.text);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes) << c.label;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  Bytes all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
  // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and so on up to 222 go through the
  // padding forms in turn.
  for (size_t length = 0; length <= all.size(); length += 37) {
    const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(base64_decode(base64_encode(part)), part) << length;
  }
}

}  // namespace
}  // namespace qv
