/*
 * Joins six spellings of a folder with the name 1451.jpg and expects one separator between them,
 * however many slashes the folder ends with, and none after an empty folder.
 */
#include <gtest/gtest.h>

#include "base/JoinPath.h"

namespace vistrel {
namespace {

TEST(JoinPathTest, OneSeparatorHoweverTheFolderEnds) {
  const struct {
    const char* folder;
    const char* joined;
  } cases[] = {
      {"/home/u/thumbs", "/home/u/thumbs/1451.jpg"},
      {"/home/u/thumbs/", "/home/u/thumbs/1451.jpg"},
      {"/home/u/thumbs//", "/home/u/thumbs/1451.jpg"},
      {"/", "/1451.jpg"},
      {"thumbs/", "thumbs/1451.jpg"},
      {"", "1451.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, "1451.jpg"), c.joined) << c.folder;
}

}  // namespace
}  // namespace vistrel
