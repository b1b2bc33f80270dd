/*
 * Links a key setting to Qt key events through one internal key number. ParsePushToTalkKey turns
 * the setting into that number, by name first and then as a decimal. KeyEventIs takes the number
 * and looks for a row in the match table that fits the event's Qt key, native key and keypad
 * modifier. The name table, the block constants and the match table must agree on the numbers,
 * since the number is all that joins them. The match table is built once and then only read.
 */
#include "app/Input/PushToTalkKey.h"

#include <QKeyEvent>
#include <vector>

namespace Quorvelle::App::Input {

namespace {

// Where on the keyboard a key must be: digits and a few signs exist on the
// main block and the keypad, and Qt tells them apart only by a modifier.
enum class Place { Anywhere, MainBlock, Keypad };

// One way an event can show a key. Several rows may share a number, and one fitting row is enough:
// number 6 is met by Key_Return and by Key_Enter.
struct Match {
  int number;
  int qtKey;
  // Compared with the event's native virtual key, and only when it is not 0.
  quint32 keysym;  // 0: either side
  Place place = Place::Anywhere;
};

// A name as it may stand in the settings. The comparison is exact, so "leftctrl" finds nothing.
struct Name {
  const char* name;
  int number;
};

// Member names of the keys Qt can report, with their numbers. Aliases share
// a number.
constexpr Name kNames[] = {
    {"Cancel", 1},
    {"Back", 2},
    {"Tab", 3},
    {"Clear", 5},
    {"Return", 6},
    {"Enter", 6},
    {"Pause", 7},
    {"CapsLock", 8},
    {"Capital", 8},
    {"Escape", 13},
    {"Space", 18},
    {"PageUp", 19},
    {"Prior", 19},
    {"PageDown", 20},
    {"Next", 20},
    {"End", 21},
    {"Home", 22},
    {"Left", 23},
    {"Up", 24},
    {"Right", 25},
    {"Down", 26},
    {"Select", 27},
    {"Print", 28},
    {"Execute", 29},
    {"Snapshot", 30},
    {"PrintScreen", 30},
    {"Insert", 31},
    {"Delete", 32},
    {"Help", 33},
    {"LWin", 70},
    {"RWin", 71},
    {"Apps", 72},
    {"Sleep", 73},
    {"Multiply", 84},
    {"Add", 85},
    {"Separator", 86},
    {"Subtract", 87},
    {"Decimal", 88},
    {"Divide", 89},
    {"NumLock", 114},
    {"Scroll", 115},
    {"LeftShift", 116},
    {"RightShift", 117},
    {"LeftCtrl", 118},
    {"RightCtrl", 119},
    {"LeftAlt", 120},
    {"RightAlt", 121},
    {"BrowserBack", 122},
    {"BrowserForward", 123},
    {"BrowserRefresh", 124},
    {"BrowserStop", 125},
    {"BrowserSearch", 126},
    {"BrowserFavorites", 127},
    {"BrowserHome", 128},
    {"VolumeMute", 129},
    {"VolumeDown", 130},
    {"VolumeUp", 131},
    {"MediaNextTrack", 132},
    {"MediaPreviousTrack", 133},
    {"MediaStop", 134},
    {"MediaPlayPause", 135},
    {"LaunchMail", 136},
    {"SelectMedia", 137},
    {"LaunchApplication1", 138},
    {"LaunchApplication2", 139},
    {"OemSemicolon", 140},
    {"Oem1", 140},
    {"OemPlus", 141},
    {"OemComma", 142},
    {"OemMinus", 143},
    {"OemPeriod", 144},
    {"OemQuestion", 145},
    {"Oem2", 145},
    {"OemTilde", 146},
    {"Oem3", 146},
    {"OemOpenBrackets", 149},
    {"Oem4", 149},
    {"OemPipe", 150},
    {"Oem5", 150},
    {"OemCloseBrackets", 151},
    {"Oem6", 151},
    {"OemQuotes", 152},
    {"Oem7", 152},
    {"Play", 167},
    {"Zoom", 168},
};

// Letters, digits and function keys run in blocks.
constexpr int kFirstDigit = 34;        // D0 .. D9
// A to Z take 44 to 69, ending just below LWin at 70.
constexpr int kFirstLetter = 44;       // A .. Z
// The ten keypad digits take 74 to 83, just below Multiply at 84.
constexpr int kFirstKeypadDigit = 74;  // NumPad0 .. NumPad9
// F1 to F24 take 90 to 113, just below NumLock at 114.
constexpr int kFirstFunctionKey = 90;  // F1 .. F24

// Irregular keys are listed by hand, and the loops after the list add the blocks. A number without
// a row here can neither be given as a number in the settings nor match an event.
std::vector<Match> BuildMatches() {
  std::vector<Match> matches = {
      {1, Qt::Key_Cancel, 0},
      {2, Qt::Key_Backspace, 0},
      {3, Qt::Key_Tab, 0},
      {3, Qt::Key_Backtab, 0},
      {5, Qt::Key_Clear, 0},
      {6, Qt::Key_Return, 0},
      {6, Qt::Key_Enter, 0},
      {7, Qt::Key_Pause, 0},
      {8, Qt::Key_CapsLock, 0},
      {13, Qt::Key_Escape, 0},
      {18, Qt::Key_Space, 0},
      {19, Qt::Key_PageUp, 0},
      {20, Qt::Key_PageDown, 0},
      {21, Qt::Key_End, 0},
      {22, Qt::Key_Home, 0},
      {23, Qt::Key_Left, 0},
      {24, Qt::Key_Up, 0},
      {25, Qt::Key_Right, 0},
      {26, Qt::Key_Down, 0},
      {27, Qt::Key_Select, 0},
      {28, Qt::Key_Printer, 0},
      {29, Qt::Key_Execute, 0},
      {30, Qt::Key_Print, 0},
      {31, Qt::Key_Insert, 0},
      {32, Qt::Key_Delete, 0},
      {33, Qt::Key_Help, 0},
      {70, Qt::Key_Meta, Keysym::kSuperLeft},
      {70, Qt::Key_Super_L, 0},
      {71, Qt::Key_Meta, Keysym::kSuperRight},
      {71, Qt::Key_Super_R, 0},
      {72, Qt::Key_Menu, 0},
      {73, Qt::Key_Sleep, 0},
      {84, Qt::Key_Asterisk, 0, Place::Keypad},
      {85, Qt::Key_Plus, 0, Place::Keypad},
      {86, Qt::Key_Comma, 0, Place::Keypad},
      {87, Qt::Key_Minus, 0, Place::Keypad},
      {88, Qt::Key_Period, 0, Place::Keypad},
      {88, Qt::Key_Comma, 0, Place::Keypad},
      {89, Qt::Key_Slash, 0, Place::Keypad},
      {114, Qt::Key_NumLock, 0},
      {115, Qt::Key_ScrollLock, 0},
      {116, Qt::Key_Shift, Keysym::kShiftLeft},
      {117, Qt::Key_Shift, Keysym::kShiftRight},
      {118, Qt::Key_Control, Keysym::kControlLeft},
      {119, Qt::Key_Control, Keysym::kControlRight},
      {120, Qt::Key_Alt, Keysym::kAltLeft},
      {121, Qt::Key_Alt, Keysym::kAltRight},
      // Layouts with AltGr report the right Alt key as AltGr.
      {121, Qt::Key_AltGr, 0},
      {122, Qt::Key_Back, 0},
      {123, Qt::Key_Forward, 0},
      {124, Qt::Key_Refresh, 0},
      {125, Qt::Key_Stop, 0},
      {126, Qt::Key_Search, 0},
      {127, Qt::Key_Favorites, 0},
      {128, Qt::Key_HomePage, 0},
      {129, Qt::Key_VolumeMute, 0},
      {130, Qt::Key_VolumeDown, 0},
      {131, Qt::Key_VolumeUp, 0},
      {132, Qt::Key_MediaNext, 0},
      {133, Qt::Key_MediaPrevious, 0},
      {134, Qt::Key_MediaStop, 0},
      {135, Qt::Key_MediaTogglePlayPause, 0},
      {136, Qt::Key_LaunchMail, 0},
      {137, Qt::Key_LaunchMedia, 0},
      {138, Qt::Key_Launch0, 0},
      {139, Qt::Key_Launch1, 0},
      // The punctuation keys are named after their place on a US keyboard;
      // Qt reports the sign typed, with or without Shift.
      {140, Qt::Key_Semicolon, 0},
      {140, Qt::Key_Colon, 0},
      {141, Qt::Key_Equal, 0, Place::MainBlock},
      {141, Qt::Key_Plus, 0, Place::MainBlock},
      {142, Qt::Key_Comma, 0, Place::MainBlock},
      {142, Qt::Key_Less, 0},
      {143, Qt::Key_Minus, 0, Place::MainBlock},
      {143, Qt::Key_Underscore, 0},
      {144, Qt::Key_Period, 0, Place::MainBlock},
      {144, Qt::Key_Greater, 0},
      {145, Qt::Key_Slash, 0, Place::MainBlock},
      {145, Qt::Key_Question, 0},
      {146, Qt::Key_QuoteLeft, 0},
      {146, Qt::Key_AsciiTilde, 0},
      {149, Qt::Key_BracketLeft, 0},
      {149, Qt::Key_BraceLeft, 0},
      {150, Qt::Key_Backslash, 0},
      {150, Qt::Key_Bar, 0},
      {151, Qt::Key_BracketRight, 0},
      {151, Qt::Key_BraceRight, 0},
      {152, Qt::Key_Apostrophe, 0},
      {152, Qt::Key_QuoteDbl, 0},
      {167, Qt::Key_Play, 0},
      {168, Qt::Key_Zoom, 0},
  };
  // Both digit blocks use the same Qt keys, so only the place separates them: D5 is 39 on the main
  // block and NumPad5 is 79 on the keypad, both with Key_5.
  for (int i = 0; i < 10; ++i) {
    matches.push_back({kFirstDigit + i, Qt::Key_0 + i, 0, Place::MainBlock});
    matches.push_back({kFirstKeypadDigit + i, Qt::Key_0 + i, 0, Place::Keypad});
  }
  // These loops rely on Qt numbering its letter and function keys without gaps: D becomes 47 and
  // F13 becomes 102.
  for (int i = 0; i < 26; ++i) matches.push_back({kFirstLetter + i, Qt::Key_A + i, 0});
  for (int i = 0; i < 24; ++i) matches.push_back({kFirstFunctionKey + i, Qt::Key_F1 + i, 0});
  return matches;
}

const std::vector<Match>& Matches() {
  // Built on the first call and kept for the whole run, so key events don't rebuild the table.
  static const std::vector<Match> matches = BuildMatches();
  return matches;
}

// Tries the fixed names, then a single letter, then the numbered blocks. No white space is trimmed
// here, so a name with a space around it is not found.
std::optional<int> NumberOfName(const QString& text) {
  for (const Name& entry : kNames) {
    if (text == QLatin1String(entry.name)) return entry.number;
  }
  // A block of names made of a prefix and a counter from firstLabel on.
  auto inBlock = [&](const QString& prefix, int count, int first, int firstLabel = 0) -> std::optional<int> {
    if (!text.startsWith(prefix)) return std::nullopt;
    const QString rest = text.mid(prefix.size());
    // Comparing with the printed label instead of parsing the rest refuses spellings such as "D05"
    // or "F01", and a bare prefix too.
    for (int i = 0; i < count; ++i) {
      if (rest == QString::number(firstLabel + i)) return first + i;
    }
    return std::nullopt;
  };
  // Capitals only: "A" gives 44, while "a" is no name. "D" and "F" alone are letters, 47 and 49.
  if (text.size() == 1 && text[0] >= QLatin1Char('A') && text[0] <= QLatin1Char('Z')) {
    return kFirstLetter + (text[0].unicode() - u'A');
  }
  if (auto n = inBlock(QStringLiteral("NumPad"), 10, kFirstKeypadDigit)) return n;
  if (auto n = inBlock(QStringLiteral("D"), 10, kFirstDigit)) return n;
  // Labels start at 1 here, so "F24" is found at i = 23 and gives 90 + 23 = 113, while "F0" and
  // "F25" give none.
  return inBlock(QStringLiteral("F"), 24, kFirstFunctionKey, 1);
}

// Keeps out numbers that no event could ever match, such as 4 or 200.
bool InTable(int number) {
  for (const Match& match : Matches()) {
    if (match.number == number) return true;
  }
  return false;
}

}  // namespace

// A lone digit is not a name, so "5" is read as key number 5, which is Clear. The digit key itself
// is "D5" or "39".
std::optional<int> ParsePushToTalkKey(const QString& text) {
  if (auto number = NumberOfName(text)) return number;
  bool ok = false;
  const int number = text.trimmed().toInt(&ok, 10);
  if (ok && InTable(number)) return number;
  return std::nullopt;
}

bool KeyEventIs(int keyNumber, const QKeyEvent& event) {
  const bool onKeypad = event.modifiers().testFlag(Qt::KeypadModifier);
  // A row that fails a test only moves the search on, because a later row with the same number may
  // still fit.
  for (const Match& match : Matches()) {
    if (match.number != keyNumber || match.qtKey != event.key()) continue;
    // With RightCtrl (119), a left Control press has the right Qt key but keysym 0xffe3 instead of
    // 0xffe4, so the row is passed over.
    if (match.keysym != 0 && match.keysym != event.nativeVirtualKey()) continue;
    // Keypad 5 and main 5 both arrive as Key_5. For number 39 the keypad modifier rules the event
    // out, and for 79 it is required.
    if (match.place == Place::Keypad && !onKeypad) continue;
    if (match.place == Place::MainBlock && onKeypad) continue;
    return true;
  }
  return false;
}

}  // namespace Quorvelle::App::Input
