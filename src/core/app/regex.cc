#include "src/core/app/regex.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "src/core/app/utf.h"

namespace lumetra {

namespace {

// Work a match may do before it gives up: enough for linear patterns on
// subjects of several megabytes, a few milliseconds for a pattern that
// backtracks without end.
constexpr uint32_t kMatchLimitFloor = 1'000'000;
constexpr uint32_t kMatchLimitPerByte = 8;
// Nesting of backtracking points (the interpreter) and the memory it may
// take for them, in KiB.
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKib = 64 * 1024;
// The JIT's own stack, per thread; past it a match runs again on the
// interpreter, which has the limits above.
constexpr size_t kJitStackStartBytes = size_t{32} << 10;
constexpr size_t kJitStackMaxBytes = size_t{8} << 20;
// A pattern from outside gets no subject past this size at all.
constexpr size_t kMaxOutsideSubjectBytes = size_t{64} << 10;
// How much of a pattern a log line quotes.
constexpr size_t kLoggedPatternBytes = 200;
// Pattern texts whose compile failure was logged; past this many, no more.
constexpr size_t kMaxLoggedCompileFailures = 256;

// Xpressive, which the program's patterns were first written for, lets "."
// match a line break and "^" and "$" match at line breaks; they keep doing so.
constexpr uint32_t kCompileOptions = PCRE2_DOTALL | PCRE2_MULTILINE;

std::atomic<size_t> g_limit_hits{0};

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
    return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

std::string Quoted(const std::string& pattern) {
  if (pattern.size() <= kLoggedPatternBytes)
    return pattern;
  return pattern.substr(0, kLoggedPatternBytes) + "...";
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

// Null and |error| set when the pattern does not compile.
Code Compile(const std::string& pattern, uint32_t options, std::string* error) {
  int code = 0;
  PCRE2_SIZE offset = 0;
  Code compiled(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              kCompileOptions | options, &code, &offset, nullptr));
  if (!compiled) {
    *error = ErrorText(code) + " at offset " + std::to_string(offset);
    return nullptr;
  }
  // Without the JIT (a build or a machine without it) the interpreter runs.
  pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE);
  return compiled;
}

}  // namespace

class CompiledRegex {
 public:
  CompiledRegex(std::string pattern, Code whole, Code search, bool from_outside)
      : pattern(std::move(pattern)),
        whole(std::move(whole)),
        search(std::move(search)),
        from_outside(from_outside) {
    uint32_t count = 0;
    pcre2_pattern_info(this->whole.get(), PCRE2_INFO_CAPTURECOUNT, &count);
    groups = count + 1;
  }

  // The first time a match of this pattern gives up, says so once.
  void GaveUp(int code) const {
    ++g_limit_hits;
    if (logged.exchange(true))
      return;
    std::fprintf(stderr, "orvella: the regular expression \"%s\" gave up (%s); "
                 "it counts as no match\n",
                 Quoted(pattern).c_str(), ErrorText(code).c_str());
  }

  const std::string pattern;
  // Anchored at both ends, for the whole-text matches.
  const Code whole;
  // Unanchored, for replacing.
  const Code search;
  // Group 0 included.
  uint32_t groups = 1;
  // Compiled by TryCompileRegex: its subjects are bounded.
  const bool from_outside;

 private:
  mutable std::atomic<bool> logged{false};
};

namespace {

// What a thread needs to match: match data reused between calls (they
// allocate), the limits, and a JIT stack larger than the default 32 KiB.
class MatchState {
 public:
  MatchState()
      : context_(pcre2_match_context_create(nullptr)),
        jit_stack_(pcre2_jit_stack_create(kJitStackStartBytes, kJitStackMaxBytes, nullptr)) {
    if (context_) {
      pcre2_set_depth_limit(context_, kDepthLimit);
      pcre2_set_heap_limit(context_, kHeapLimitKib);
      if (jit_stack_)
        pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
    }
  }
  ~MatchState() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(jit_stack_);
    pcre2_match_context_free(context_);
  }
  MatchState(const MatchState&) = delete;
  MatchState& operator=(const MatchState&) = delete;

  // Null when the state could not be made.
  pcre2_match_context* ContextFor(size_t subject_bytes) {
    if (!context_)
      return nullptr;
    const uint64_t limit = std::max<uint64_t>(
        kMatchLimitFloor, uint64_t{kMatchLimitPerByte} * subject_bytes);
    pcre2_set_match_limit(context_, static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX)));
    return context_;
  }
  // Room for |groups| groups; null when it cannot be had.
  pcre2_match_data* DataFor(uint32_t groups) {
    if (!data_ || pairs_ < groups) {
      pcre2_match_data_free(data_);
      pairs_ = std::max<uint32_t>(groups, 16);
      data_ = pcre2_match_data_create(pairs_, nullptr);
      if (!data_)
        pairs_ = 0;
    }
    return data_;
  }

 private:
  pcre2_match_context* context_;
  pcre2_jit_stack* jit_stack_;
  pcre2_match_data* data_ = nullptr;
  uint32_t pairs_ = 0;
};

MatchState& ThreadMatchState() {
  thread_local MatchState state;
  return state;
}

// The answers of a match that gave up rather than found there was none.
bool IsLimit(int code) {
  return code == PCRE2_ERROR_MATCHLIMIT || code == PCRE2_ERROR_DEPTHLIMIT ||
         code == PCRE2_ERROR_HEAPLIMIT || code == PCRE2_ERROR_JIT_STACKLIMIT;
}

