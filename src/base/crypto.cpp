/*
 * Wraps OpenSSL for hashing and signature checks, and the kernel for random bytes. One-shot
 * digests share one context per thread, while each Sha256 owns its own from construction to
 * final(). Failures of hashing or of the random source throw Error; a signature check answers
 * false instead, whatever went wrong.
 */
#include "base/crypto.h"

#include <sys/random.h>

#include <cerrno>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "base/error.h"

namespace ov {
namespace {
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

std::string digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  thread_local std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());  // kept for the next digest
  // The init starts the reused context afresh, so nothing of an earlier digest, even one that
  // failed midway, gets into this one.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 || EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out, &n) != 1)
    throw Error("digest failed");
  return std::string(reinterpret_cast<char*>(out), n);
}

// The algorithms fetched once: a digest through the legacy handles fetches its
// implementation again on every call, which costs more than hashing a short text.
const EVP_MD* fetched(const char* name, const EVP_MD* legacy) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md ? md : legacy;
}
}  // namespace

std::string sha256(std::string_view data) {
  // The static is set on the first call, once even when several threads arrive together, and the
  // handle is then kept for the life of the program.
  static const EVP_MD* md = fetched("SHA2-256", EVP_sha256());
  return digest(md, data);
}
std::string sha1(std::string_view data) {
  static const EVP_MD* md = fetched("SHA1", EVP_sha1());
  return digest(md, data);
}

std::string hexLower(std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(raw.size() * 2);
  // Unsigned, so that a byte from 0x80 gives no negative index: 0xAB gives 10 and 11, "ab".
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

struct Sha256::Ctx {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> md{EVP_MD_CTX_new()};
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  if (!ctx_->md || EVP_DigestInit_ex(ctx_->md.get(), EVP_sha256(), nullptr) != 1) throw Error("digest failed");
}
// Defaulted here because unique_ptr needs the complete Ctx to delete it, and the header only
// declares that type.
Sha256::~Sha256() = default;

void Sha256::update(const void* data, size_t n) {
  if (n && EVP_DigestUpdate(ctx_->md.get(), data, n) != 1) throw Error("digest failed");
}

std::string Sha256::final() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx_->md.get(), out, &n) != 1) throw Error("digest failed");
  return std::string(reinterpret_cast<char*>(out), n);
}

bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PKeyFree> key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest, so the digest type stays null, and the message must be
  // passed whole in the one-shot call below.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Compared with 1 because OpenSSL may report errors as negative numbers, which would count as
  // true.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  for (size_t got = 0; got < n;) {
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from what it has got. With n of 0 it is not called.
    const ssize_t r = ::getrandom(out.data() + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw Error("the system's random generator failed");
    got += size_t(r);
  }
  return out;
}
}  // namespace ov
