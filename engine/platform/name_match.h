// The wildcard rule of file finds, the same for folders on disk and for
// directories inside archives.
#pragma once

namespace tesra::platform {

// Whether name matches pattern: '*' matches any run of characters (none
// included), '?' any one character, and every other character itself, a-z
// ignoring case. Characters are read in the engine character set (1 to 4,
// 0 reads as Shift-JIS; engine/platform/char_sets.h): a double-byte
// character is one character and compares whole and exactly, so no pattern
// byte ever matches the second byte of one. A lead byte at the very end
// stands alone. Null is never matched.
bool WildcardMatch(const char* pattern, const char* name, int engineCharSet);

}  // namespace tesra::platform
