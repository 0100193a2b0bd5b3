#include "src/core/app/regex.h"

#include <pthread.h>

#include <stdexcept>

#include <boost/xpressive/xpressive_dynamic.hpp>

#include "src/core/app/utf.h"

namespace lumetra {

class CompiledRegex {
 public:
  CompiledRegex(boost::xpressive::sregex regex, bool from_outside)
      : regex(std::move(regex)), from_outside(from_outside) {}
  const boost::xpressive::sregex regex;
  // Compiled by TryCompileRegex: its subjects are bounded.
  const bool from_outside;
};

namespace {

// The matcher recurses once or more per subject byte for a repeated group
// ("(a|b)*" takes about 200 bytes of stack per byte, five times that in a
// sanitizer build), so a long subject would overflow an ordinary thread
// stack. Longer subjects are matched on a thread of their own with a large
// stack (reserved, committed only as used), and a pattern from outside gets
// no subject past a fixed size at all.
constexpr size_t kInlineSubjectBytes = 1024;
constexpr size_t kLargeStackBytes = size_t{256} << 20;
constexpr size_t kMaxOutsideSubjectBytes = size_t{64} << 10;

// Runs `match` within the bounds above; false when it is not run or the
// library gives up with an error.
template <typename Match>
bool BoundedMatch(const CompiledRegex& regex, size_t subject_bytes,
                  Match&& match) {
  if (regex.from_outside && subject_bytes > kMaxOutsideSubjectBytes)
    return false;
  bool result = false;
  auto run = [&] {
    try {
      result = match();
    } catch (const std::exception&) {
      result = false;
    }
  };
  if (subject_bytes <= kInlineSubjectBytes) {
    run();
    return result;
  }
  using Run = decltype(run);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kLargeStackBytes);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        (*static_cast<Run*>(p))();
        return nullptr;
      },
      &run);
  pthread_attr_destroy(&attr);
  if (started != 0)
    return false;
  pthread_join(thread, nullptr);
  return result;
}

// Match results allocate on construction; one per thread is reused.
boost::xpressive::smatch& ReusableMatch() {
  thread_local boost::xpressive::smatch match;
  return match;
}

}  // namespace

RegexPtr CompileRegex(const std::u16string& pattern) {
  return std::make_shared<const CompiledRegex>(
      boost::xpressive::sregex::compile(WideToUtf8String(pattern)), false);
}

RegexPtr TryCompileRegex(const std::u16string& pattern, std::string* error) {
  std::string utf8;
  if (!WideToUtf8(pattern, utf8) && !pattern.empty()) {
    if (error)
      *error = "pattern is not well-formed text";
    return nullptr;
  }
  try {
    return std::make_shared<const CompiledRegex>(
        boost::xpressive::sregex::compile(utf8), true);
  } catch (const std::exception& e) {
    if (error)
      *error = e.what();
    return nullptr;
  }
}

bool RegexMatches(const RegexPtr& regex, const std::u16string& text) {
  if (!regex)
    return false;
  const std::string subject = WideToUtf8String(text);
  return BoundedMatch(*regex, subject.size(), [&] {
    return boost::xpressive::regex_match(subject, ReusableMatch(), regex->regex);
  });
}

bool RegexMatchWithGroups(const RegexPtr& regex, RegexMatchResult& result,
                          const std::u16string& text) {
  result.groups_.clear();
  result.subject_ = WideToUtf8String(text);
  if (!regex)
    return false;
  // The groups are copied out inside the call: a long subject is matched on
  // a helper thread whose match results end with it.
  return BoundedMatch(*regex, result.subject_.size(), [&] {
    boost::xpressive::smatch& match = ReusableMatch();
    if (!boost::xpressive::regex_match(result.subject_, match, regex->regex))
      return false;
    result.groups_.resize(match.size());
    for (size_t i = 0; i < match.size(); ++i) {
      RegexMatchResult::Group& group = result.groups_[i];
      group.matched = match[i].matched;
      if (group.matched) {
        group.begin = static_cast<size_t>(match.position(i));
        group.end = group.begin + static_cast<size_t>(match.length(i));
      }
    }
    return true;
  });
}

bool RegexMatchResult::GetGroup(size_t number, std::u16string& out) const {
  out.clear();
  if (number < 1 || number >= groups_.size() || !groups_[number].matched)
    return false;
  const Group& group = groups_[number];
  return Utf8ToWide(out, subject_.substr(group.begin, group.end - group.begin));
}

std::u16string RegexReplace(const RegexPtr& regex, const std::u16string& text,
                            const std::u16string& format) {
  if (!regex)
    return text;
  const std::string subject = WideToUtf8String(text);
  std::string replaced;
  if (!BoundedMatch(*regex, subject.size(), [&] {
        replaced = boost::xpressive::regex_replace(subject, regex->regex,
                                                   WideToUtf8String(format));
        return true;
      })) {
    return text;
  }
  return Utf8ToWideString(replaced);
}

}  // namespace lumetra
