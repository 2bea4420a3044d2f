// SPDX-License-Identifier: Apache-2.0
// The NV image's text form (docs/handset-formats.md): one item per line,
//
//   NUMBER NAME DATA... [@fail] [@answer=N]   [# comment]
//
// read in one pass without copies (only the item asked for is copied out)
// and written back one line at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvalex::sim::nvimage {

// The most data bytes an item holds: the request record's data field.
inline constexpr size_t kItemDataSize = 104;
// The request record's name field: a name and its terminating zero.
inline constexpr size_t kItemNameField = 8;

// A request the image refuses: -1 with this errno.
struct Refusal {
  int error;
};

// One item, copied out of its line.
struct Item {
  int32_t number = 0;
  std::string name;
  std::string data;
  bool fails = false;
  std::optional<int> answer;
  std::string comment;  // kept when the line is rewritten
};

// What a pass over the image found of the requested item.
struct Scan {
  std::optional<Item> item;
  size_t lineBegin = 0;  // its line, without the newline
  size_t lineEnd = 0;
};

// Parses every line of the image, `text` followed by a '\n' of its own;
// the item `wanted`, when the image has it. A malformed line, or a number
// on two lines, throws Refusal{EBADMSG}.
Scan scanImage(std::string_view text, int32_t wanted);

// The item's line, as a write puts it in the image (without its newline).
std::string itemLine(const Item& item);

// Whether `name` is an item name: 1 to 7 name bytes.
bool isItemName(std::string_view name);

}  // namespace orvalex::sim::nvimage
