#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orvex {
namespace {

TStringList ListOf(const std::vector<std::string>& strings) {
  TStringList list;
  for (const std::string& s : strings) list.Add(s);
  return list;
}

TEST(StringList, AddAppendsAndReturnsTheIndex) {
  TStringList list;
  EXPECT_EQ(list.Add("first"), 0);
  EXPECT_EQ(list.Add(""), 1);
  EXPECT_EQ(list.Add("first"), 2) << "duplicates stay in the list";
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"first", "", "first"}));
  EXPECT_EQ(list[2], "first");
}

TEST(StringList, InsertAndDeleteShiftTheFollowingStrings) {
  TStringList list = ListOf({"b", "d"});
  list.Insert(0, "a");
  list.Insert(2, "c");
  list.Insert(list.Count(), "e");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

  list.Delete(0);
  list.Delete(1);
  list.Delete(list.Count() - 1);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"b", "d"}));
}

TEST(StringList, IndexesOutsideTheListThrowAndChangeNothing) {
  TStringList list = ListOf({"a", "b"});

  EXPECT_THROW(list.Insert(-1, "x"), std::out_of_range);
  EXPECT_THROW(list.Insert(3, "x"), std::out_of_range);
  EXPECT_THROW(list.Delete(-1), std::out_of_range);
  EXPECT_THROW(list.Delete(2), std::out_of_range);
  EXPECT_THROW(list.Strings(2), std::out_of_range);
  EXPECT_THROW(list.Strings(-1), std::out_of_range);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"a", "b"}));
}

TEST(StringList, IndexOfFindsTheFirstMatchIgnoringLetterCase) {
  TStringList list = ListOf({"Alpha", "beta", "ALPHA"});

  EXPECT_EQ(list.IndexOf("alpha"), 0);
  EXPECT_EQ(list.IndexOf("BETA"), 1);
  EXPECT_EQ(list.IndexOf("alph"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
  EXPECT_EQ(ListOf({"\xC1"}).IndexOf("\xE1"), -1) << "only ASCII letters fold";
}

TEST(StringList, TextEndsEveryStringWithALineBreak) {
  EXPECT_EQ(ListOf({}).Text(), "");
  EXPECT_EQ(ListOf({"one"}).Text(), "one\r\n");
  EXPECT_EQ(ListOf({"one", "", "three"}).Text(), "one\r\n\r\nthree\r\n");
}

TEST(StringList, ClearEmptiesTheList) {
  TStringList list = ListOf({"a", "b"});
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf("a"), -1);
}

}  // namespace
}  // namespace orvex
