#include "platform/StringList.h"

#include <algorithm>
#include <stdexcept>

namespace orvex {

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(const std::string& left, const std::string& right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                    [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

}  // namespace

int TStringList::Add(std::string s) {
  items_.push_back(std::move(s));
  return Count() - 1;
}

void TStringList::Insert(int index, std::string s) {
  if (index < 0 || index > Count())
    throw std::out_of_range("TStringList::Insert: list index out of bounds");
  items_.insert(items_.begin() + index, std::move(s));
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count())
    throw std::out_of_range("TStringList::Delete: list index out of bounds");
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& s) const {
  const auto found = std::find_if(items_.begin(), items_.end(), [&s](const std::string& item) {
    return EqualIgnoringAsciiCase(item, s);
  });
  return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string& item : items_) {
    text += item;
    text += "\r\n";
  }
  return text;
}

}  // namespace orvex
