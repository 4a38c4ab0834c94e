#pragma once

// An ordered list of 8-bit strings, the framework's TStringList without sorting or objects.

#include <string>
#include <vector>

namespace orvex {

class TStringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const { return items_.at(static_cast<size_t>(index)); }
  const std::string& operator[](int index) const { return Strings(index); }
  // Appends s; returns its index.
  int Add(std::string s);
  // Index 0 to Count(); Strings, Insert and Delete throw std::out_of_range outside their
  // range, as the framework raises its list-index error.
  void Insert(int index, std::string s);
  void Delete(int index);
  void Clear() { items_.clear(); }
  // The first string equal to s ignoring the case of ASCII letters (the framework's lists
  // compare without case by default); -1 when there is none.
  int IndexOf(const std::string& s) const;
  // The strings joined, each followed by a line break ("\r\n"), as the framework's Text.
  std::string Text() const;
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
};

}  // namespace orvex
