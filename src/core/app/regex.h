#pragma once

// Regular expressions on PCRE2. Patterns and subjects are matched as UTF-8
// bytes, Perl-compatible syntax, case-sensitive. A compiled pattern is
// immutable and may be shared between threads.
//
// Every match runs under a match limit and a depth limit (and, without the
// JIT, a heap limit), so a pattern that backtracks without end — "(a|aa)*c"
// on a long run of "a" — gives up within milliseconds instead of holding its
// thread. A match that gives up counts as no match; the first time a pattern
// gives up, one line on stderr says so.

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

// Throws std::runtime_error with the library's message when the pattern does
// not compile. For patterns from outside use TryCompileRegex.
RegexPtr CompileRegex(const std::u16string& pattern);
// Null when the pattern does not compile (logged once per pattern text);
// `error`, when given, says why. Subjects of a pattern compiled here are
// bounded too: a text of more than 64 KiB in UTF-8 matches nothing.
RegexPtr TryCompileRegex(const std::u16string& pattern,
                         std::string* error = nullptr);
// True when the whole text matches. A null holder matches nothing, and so
// does a match that hits a limit.
bool RegexMatches(const RegexPtr& regex, const std::u16string& text);
bool RegexMatchWithGroups(const RegexPtr& regex, RegexMatchResult& result,
                          const std::u16string& text);
// Every non-overlapping match replaced by `format` ("$1" or "${1}" names a
// group, "$$" is a dollar sign). A null holder, a bad format or a match that
// hits a limit gives the text unchanged.
std::u16string RegexReplace(const RegexPtr& regex, const std::u16string& text,
                            const std::u16string& format);

// |text| as a pattern that matches exactly that text: every character but
// ASCII letters and digits is escaped, so a setting spliced into a pattern
// cannot change what the rest of the pattern does.
std::u16string RegexEscape(const std::u16string& text);

// How many matches in this process have given up at a limit.
size_t RegexLimitHitCount();

}  // namespace lumetra