// Whole-text match of |subject|; the groups stay in the thread's match data.
// False for no match and for a match that gave up.
bool MatchWhole(const CompiledRegex& regex, const std::string& subject, pcre2_match_data** out) {
  if (regex.from_outside && subject.size() > kMaxOutsideSubjectBytes)
    return false;
  MatchState& state = ThreadMatchState();
  pcre2_match_context* context = state.ContextFor(subject.size());
  pcre2_match_data* data = state.DataFor(regex.groups);
  if (!context || !data)
    return false;
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  int rc = pcre2_match(regex.whole.get(), bytes, subject.size(), 0, 0, data, context);
  // The JIT's stack is small beside the interpreter's heap frames.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match(regex.whole.get(), bytes, subject.size(), 0, PCRE2_NO_JIT, data, context);
  if (IsLimit(rc)) {
    regex.GaveUp(rc);
    return false;
  }
  if (rc <= 0)
    return false;
  *out = data;
  return true;
}

RegexPtr Make(const std::u16string& pattern, bool from_outside, std::string* error) {
  std::string utf8;
  if (!WideToUtf8(pattern, utf8) && !pattern.empty()) {
    *error = "pattern is not well-formed text";
    return nullptr;
  }
  Code whole = Compile(utf8, PCRE2_ANCHORED | PCRE2_ENDANCHORED, error);
  if (!whole)
    return nullptr;
  Code search = Compile(utf8, 0, error);
  if (!search)
    return nullptr;
  return std::make_shared<const CompiledRegex>(std::move(utf8), std::move(whole),
                                               std::move(search), from_outside);
}

void LogCompileFailureOnce(const std::u16string& pattern, const std::string& error) {
  static std::mutex* lock = new std::mutex;
  static auto* logged = new std::set<std::u16string>;
  std::lock_guard<std::mutex> hold(*lock);
  if (logged->size() >= kMaxLoggedCompileFailures || !logged->insert(pattern).second)
    return;
  std::fprintf(stderr, "orvella: the regular expression \"%s\" does not compile (%s); "
               "it matches nothing\n",
               Quoted(WideToUtf8String(pattern)).c_str(), error.c_str());
}

}  // namespace

RegexPtr CompileRegex(const std::u16string& pattern) {
  std::string error;
  RegexPtr regex = Make(pattern, false, &error);
  if (!regex)
    throw std::runtime_error("regular expression: " + error);
  return regex;
}

RegexPtr TryCompileRegex(const std::u16string& pattern, std::string* error) {
  std::string why;
  RegexPtr regex = Make(pattern, true, &why);
  if (!regex) {
    LogCompileFailureOnce(pattern, why);
    if (error)
      *error = why;
  }
  return regex;
}

bool RegexMatches(const RegexPtr& regex, const std::u16string& text) {
  if (!regex)
    return false;
  pcre2_match_data* data = nullptr;
  return MatchWhole(*regex, WideToUtf8String(text), &data);
}

bool RegexMatchWithGroups(const RegexPtr& regex, RegexMatchResult& result,
                          const std::u16string& text) {
  result.groups_.clear();
  result.subject_ = WideToUtf8String(text);
  if (!regex)
    return false;
  pcre2_match_data* data = nullptr;
  if (!MatchWhole(*regex, result.subject_, &data))
    return false;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
  result.groups_.resize(regex->groups);
  for (size_t i = 0; i < regex->groups; ++i) {
    RegexMatchResult::Group& group = result.groups_[i];
    const PCRE2_SIZE begin = offsets[2 * i];
    const PCRE2_SIZE end = offsets[2 * i + 1];
    group.matched = begin != PCRE2_UNSET && end >= begin;
    if (group.matched) {
      group.begin = begin;
      group.end = end;
    }
  }
  return true;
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
  std::string replacement;
  if (!WideToUtf8(format, replacement) && !format.empty())
    return text;
  if (regex->from_outside && subject.size() > kMaxOutsideSubjectBytes)
    return text;
  MatchState& state = ThreadMatchState();
  pcre2_match_context* context = state.ContextFor(subject.size());
  pcre2_match_data* data = state.DataFor(regex->groups);
  if (!context || !data)
    return text;
  constexpr uint32_t kOptions =
      PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_UNSET_EMPTY | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
  std::string out(subject.size() + replacement.size() + 64, '\0');
  uint32_t options = kOptions;
  int rc = 0;
  // At most: once, once more with the length the first try asked for, and
  // once on the interpreter when the JIT ran out of stack.
  for (int attempt = 0; attempt < 3; ++attempt) {
    PCRE2_SIZE length = out.size();
    rc = pcre2_substitute(regex->search.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                          subject.size(), 0, options, data, context,
                          reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                          reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc == PCRE2_ERROR_NOMEMORY) {
      out.resize(length);
      continue;
    }
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !(options & PCRE2_NO_JIT)) {
      options |= PCRE2_NO_JIT;
      continue;
    }
    if (rc >= 0)
      out.resize(length);
    break;
  }
  if (rc < 0) {
    // A bad format is the caller's; only a limit is the pattern's.
    if (IsLimit(rc))
      regex->GaveUp(rc);
    return text;
  }
  std::u16string replaced;
  if (!Utf8ToWide(replaced, out))
    return text;
  return replaced;
}

std::u16string RegexEscape(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    // A backslash before a letter or digit would make it a class or a back
    // reference; before anything else PCRE2 takes it literally.
    if (!plain && c < 0x80)
      out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

size_t RegexLimitHitCount() {
  return g_limit_hits.load();
}

}  // namespace lumetra
