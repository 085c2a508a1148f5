// Hashes, signatures and random bytes over OpenSSL's EVP interface. Digests come
// back as raw bytes; hexLower turns them into text.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
namespace ov {
std::string sha256(std::string_view data);  // 32 bytes
std::string sha1(std::string_view data);    // 20 bytes
std::string hexLower(std::string_view raw);

// A SHA-256 fed piece by piece (files, downloads).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, size_t n);
  void update(std::string_view s) { update(s.data(), s.size()); }
  std::string final();  // 32 bytes; the object is spent afterwards

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

// Plain Ed25519 (no pre-hash, no context). False for a key that is not 32 bytes,
// a signature that is not 64 bytes, or a signature that does not verify.
bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

// n bytes from the system's secure generator (the kernel's: the library's generator
// costs 2 ms of set-up at its first use, on the way to the first answer); throws
// ov::Error when it fails.
std::string randomBytes(size_t n);
// Equal texts, in a time that does not depend on where they differ (texts of different
// lengths never match: lengths are not the secret).
bool sameSecret(std::string_view a, std::string_view b);
}  // namespace ov
