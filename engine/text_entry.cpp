// Typing a name into the sampler's text-edit page by turning and pushing its
// knobs. Nothing is read back: the routine counts on the sampler showing its
// text-edit page when it starts and on every message taking effect.
#include "palomet.h"

#include <string_view>
#include <vector>

namespace {

// One run of identical messages.
struct Repeat {
  SwitchID Switch;
  int Data;
  int Count;
};

// From wherever the sampler's cursor stands, reach the start of the name and
// the first entry of the character lists.
constexpr Repeat OPENING_A5000[] = {
    {SWITCH_KNOB1, 0x41, 3},
    {SWITCH_KNOB1_PUSH, 0x40, 1},
    {SWITCH_KNOB2, 0x31, 1},
};

constexpr Repeat OPENING_A3000[] = {
    {SWITCH_KNOB1, 0x3F, 20},      {SWITCH_KNOB3, 0x3F, 5}, {SWITCH_KNOB3, 0x41, 1},
    {SWITCH_KNOB3_PUSH, 0x40, 17}, {SWITCH_KNOB3, 0x41, 4},
};

// A4000/A5000 character groups, searched in this order; knob 4 steps from
// one group to the next, knob 3 walks the group. The f of the last group is
// never reached: the lowercase group holds it first.
constexpr std::string_view GROUPS_A5000[] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz",
    "1234567890(){}[]-+*=<>'`\",",
    ".:;/|^f_!?#$%&@ ",
};

// A3000 lists, searched in this order. Pushes of knob 3 select the list;
// knob 2 then turns from the list's home entry, backwards for the symbol and
// bracket lists. The symbol list's blanks only hold places: a blank is typed
// before the lists are searched.
struct ListA3000 {
  std::string_view Chars;
  int Pushes;
  int Offset;
};
constexpr ListA3000 LISTS_A3000[] = {
    {"-+*=<>'`  .:;/|^f_!?#$%&@ ", 1, -26},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 0},
    {"abcdefghijklmnopqrstuvwxyz", 2, 0},
    {"(){}[]", 3, -6},
    {"1234567890", 3, 0},
};
// What an A3000 types for a character that no list holds.
constexpr char REPLACEMENT_A3000 = '_';

// The keys of one character, appended to `keys`; `typed` counts the
// characters once they are sent.
void AddChar_A5000(char c, std::size_t typed, std::vector<TextKey>& keys) {
  for (int group = 0; group < static_cast<int>(std::size(GROUPS_A5000)); ++group) {
    std::size_t position = GROUPS_A5000[group].find(c);
    if (position == std::string_view::npos) {
      continue;
    }
    keys.push_back({SWITCH_KNOB3, 0x41, typed - 1});
    for (int i = 0; i < group; ++i) {
      keys.push_back({SWITCH_KNOB4, 0x41, typed - 1});
    }
    keys.push_back({SWITCH_KNOB3, 0x40 + static_cast<int>(position), typed - 1});
    keys.push_back({SWITCH_KNOB3_PUSH, 0x40, typed});
    return;
  }
  // A character that the sampler cannot show is skipped.
}

void AddChar_A3000(char c, std::size_t typed, std::vector<TextKey>& keys) {
  if (c == ' ') {
    keys.push_back({SWITCH_KNOB1, 0x41, typed});
    return;
  }
  for (const ListA3000& list : LISTS_A3000) {
    std::size_t position = list.Chars.find(c);
    if (position == std::string_view::npos) {
      continue;
    }
    for (int i = 0; i < list.Pushes; ++i) {
      keys.push_back({SWITCH_KNOB3_PUSH, 0x40, typed - 1});
    }
    keys.push_back({SWITCH_KNOB2, 0x40 + static_cast<int>(position) + list.Offset, typed - 1});
    keys.push_back({SWITCH_KNOB1, 0x41, typed});
    return;
  }
  AddChar_A3000(REPLACEMENT_A3000, typed, keys);
}

template <std::size_t N> void AddOpening(const Repeat (&opening)[N], std::vector<TextKey>& keys) {
  for (const Repeat& run : opening) {
    for (int i = 0; i < run.Count; ++i) {
      keys.push_back({run.Switch, run.Data, 0});
    }
  }
}

} // namespace

std::vector<TextKey> Palomet::Keys_Text(const std::string& text) {
  // The sampler's names hold 16 characters; a longer text would run off the
  // field and overwrite whatever the knobs reach next. Refuse it whole.
  if (text.size() > TEXT_ENTRY_MAX_LENGTH) {
    Fail("Error: text longer than 16 characters !!!");
  }
  std::vector<TextKey> keys;
  switch (SamplerType) {
  case SAMPLER_A4000:
  case SAMPLER_A5000:
    AddOpening(OPENING_A5000, keys);
    for (std::size_t i = 0; i < text.size(); ++i) {
      AddChar_A5000(text[i], i + 1, keys);
    }
    break;
  case SAMPLER_A3000:
    AddOpening(OPENING_A3000, keys);
    for (std::size_t i = 0; i < text.size(); ++i) {
      AddChar_A3000(text[i], i + 1, keys);
    }
    break;
  default:
    break;
  }
  return keys;
}

void Palomet::SendText(std::string& text) {
  SendTextFunction(text);
}

void Palomet::SendTextFunction(std::string& text) {
  SendKeys(Keys_Text(text));
}

void Palomet::SendTextRoutine_SelectChar_A5000(char c) {
  std::vector<TextKey> keys;
  AddChar_A5000(c, 1, keys);
  SendKeys(keys);
}

void Palomet::SendTextRoutine_SelectChar_A3000(char c) {
  std::vector<TextKey> keys;
  AddChar_A3000(c, 1, keys);
  SendKeys(keys);
}

void Palomet::SendKeys(const std::vector<TextKey>& keys) {
  for (const TextKey& key : keys) {
    SendSwitchRemoteMessage(key.Switch, key.Data);
  }
}
