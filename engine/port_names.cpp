#include "port_names.h"

#include "letter_case.h"

#include <functional>

namespace port_names {
namespace {

using letter_case::Lower;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Index of the first of `names` equal to `wanted` under `same`, preferring
// `hint`; -1 if none.
template <class Same>
int FindBy(const std::vector<std::string>& names, const std::string& wanted, int hint, Same same) {
  // The range check lets a stale hint fall through to the search.
  if (hint >= 0 && hint < static_cast<int>(names.size()) && same(names[hint], wanted)) {
    return hint;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same(names[i], wanted)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

} // namespace

std::string Stable(const std::string& listed) {
  // "<client>:<port> <client number>:<port number>"
  std::size_t end = listed.size();
  std::size_t i = end;
  while (i > 0 && IsDigit(listed[i - 1])) {
    --i;
  }
  if (i == end || i == 0 || listed[i - 1] != ':') {
    return listed;
  }
  std::size_t colon = --i;
  while (i > 0 && IsDigit(listed[i - 1])) {
    --i;
  }
  if (i == colon || i == 0 || listed[i - 1] != ' ') {
    return listed;
  }
  // For "A:B 20:0", colon is 6 and i ends at 4, leaving "A:B".
  return listed.substr(0, i - 1);
}

int Find(const std::vector<std::string>& names, const std::string& wanted, int hint) {
  if (wanted.empty()) {
    return -1;
  }
  int found = FindBy(names, wanted, hint,
                     [](const std::string& a, const std::string& b) { return a == b; });
  // An exact match anywhere beats a hinted one differing in case.
  if (found < 0) {
    found = FindBy(names, wanted, hint,
                   [](const std::string& a, const std::string& b) { return Lower(a) == Lower(b); });
  }
  return found;
}

Typed FindTyped(const std::vector<std::string>& names, const std::string& typed) {
  Typed result;
  if (typed.empty()) {
    return result;
  }
  const std::string lower = Lower(typed);
  // The closest kind of match decides; more than one of it is for the user
  // to settle, as a guess could send to the wrong device.
  const std::function<bool(const std::string&)> kinds[] = {
      [&](const std::string& name) { return name == typed; },
      [&](const std::string& name) { return Lower(name) == lower; },
      [&](const std::string& name) { return Lower(name).find(lower) != std::string::npos; },
  };
  for (const auto& matches : kinds) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (matches(names[i])) {
        result.Candidates.push_back(static_cast<int>(i));
      }
    }
    if (result.Candidates.size() == 1) {
      result.Index = result.Candidates.front();
      result.Candidates.clear();
    }
    if (result.Index >= 0 || !result.Candidates.empty()) {
      return result;
    }
  }
  return result;
}

} // namespace port_names
