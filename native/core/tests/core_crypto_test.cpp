// The crypto wrappers: their length contracts, and their results checked
// against libsodium's own primitives or published vectors.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "core/crypto.h"
#include "core/tests/text_bytes.h"
#include "core/text_util.h"

namespace qv {
namespace {

// Runs the crypto wrappers next to direct libsodium calls on the same inputs and compares the
// bytes, so a mistake shared by a wrapper and its inverse still shows. The base fixture
// initialises the library before a test body runs; the AEAD fixture adds fixed inputs and the
// signature fixture adds a fresh key pair. Refusal tests fill the output with a marker first,
// which tells a buffer left alone from one that was zeroed. The two differ by operation: sealing
// and signing leave the output as it was, while opening and hashing write zeros.
class CryptoTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on an uninitialised
  // library.
  void SetUp() override { ASSERT_TRUE(crypto_init()); }
};

// SetUp has already initialised the library, so this is a repeated call. libsodium's sodium_init
// answers 1 then instead of 0, and the wrapper has to count both as success.
TEST_F(CryptoTest, InitIsRepeatable) { EXPECT_TRUE(crypto_init()); }

TEST_F(CryptoTest, RandomBytesHaveTheAskedLength) {
  EXPECT_TRUE(random_bytes(0).empty());
  const Bytes a = random_bytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two independent draws of 32 bytes agree with a chance of 1 in 2^256, so equal results mean the
  // bytes are not fresh.
  EXPECT_NE(a, random_bytes(32));
}

TEST_F(CryptoTest, BytesEqualComparesLengthThenContent) {
  struct Case {
    const char* label;
    Bytes a, b;
    bool equal;
  };
  // In the prefix row the shared bytes agree, so only the length tells the two apart. The last row
  // does the same for a lone zero byte, which must not pass for nothing.
  const Case cases[] = {
      {"two empty strings", {}, {}, true},
      {"same content", {1, 2, 3}, {1, 2, 3}, true},
      {"last byte differs", {1, 2, 3}, {1, 2, 4}, false},
      {"prefix of the other", {1, 2}, {1, 2, 3}, false},
      {"empty and non-empty", {}, {0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(bytes_equal(c.a, c.b), c.equal) << c.label;
}

TEST_F(CryptoTest, HashMatchesPublishedBlake2bVectors) {
  const Bytes abc = bytes_of("abc");
  EXPECT_EQ(hex_encode(hash_bytes(abc, 64).data(), 64),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
  // BLAKE2b mixes the digest length into its starting state, so a 32-byte hash is not the first
  // half of the 64-byte one and needs a vector of its own. This one also covers empty input.
  EXPECT_EQ(hex_encode(hash_bytes(Bytes{}, 32).data(), 32),
            "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
}

TEST_F(CryptoTest, KeyedHashDiffersFromUnkeyedAndMatchesLibsodium) {
  const Bytes data = bytes_of("payload");
  // 64 bytes is the longest key BLAKE2b takes.
  const Bytes key(64, 0x5a);
  uint8_t expected[16];
  crypto_generichash(expected, sizeof expected, data.data(), data.size(), key.data(), key.size());
  const Bytes keyed = hash_bytes(data, 16, key);
  EXPECT_EQ(keyed, Bytes(expected, expected + 16));
  // Would fail if the wrapper dropped the key and hashed the data alone.
  EXPECT_NE(keyed, hash_bytes(data, 16));
}

TEST_F(CryptoTest, HashOutsideItsLimitsGivesZerosOfTheAskedLength) {
  const Bytes data = bytes_of("payload");
  struct Case {
    const char* label;
    size_t output_length;
    size_t key_length;
  };
  for (const Case c :
       {Case{"output length 0", 0, 0}, Case{"output length 65", 65, 0}, Case{"key of 65 bytes", 32, 65}}) {
    // The refusal shows only in the content: the result keeps the asked length, here 0, 65 and 32
    // bytes, and is filled with zeros. A caller that relies on the size alone cannot notice it.
    EXPECT_EQ(hash_bytes(data, c.output_length, Bytes(c.key_length, 1)), Bytes(c.output_length, 0)) << c.label;
  }
}

TEST_F(CryptoTest, HashAtItsLimitsMatchesLibsodium) {
  const Bytes data = bytes_of("payload");
  const Bytes key(64, 3);
  // The two ends of the output range. One byte is below libsodium's advertised minimum of 16, yet
  // the function accepts it, which the assertion on its return value confirms.
  for (const size_t length : {size_t{1}, size_t{64}}) {
    Bytes expected(length);
    ASSERT_EQ(crypto_generichash(expected.data(), length, data.data(), data.size(), key.data(), key.size()), 0);
    EXPECT_EQ(hash_bytes(data, length, key), expected) << length;
  }
  // Python's hashlib.blake2b(b"payload", digest_size=1, key=bytes([3] * 64)).
  EXPECT_EQ(hash_bytes(data, 1, key), Bytes{0xE1});
}

TEST_F(CryptoTest, HashIntoWritesWhatHashBytesReturns) {
  const Bytes data = bytes_of("level text");
  uint8_t out[32];
  hash_into(out, sizeof out, data.data(), data.size());
  EXPECT_EQ(Bytes(out, out + 32), hash_bytes(data, 32));
  uint8_t too_long[65];
  // The marker proves that the zeros expected below were written by hash_into and were not there
  // before.
  std::fill(std::begin(too_long), std::end(too_long), uint8_t{0xEE});
  hash_into(too_long, sizeof too_long, data.data(), data.size());
  EXPECT_EQ(Bytes(too_long, too_long + 65), Bytes(65, 0));
}

// Key, nonce, associated data and message are fixed, so repeated seals give the same bytes and a
// test can change one input at a time.
class AeadTest : public CryptoTest {
 protected:
  // Ciphertext and tag of the fixture's message.
  struct Sealed {
    Bytes ciphertext;
    Bytes tag;
  };
  // Both buffers get their full size first, because aead_seal_into writes through bare pointers
  // and cannot grow them. The check is EXPECT, since gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  Sealed seal() const {
    Sealed out{Bytes(message.size()), Bytes(kAeadTagSize)};
    EXPECT_TRUE(aead_seal_into(key, nonce.data(), ad.data(), ad.size(), message.data(), message.size(),
                               out.ciphertext.data(), out.tag.data()));
    return out;
  }

  // Parentheses mean count and value here; braces would make a list of two bytes.
  const Bytes key = Bytes(kAeadKeySize, 7);
  const Bytes nonce = Bytes(kAeadNonceSize, 9);
  const Bytes ad = {1, 2, 3, 4};
  const Bytes message = bytes_of("hello over the wire");
};

TEST_F(AeadTest, SealMatchesLibsodiumAndOpensBack) {
  const Sealed sealed = seal();
  // libsodium's combined call puts the tag straight after the ciphertext, while the wrapper
  // returns them apart. The 19 message bytes therefore come first and the tag is compared with the
  // end of the buffer.
  Bytes expected(message.size() + kAeadTagSize);
  unsigned long long expected_length = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(expected.data(), &expected_length, message.data(), message.size(),
                                            ad.data(), ad.size(), nullptr, nonce.data(), key.data());
  EXPECT_EQ(sealed.ciphertext, Bytes(expected.begin(), expected.begin() + static_cast<long>(message.size())));
  EXPECT_EQ(sealed.tag, Bytes(expected.end() - kAeadTagSize, expected.end()));

  Bytes opened(message.size(), 0xCC);
  ASSERT_TRUE(aead_open_into(key, nonce.data(), ad.data(), ad.size(), sealed.ciphertext.data(),
                             sealed.ciphertext.size(), sealed.tag.data(), opened.data()));
  EXPECT_EQ(opened, message);
}

TEST_F(AeadTest, SealWithAKeyOfWrongLengthFailsAndWritesNothing) {
  // No key, one byte too short and one byte too long for the 32-byte key.
  for (const size_t length : {size_t{0}, size_t{31}, size_t{33}}) {
    Bytes ciphertext(message.size(), 0xAA), tag(kAeadTagSize, 0xBB);
    EXPECT_FALSE(aead_seal_into(Bytes(length, 7), nonce.data(), ad.data(), ad.size(), message.data(), message.size(),
                                ciphertext.data(), tag.data()))
        << length;
    EXPECT_EQ(ciphertext, Bytes(message.size(), 0xAA));
    EXPECT_EQ(tag, Bytes(kAeadTagSize, 0xBB));
  }
}

// A refused datagram leaves no plaintext behind, not even a partial one.
TEST_F(AeadTest, OpenRefusesTamperingAndWrongKeysAndZeroesThePlaintext) {
  const Sealed sealed = seal();
  Bytes bad_tag = sealed.tag;
  // Flips the top bit of the last tag byte, which a comparison that stops early would miss.
  bad_tag[15] ^= 0x80;
  Bytes bad_ciphertext = sealed.ciphertext;
  bad_ciphertext.back() ^= 1;
  const Bytes bad_ad = {1, 2, 3, 5};
  const Bytes other_nonce(kAeadNonceSize, 8);
  // The pointers refer to fixture members and locals that outlive the table. Only the key is held
  // by value, because the last row builds a short one in place.
  struct Case {
    const char* label;
    Bytes key;
    const Bytes* nonce;
    const Bytes* ad;
    const Bytes* ciphertext;
    const Bytes* tag;
  };
  const Case cases[] = {
      {"wrong tag", key, &nonce, &ad, &sealed.ciphertext, &bad_tag},
      {"changed ciphertext", key, &nonce, &ad, &bad_ciphertext, &sealed.tag},
      {"changed associated data", key, &nonce, &bad_ad, &sealed.ciphertext, &sealed.tag},
      {"other nonce", key, &other_nonce, &ad, &sealed.ciphertext, &sealed.tag},
      {"key of 31 bytes", Bytes(31, 7), &nonce, &ad, &sealed.ciphertext, &sealed.tag},
  };
  for (const Case& c : cases) {
    Bytes plaintext(message.size(), 0xCC);
    EXPECT_FALSE(aead_open_into(c.key, c.nonce->data(), c.ad->data(), c.ad->size(), c.ciphertext->data(),
                                c.ciphertext->size(), c.tag->data(), plaintext.data()))
        << c.label;
    // The buffer began as 0xCC, so zeros show that it was wiped. This holds for the 31-byte key
    // too, although sealing with a bad key leaves its outputs alone.
    EXPECT_EQ(plaintext, Bytes(message.size(), 0)) << c.label;
  }
}

TEST_F(AeadTest, EmptyPlaintextSealsToATagOnly) {
  Bytes tag(kAeadTagSize);
  // Null pointers are accepted where the length is 0. The tag still depends on key and nonce, so
  // it can be checked with no ciphertext at all.
  ASSERT_TRUE(aead_seal_into(key, nonce.data(), nullptr, 0, nullptr, 0, nullptr, tag.data()));
  EXPECT_NE(tag, Bytes(kAeadTagSize, 0));
  EXPECT_TRUE(aead_open_into(key, nonce.data(), nullptr, 0, nullptr, 0, tag.data(), nullptr));
  tag[0] ^= 1;
  EXPECT_FALSE(aead_open_into(key, nonce.data(), nullptr, 0, nullptr, 0, tag.data(), nullptr));
}

TEST_F(CryptoTest, ClientSessionKeysMatchTheServerSideOfTheExchange) {
  const KeyPair client = KeyPair::generate();
  // These sizes are asserted because libsodium reads 32 bytes from the bare pointer below,
  // whatever the vector holds.
  ASSERT_EQ(client.public_key.size(), 32u);
  ASSERT_EQ(client.secret_key.size(), 32u);
  uint8_t server_public[crypto_kx_PUBLICKEYBYTES], server_secret[crypto_kx_SECRETKEYBYTES];
  crypto_kx_keypair(server_public, server_secret);
  uint8_t server_rx[crypto_kx_SESSIONKEYBYTES], server_tx[crypto_kx_SESSIONKEYBYTES];
  ASSERT_EQ(crypto_kx_server_session_keys(server_rx, server_tx, server_public, server_secret, client.public_key.data()),
            0);

  SessionKeys keys;
  ASSERT_TRUE(client.client_session_keys(Bytes(server_public, server_public + 32), keys));
  EXPECT_TRUE(keys.present());
  // What the server sends, the client receives, and the other way round.
  EXPECT_EQ(keys.receive_key, Bytes(server_tx, server_tx + 32));
  // The directions cross over: the client's send key is the server's rx key. Swapping the two in
  // the wrapper would fail here.
  EXPECT_EQ(keys.send_key, Bytes(server_rx, server_rx + 32));
}

TEST_F(CryptoTest, ClientSessionKeysRefuseABadServerKey) {
  const KeyPair client = KeyPair::generate();
  struct Case {
    const char* label;
    Bytes server_key;
  };
  // The all-zero point is of low order: the shared point would be zero.
  for (const Case& c :
       {Case{"31 bytes", Bytes(31, 1)}, Case{"33 bytes", Bytes(33, 1)}, Case{"low-order point", Bytes(32, 0)}}) {
    // Fresh for each case, so keys left from an earlier pass cannot influence present().
    SessionKeys keys;
    EXPECT_FALSE(client.client_session_keys(c.server_key, keys)) << c.label;
    EXPECT_FALSE(keys.present()) << c.label;
  }
}

TEST_F(CryptoTest, SessionKeysArePresentOnlyWithTwo32ByteKeys) {
  EXPECT_FALSE(SessionKeys{}.present());
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping
  // and would split the macro argument at the comma.
  EXPECT_FALSE((SessionKeys{Bytes(32, 1), Bytes(31, 1)}.present()));
  EXPECT_TRUE((SessionKeys{Bytes(32, 1), Bytes(32, 1)}.present()));
}

class SignatureTest : public CryptoTest {
 protected:
  void SetUp() override {
    // Must come first: the key pair below needs the initialised library.
    CryptoTest::SetUp();
    public_key.resize(crypto_sign_PUBLICKEYBYTES);
    secret_key.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(public_key.data(), secret_key.data());
  }
  Bytes public_key, secret_key;
  const Bytes message = bytes_of("transcript");
};

TEST_F(SignatureTest, SignedMessageVerifiesAndMatchesLibsodium) {
  Bytes signature;
  ASSERT_TRUE(sign_message(message.data(), message.size(), secret_key, signature));
  ASSERT_EQ(signature.size(), kSignatureSize);
  // libsodium checks the signature itself, so signing and verifying wrappers that merely agree
  // with each other would not be enough.
  EXPECT_EQ(crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()), 0);
  EXPECT_TRUE(verify_signature(message.data(), message.size(), signature, public_key));
  const Bytes other = bytes_of("transcripT");
  EXPECT_FALSE(verify_signature(other.data(), other.size(), signature, public_key));
}

TEST_F(SignatureTest, SigningWithAKeyOfWrongLengthFailsAndWritesNothing) {
  // 32 is the length of an Ed25519 seed or public key, easily passed by mistake; 63 and 65 lie on
  // either side of the 64-byte secret key.
  for (const size_t length : {size_t{32}, size_t{63}, size_t{65}}) {
    Bytes signature = {0xAB};
    EXPECT_FALSE(sign_message(message.data(), message.size(), Bytes(length, 1), signature)) << length;
    EXPECT_EQ(signature, Bytes{0xAB});
  }
}

TEST_F(SignatureTest, VerifyRefusesWrongLengths) {
  Bytes signature;
  ASSERT_TRUE(sign_message(message.data(), message.size(), secret_key, signature));
  const Bytes short_signature(signature.begin(), signature.end() - 1);
  // The first 32 bytes are the valid key, so a check that ignored the extra byte would accept the
  // signature.
  Bytes long_key = public_key;
  long_key.push_back(0);
  EXPECT_FALSE(verify_signature(message.data(), message.size(), short_signature, public_key));
  EXPECT_FALSE(
      verify_signature(message.data(), message.size(), signature, Bytes(public_key.begin(), public_key.end() - 1)));
  EXPECT_FALSE(verify_signature(message.data(), message.size(), signature, long_key));
}

}  // namespace
}  // namespace qv
