/*
 * Holds the hashes and the Ed25519 check against published values and against libsodium as a
 * second implementation. Signatures are tried both as given and with a changed bit, message or
 * length, since a verifier that accepted everything would pass the good cases alone.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

namespace ov {
namespace {

// Reads two digits per byte, so "af82" gives two bytes; an odd last digit would be dropped, and
// stoi throws on a pair that does not start as a number.
std::string unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += char(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(Crypto, DigestsOfKnownTexts) {
  EXPECT_EQ(hexLower(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexLower(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexLower(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // fed in odd pieces, the running digest equals the one-shot one
  std::string big(1000003, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7 + 3);
  Sha256 s;
  // 4099 is 64 * 64 + 3, so the pieces drift across SHA-256's 64-byte blocks. substr shortens the
  // last of the 244 pieces to 3946 bytes.
  for (size_t i = 0; i < big.size(); i += 4099) s.update(std::string_view(big).substr(i, 4099));
  EXPECT_EQ(s.final(), sha256(big));
}

// RFC 8032, section 7.1, tests 1 to 3.
TEST(Crypto, Ed25519RFC8032Vectors) {
  struct Case { const char *pub, *msg, *sig; } cases[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const auto& c : cases) {
    std::string pub = unhex(c.pub), msg = unhex(c.msg), sig = unhex(c.sig);
    EXPECT_TRUE(ed25519Verify(pub, msg, sig)) << c.pub;
    // The first 32 bytes are R: bits 0 and 255 fall in bytes 0 and 31, bits 300 and 511 in bytes
    // 37 and 63 of S.
    for (size_t bit : {0u, 255u, 300u, 511u}) {  // R half and S half
      std::string bad = sig;
      bad[bit / 8] = char(bad[bit / 8] ^ (1 << (bit % 8)));
      EXPECT_FALSE(ed25519Verify(pub, msg, bad)) << c.pub << " bit " << bit;
    }
    EXPECT_FALSE(ed25519Verify(pub, msg + "x", sig));
    // One byte short or long must be refused by the length checks, before OpenSSL sees the key or
    // the signature.
    EXPECT_FALSE(ed25519Verify(pub, msg, sig.substr(0, 63)));
    EXPECT_FALSE(ed25519Verify(pub, msg, sig + '\n'));
    EXPECT_FALSE(ed25519Verify(pub.substr(0, 31), msg, sig));
  }
}

// libsodium signs; our verifier must agree on good and tampered messages.
TEST(Crypto, Ed25519AgreesWithLibsodium) {
  // sodium_init returns 1 when the library was already set up, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  for (int i = 0; i < 20; i++) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
    crypto_sign_keypair(pk, sk);
    // Lengths run from 0 to 703 in steps of 37, so the first round signs an empty message.
    std::string msg = randomBytes(size_t(i * 37));
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), sk);
    std::string p(reinterpret_cast<char*>(pk), sizeof pk), s(reinterpret_cast<char*>(sig), sizeof sig);
    EXPECT_TRUE(ed25519Verify(p, msg, s));
    // An empty message has no byte to flip, so a one-byte text takes its place, which differs from
    // it in any case.
    std::string other = msg.empty() ? "x" : msg;
    other[0] = char(other[0] ^ 1);
    EXPECT_FALSE(ed25519Verify(p, other, s));
  }
}

TEST(Crypto, RandomBytes) {
  EXPECT_EQ(randomBytes(0), "");
  auto a = randomBytes(32), b = randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  // Two honest draws of 32 bytes would match with a chance of 1 in 2^256, so equality means the
  // generator is not filling the buffer.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace ov
