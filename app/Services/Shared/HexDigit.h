#pragma once
// The value of one hexadecimal digit, for the readers of escapes: "\uXXXX"
// in JSON and "%XX" in URLs.

namespace Quorvelle::App::Services {

// 0 to 15 for a digit in either case; -1 for any other character.
constexpr int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace Quorvelle::App::Services
