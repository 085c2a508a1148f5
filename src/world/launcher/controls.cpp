/*
 * Lists, changes and restores key and controller bindings by searching the game's XML as text with
 * a pattern instead of parsing it. A fixed table maps a row number to an action and an axis, and
 * that number is what controlsList hands out and controlsSet takes back. A change refuses to go on
 * while the game runs, then reads the file, keeps a backup beside it if there is none, splices the
 * new input into the text and replaces the file. controlsRestore writes the backup over the file
 * and deletes it, so the next change takes a fresh copy.
 */
#include "world/launcher/controls.h"
#include <cctype>
#include <optional>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "bridge/game_folder.h"
#include "shell/no_game_folder.h"
#include "shell/state.h"
#include "world/launcher/hooks.h"
namespace ov::world {
using nlohmann::json;

namespace {
// An empty axis accepts a binding with whatever axisComponent; "-" or "+" splits one game action
// into two rows, as with steering left and right.
struct ControlRow {
  const char *action, *axis, *name, *group;
};
// A row's position is its identifier outside this code, so inserting in the middle renumbers the
// rows after it. The tests rely on 2 for steer left, 9 for the horn and 18 for jump.
constexpr ControlRow kControls[] = {
    {"AXIS_ACCELERATE_VEHICLE", "", "Accelerate", "Driving"},
    {"AXIS_BRAKE_VEHICLE", "", "Brake / reverse", "Driving"},
    {"AXIS_MOVE_SIDE_VEHICLE", "-", "Steer left", "Driving"},
    {"AXIS_MOVE_SIDE_VEHICLE", "+", "Steer right", "Driving"},
    {"ENTER", "", "Enter / exit vehicle", "Driving"},
    {"TOGGLE_MOTOR_STATE", "", "Engine on / off", "Driving"},
    {"TOGGLE_CRUISE_CONTROL", "", "Cruise control", "Driving"},
    {"TOGGLE_LIGHTS", "", "Lights", "Driving"},
    {"TOGGLE_BEACON_LIGHTS", "", "Beacon lights", "Driving"},
    {"HONK", "", "Horn", "Driving"},
    {"CAMERA_SWITCH", "", "Camera", "Driving"},
    {"SWITCH_VEHICLE", "", "Next vehicle", "Driving"},
    {"LOWER_IMPLEMENT", "", "Raise / lower tool", "Working"},
    {"IMPLEMENT_EXTRA", "", "Turn tool on", "Working"},
    {"ATTACH", "", "Attach / detach", "Working"},
    {"TOGGLE_AI", "", "Hire worker", "Working"},
    {"AXIS_MOVE_FORWARD_PLAYER", "-", "Walk forward", "On foot"},
    {"AXIS_MOVE_FORWARD_PLAYER", "+", "Walk back", "On foot"},
    {"JUMP", "", "Jump", "On foot"},
    {"CROUCH", "", "Crouch", "On foot"},
    {"ACTIVATE_OBJECT", "", "Use / interact", "On foot"},
    {"MENU", "", "Pause menu", "Menus"},
    {"TOGGLE_STORE", "", "Shop", "Menus"},
    {"TOGGLE_CONSTRUCTION", "", "Build mode", "Menus"},
    {"TOGGLE_MAP_SIZE", "", "Mini map size", "Menus"},
    {"CHAT", "", "Chat", "Menus"},
    {"PUSH_TO_TALK", "", "Push to talk", "Menus"},
    {"CP_OPEN_PHONE", "", "Open phone", "Ostrevane"},
    {"CP_OPEN_MENU", "", "Ostrevane menu", "Ostrevane"},
    {"CP_EMOTE", "", "Emotes", "Ostrevane"},
    {"CP_CAMERA", "", "Phone camera", "Ostrevane"},
};
// rowAt and controlsList use 31 as a literal bound; this stops the build when the table changes
// size without them.
static_assert(std::size(kControls) == 31);

// Matched against whole words, case included. The stick axes are listed only with a sign, so a
// bare AXIS_1 finds no label and is shown as it stands.
constexpr std::pair<std::string_view, std::string_view> kPadLabels[] = {
    {"BUTTON_1", "Y"},       {"BUTTON_2", "A"},        {"BUTTON_3", "B"},
    {"BUTTON_4", "X"},       {"BUTTON_5", "LB"},       {"BUTTON_6", "RB"},
    {"BUTTON_9", "View"},    {"BUTTON_10", "Menu"},    {"BUTTON_11", "LS"},
    {"BUTTON_12", "RS"},     {"BUTTON_17", "D-pad up"}, {"BUTTON_18", "D-pad right"},
    {"BUTTON_19", "D-pad down"}, {"BUTTON_20", "D-pad left"}, {"AXIS_11", "RT"},
    {"AXIS_12", "LT"},       {"AXIS_1+", "Left stick right"}, {"AXIS_1-", "Left stick left"},
    {"AXIS_2+", "Left stick down"}, {"AXIS_2-", "Left stick up"}, {"AXIS_3+", "Right stick right"},
    {"AXIS_3-", "Right stick left"}, {"AXIS_4+", "Right stick down"}, {"AXIS_4-", "Right stick up"},
};
// The left side must be lower case and without KEY_, because niceInput strips and lowers a word
// before it looks here.
constexpr std::pair<std::string_view, std::string_view> kKeyLabels[] = {
    {"esc", "Esc"},        {"tab", "Tab"},          {"lalt", "Left Alt"},   {"ralt", "Right Alt"},
    {"lctrl", "Left Ctrl"}, {"rctrl", "Right Ctrl"}, {"lshift", "Left Shift"}, {"rshift", "Right Shift"},
    {"space", "Space"},    {"return", "Enter"},     {"comma", ","},         {"period", "."},
    {"mouse_button_left", "Left mouse"}, {"mouse_button_right", "Right mouse"},
    {"mouse_button_middle", "Middle mouse"},
};

// inputAt and inputLen mark the value between the quotes of the input attribute. The offset counts
// from the start of the whole file text, not of the block, so setBinding can replace there
// directly.
struct Binding {
  size_t inputAt = 0, inputLen = 0;
  std::string input;
};

// The chosen binding of the block: device (and axis when asked) equal, lowest index
// below 99, the first of equals.
std::optional<Binding> chooseBinding(std::string_view data, const ActionBlock& b, std::string_view device,
                                     std::string_view axis) {
  // Device, input and axisComponent must follow each other in this order, with index somewhere
  // later in the same tag; a binding written in another order is passed over. The [^>]* parts keep
  // a match from running on into the next tag.
  static const RE2 rule(R"re(<binding device="([^"]*)" input="([^"]*)" axisComponent="([^"]*)"[^>]*index="(\d+)"[^>]*/>)re");
  re2::StringPiece in(data.data() + b.start, b.end - b.start);
  re2::StringPiece dev, input, ax, idx;
  std::optional<Binding> best;
  // Starting at 99 with a strict comparison does two jobs: index 99 itself can't be chosen, and a
  // later binding with an equal index doesn't replace the earlier one.
  int64_t bestIndex = 99;
  while (RE2::FindAndConsume(&in, rule, &dev, &input, &ax, &idx)) {
    if (std::string_view(dev.data(), dev.size()) != device) continue;
    if (!axis.empty() && std::string_view(ax.data(), ax.size()) != axis) continue;
    int64_t index = 0;
    std::string_view digits(idx.data(), idx.size());
    if (digits.size() > 3 || !parseInt(digits, index)) continue;  // 99 or more never wins
    if (index >= bestIndex) continue;
    bestIndex = index;
    // The captured piece still points into data, so subtracting the start of data gives the offset
    // in the whole file.
    best = Binding{static_cast<size_t>(input.data() - data.data()), input.size(), std::string(input.data(), input.size())};
  }
  return best;
}

// Cuts the last four characters, so it expects a name ending in .xml: inputBinding.xml becomes
// inputBinding.ostrevane-backup.xml in the same folder.
fs::path backupOf(const fs::path& file) {
  std::string p = file.string();
  return p.substr(0, p.size() - 4) + ".ostrevane-backup.xml";
}

const ControlRow* rowAt(int64_t i) { return i >= 0 && i < 31 ? &kControls[i] : nullptr; }
}  // namespace

// Takes the first block with this action. The quotes on both sides of the name make the match
// exact, so MENU doesn't find CP_OPEN_MENU. A block without a closing tag counts as not found.
ActionBlock actionBlock(std::string_view data, std::string_view action) {
  const std::string open = "<actionBinding action=\"" + std::string(action) + "\"";
  size_t s = data.find(open);
  if (s == std::string_view::npos) return {};
  size_t e = data.find("</actionBinding>", s);
  if (e == std::string_view::npos) return {};
  return {s, e, true};
}

// An empty result means either that the action is missing or that no binding fits; a caller that
// must tell them apart asks actionBlock first, as controlsList does.
std::string bindingOf(std::string_view data, std::string_view device, std::string_view action, std::string_view axis) {
  auto b = actionBlock(data, action);
  if (!b.found) return "";
  auto chosen = chooseBinding(data, b, device, axis);
  return chosen ? chosen->input : "";
}

// Returns a changed copy of the whole text. The input goes in without XML escaping, so the caller
// must pass only characters that may stand in an attribute; controlsSet ensures that with its
// pattern.
std::string setBinding(std::string_view data, std::string_view device, std::string_view input, std::string_view action,
                       std::string_view axis) {
  auto b = actionBlock(data, action);
  if (!b.found) throw Error("the game's controls file has no " + std::string(action));
  std::string out(data);
  if (auto chosen = chooseBinding(data, b, device, axis)) {
    out.replace(chosen->inputAt, chosen->inputLen, input);
    return out;
  }
  // One CRLF anywhere in the file is enough for the new line to end in CRLF too.
  const std::string_view eol = data.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  // The text lands right before the closing tag, after that tag's own indentation. With a tag
  // indented by four, the leading spaces bring the new line to eight and the trailing ones put the
  // tag back at four. Index 1 is below 99, so chooseBinding can pick the line on the next read.
  std::string line = "    <binding device=\"" + std::string(device) + "\" input=\"" + std::string(input) +
                     "\" axisComponent=\"" + std::string(axis.empty() ? "+" : axis) +
                     "\" neutralInput=\"0\" index=\"1\"/>" + std::string(eol) + "    ";
  out.insert(b.end, line);
  return out;
}

// Labels each word and joins them, so "KEY_lshift KEY_KP_5" becomes "Left Shift + Num 5". Blank
// input gives an empty string, and a pad word without a label stays unchanged.
std::string niceInput(std::string_view device, std::string_view input) {
  std::string out;
  size_t i = 0;
  while (i < input.size()) {
    while (i < input.size() && std::isspace(static_cast<unsigned char>(input[i]))) ++i;
    size_t j = i;
    while (j < input.size() && !std::isspace(static_cast<unsigned char>(input[j]))) ++j;
    if (j == i) break;
    std::string_view w = input.substr(i, j - i);
    i = j;
    std::string label;
    if (device == kGamepad) {
      label = std::string(w);
      for (const auto& [k, v] : kPadLabels)
        if (w == k) label = std::string(v);
    } else {
      // The table is searched with the lowered copy, while w keeps the file's spelling for the
      // fallbacks: KEY_MOUSE_BUTTON_LEFT is found as mouse_button_left, and KEY_KP_5 reaches the
      // KP_ test below with its capitals.
      if (w.starts_with("KEY_")) w.remove_prefix(4);
      const std::string low = toLowerASCII(w);
      for (const auto& [k, v] : kKeyLabels)
        if (low == k) label = std::string(v);
      if (label.empty()) {
        // A single character can take several bytes in UTF-8, so the byte-wise toupper is used
        // only when the word is one byte long.
        if (charCount(w) == 1)
          label = w.size() == 1 ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(w[0]))))
                                : upperFirst(w);
        else if (w.starts_with("KP_"))
          label = "Num " + std::string(w.substr(3));
        else
          label = upperFirst(w);
      }
    }
    if (!out.empty()) out += " + ";
    out += label;
  }
  return out;
}

