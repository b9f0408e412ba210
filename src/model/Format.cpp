/*
 * Splits a comma-separated list in one pass with a single index, with separate branches for quoted
 * and plain items.
 */
#include "model/Format.h"

std::vector<std::string> SplitValueList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && text[i] != '\0' && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // The text "a""b" with its quotes gives the item a"b.
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      skipBlanks();
    } else {
      while (i < n && text[i] != ',') item += text[i++];
    }
    items.push_back(std::move(item));
    // Only a comma as the very last character adds an empty item: "a," gives two items, "a, "
    // gives one.
    if (i < n && text[i] == ',') {
      if (i + 1 == n) items.emplace_back();  // a comma at the very end
      ++i;
      skipBlanks();
    }
  }
  return items;
}
