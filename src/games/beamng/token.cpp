/*
 * Keeps one secret that the program shares with every BeamNG user folder. beamToken answers from
 * memory, then from the saved file, and makes a new token when neither has a valid one;
 * writeBeamTokens copies it out and records the outcome for each folder. Token and outcomes live
 * in beamState under its mutex, which this code does not hold while it reads or writes files.
 */
#include "games/beamng/token.h"

#include "base/crypto.h"
#include "base/files.h"
#include "base/text.h"
#include "games/beamng/beam_state.h"
#include "games/beamng/services.h"
#include "shell/state.h"
namespace ov::beamng {
namespace {
constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;

// Saves the token for the next run; a failure leaves it in memory for this one.
void saveToken(const std::string& t) {
  try {
    std::error_code ec;
    fs::create_directories(shell::configDir(), ec);
    writeFileAtomic(beamTokenFile(), t + "\n", kPrivate);
  } catch (const std::exception&) {
  }
}
}  // namespace

fs::path beamTokenFile() { return shell::configDir() / "beam_token.txt"; }

std::string newBeamToken() { return hexLower(randomBytes(32)); }

bool validBeamToken(std::string_view t) {
  // 32 random bytes make 64 digits. Upper-case digits are refused, so a token has just one valid
  // spelling.
  if (t.size() != 64) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string beamToken() {
  auto& st = beamState();
  {
    std::scoped_lock l(st.mu);
    if (!st.token.empty()) return st.token;
  }
  std::string t;
  if (auto r = readRegularPrefix(beamTokenFile(), 4096)) {
    std::string cur = trimSpace(*r);
    // Anything else in the file leaves t empty, so a new token is made and overwrites it.
    if (validBeamToken(cur)) t = cur;
  }
  if (t.empty()) {
    t = newBeamToken();
    saveToken(t);
  }
  std::scoped_lock l(st.mu);
  if (st.token.empty()) st.token = t;  // a caller that got there first wins
  return st.token;
}

std::string resetBeamToken() {
  std::string t = newBeamToken();
  saveToken(t);
  std::scoped_lock l(beamState().mu);
  beamState().token = t;
  // The recorded results were about the old token.
  beamState().tokenWrites.clear();
  return t;
}

void forgetBeamToken() {
  std::scoped_lock l(beamState().mu);
  beamState().token.clear();
  beamState().tokenWrites.clear();
}

void writeBeamTokens(const shell::Config& c) {
  std::string t = beamToken();
  for (const auto& dir : beamDirs(c)) {
    fs::path p = dir / "settings" / "ovphone" / "token.txt";
    bool ok = false;
    // Trimming lets a file that ends in a line break count as current, so it is neither rewritten
    // nor logged again.
    if (auto cur = readRegularPrefix(p, 4096); cur && trimSpace(*cur) == t) {
      ok = true;
    } else {
      std::error_code ec;
      fs::create_directories(p.parent_path(), ec);
      try {
        writeFileAtomic(p, t, kPrivate);
        ok = true;
        shell::logf("BeamNG: token written to {}", p.string());
      } catch (const std::exception& e) {
        shell::logf("BeamNG: cannot write {}: {}", p.string(), e.what());
      }
    }
    std::scoped_lock l(beamState().mu);
    beamState().tokenWrites[dir.string()] = ok;
  }
}

std::map<std::string, bool> beamTokenWrites() {
  std::scoped_lock l(beamState().mu);
  return beamState().tokenWrites;
}
}  // namespace ov::beamng