// Two different refusals are possible, an unknown game folder and a file not yet written, so the
// page can tell the player which one to solve.
fs::path bindingFile() {
  auto [game, ok] = bridge::findGameFolder(shell::c0());
  if (!ok || game.empty()) throw BadErr(shell::kNoGameFolder);
  fs::path f = game / "inputBinding.xml";
  if (!fileExists(f)) throw BadErr("the game hasn't saved its controls yet: start it once, then close it");
  return f;
}

namespace {
std::string readBindings(const fs::path& f) {
  // the game's own file, but a user folder: a regular file only, with a generous cap
  auto r = readRegularFile(f, 64 * 1024 * 1024);
  if (r.outcome != ReadOutcome::ok) throw Error("read " + f.string() + ": the file couldn't be read");
  return std::move(r.data);
}
}  // namespace

// Rows whose action isn't in the file are left out, yet the others keep their table position, so
// the numbers can have gaps: the test gets 2, 3, 9 and 18. An action without a fitting binding
// still gets a row, with empty strings, and can be set.
json controlsList() {
  const fs::path f = bindingFile();
  const std::string data = readBindings(f);
  json rows = json::array();
  for (int i = 0; i < 31; ++i) {
    const auto& r = kControls[i];
    if (!actionBlock(data, r.action).found) continue;
    const std::string key = bindingOf(data, kKeyboard, r.action, r.axis);
    const std::string pad = bindingOf(data, kGamepad, r.action, r.axis);
    rows.push_back({{"group", r.group}, {"i", i}, {"key", key}, {"keyName", niceInput(kKeyboard, key)},
                    {"name", r.name}, {"pad", pad}, {"padName", niceInput(kGamepad, pad)}});
  }
  return {{"backup", fileExists(backupOf(f))}, {"ok", true}, {"rows", rows}};
}

