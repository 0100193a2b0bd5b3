#pragma once

// Regular expressions. Patterns and subjects are matched as UTF-8 bytes,
// Perl-like syntax, case-sensitive. A compiled pattern is immutable and may
// be shared between threads.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lumetra {

class CompiledRegex;
using RegexPtr = std::shared_ptr<const CompiledRegex>;

// The groups of the last whole-text match; owns the subject they point into.
class RegexMatchResult {
 public:
  // Group 1 <= number < group count that took part in the match; group 0 is
  // refused. Otherwise false and `out` emptied.
  bool GetGroup(size_t number, std::u16string& out) const;
  size_t GroupCount() const { return groups_.size(); }

 private:
  friend bool RegexMatchWithGroups(const RegexPtr&, RegexMatchResult&,
                                   const std::u16string&);
  struct Group {
    bool matched = false;
    size_t begin = 0;
    size_t end = 0;
  };
  std::string subject_;
  std::vector<Group> groups_;
};

// Throws the library's error (a std::runtime_error) when the pattern does not
// compile. For patterns from outside use TryCompileRegex.
RegexPtr CompileRegex(const std::u16string& pattern);
// Null when the pattern does not compile; `error`, when given, says why.
// Subjects of a pattern compiled here are bounded: a text of more than
// 64 KiB in UTF-8 matches nothing.
RegexPtr TryCompileRegex(const std::u16string& pattern,
                         std::string* error = nullptr);
// True when the whole text matches. A null holder matches nothing, and so does
// a match the library gives up on (it reports a failure, never a crash). Long
// subjects are matched on a helper thread with a large stack, since the
// matcher recurses per byte for repeated groups.
bool RegexMatches(const RegexPtr& regex, const std::u16string& text);
bool RegexMatchWithGroups(const RegexPtr& regex, RegexMatchResult& result,
                          const std::u16string& text);
// Every non-overlapping match replaced by `format` ("$1" names a group). A
// null holder or a failed replacement gives the text unchanged.
std::u16string RegexReplace(const RegexPtr& regex, const std::u16string& text,
                            const std::u16string& format);

}  // namespace lumetra