void controlsSet(int64_t i, const std::string& kind, const std::string& input) {
  const ControlRow* row = rowAt(i);
  if (!row) throw BadErr("unknown control");
  // Allows one to four words with exactly one space between them, so "A B C D E" fails on its
  // fifth word. Quotes and angle brackets are shut out because setBinding writes the input into
  // the XML as it is.
  static const RE2 inputRule(R"(^[A-Za-z0-9_+\-]+( [A-Za-z0-9_+\-]+){0,3}$)");
  if (!RE2::FullMatch(input, inputRule)) throw BadErr("that key can't be used");
  if (launcherHooks().gameRunning())
    throw BadErr("close the game first: it writes its controls when it closes, so a change now would be lost");
  const fs::path f = bindingFile();
  const std::string data = readBindings(f);
  const fs::path backup = backupOf(f);
  // symlink_status looks at the entry itself, so even a link that leads nowhere counts as an
  // existing copy. An existing copy is left alone: after several changes it still holds the text
  // from before the first.
  if (!fs::exists(fs::symlink_status(backup))) {
    try {
      writeFileAtomic(backup, data);
    } catch (const std::exception& e) {
      throw BadErr(std::string("couldn't keep a copy first: ") + e.what());
    }
  }
  // Every kind other than "pad" means the keyboard; there is no error for an unknown one.
  const std::string_view device = kind == "pad" ? kGamepad : kKeyboard;
  // Runs before the game's file is written, so an action the file lacks throws with that file
  // unchanged, though the backup may already have been made.
  const std::string next = setBinding(data, device, input, row->action, row->axis);
  shell::logf("Controls: {} ({}) -> {}", row->name, oneLine(kind), input);
  // a temporary file renamed over the game's: the file is whole at every moment
  writeFileAtomic(f, next);
}

// Puts back the whole file, not single rows, so bindings changed inside the game since the copy
// was taken go back as well.
void controlsRestore() {
  if (launcherHooks().gameRunning()) throw BadErr("close the game first");
  const fs::path f = bindingFile();
  const fs::path backup = backupOf(f);
  auto r = readRegularFile(backup, 64 * 1024 * 1024);
  if (r.outcome != ReadOutcome::ok) throw BadErr("there's no copy to go back to");
  // put back through a temporary file and a rename; the copy goes only once that worked
  writeFileAtomic(f, r.data);
  std::error_code ec;
  fs::remove(backup, ec);  // a copy left behind is harmless: the next restore uses it again
  shell::logf("Controls: put back as they were before");
}
}  // namespace ov::world
