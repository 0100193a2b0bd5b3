#include "src/core/render/line_breaks.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include "src/core/app/utf.h"

namespace lumetra {

namespace {

// One line-break iterator per thread: opening one loads the rules and
// dictionaries, which costs far more than breaking a caption.
class ThreadBreakIterator {
 public:
  ThreadBreakIterator() {
    UErrorCode status = U_ZERO_ERROR;
    iterator_ = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    if (U_FAILURE(status)) {
      if (iterator_)
        ubrk_close(iterator_);
      iterator_ = nullptr;
    }
  }
  ~ThreadBreakIterator() {
    if (iterator_)
      ubrk_close(iterator_);
  }
  ThreadBreakIterator(const ThreadBreakIterator&) = delete;
  ThreadBreakIterator& operator=(const ThreadBreakIterator&) = delete;

  UBreakIterator* get() const { return iterator_; }

 private:
  UBreakIterator* iterator_ = nullptr;
};

// White space that separates words. The no-break spaces are not: a break
// there would undo what they are for.
bool IsWordSpace(char16_t unit) {
  return u_isWhitespace(static_cast<UChar32>(unit));
}

// UTF-16 form of |text| with, for every code unit and the end, the byte
// offset it came from. An ill-formed byte becomes one U+FFFD of one byte, so
// offsets always point into |text| as it is.
void DecodeWithOffsets(const std::string& text, std::u16string& units,
                       std::vector<size_t>& offsets) {
  const std::string_view bytes(text);
  units.reserve(text.size());
  offsets.reserve(text.size() + 1);
  for (size_t i = 0; i < bytes.size();) {
    uint32_t cp = 0;
    size_t length = DecodeUtf8Sequence(bytes, i, cp);
    if (length == 0) {
      cp = 0xFFFD;
      length = 1;
    }
    const size_t before = units.size();
    AppendUtf16(units, cp);
    for (size_t k = before; k < units.size(); ++k)
      offsets.push_back(i);
    i += length;
  }
  offsets.push_back(bytes.size());
}

}  // namespace

bool FindLineBreaks(const std::string& text, std::vector<orvella_layout::BreakSegment>& segments) {
  if (text.empty())
    return false;
  thread_local ThreadBreakIterator iterator;
  UBreakIterator* breaks = iterator.get();
  if (!breaks)
    return false;

  std::u16string units;
  std::vector<size_t> offsets;
  DecodeWithOffsets(text, units, offsets);
  const int32_t n = static_cast<int32_t>(units.size());
  UErrorCode status = U_ZERO_ERROR;
  ubrk_setText(breaks, reinterpret_cast<const UChar*>(units.data()), n, &status);
  if (U_FAILURE(status))
    return false;

  const size_t first_new = segments.size();
  auto append = [&](bool whitespace, int32_t from, int32_t to) {
    orvella_layout::BreakSegment segment;
    segment.whitespace = whitespace;
    segment.text = &text;
    segment.start = offsets[from];
    segment.end = offsets[to];
    segments.push_back(segment);
  };
  // A piece [f, p): leading white space, core, trailing white space.
  auto end_piece = [&](int32_t f, int32_t p) {
    int32_t core_start = f;
    while (core_start < p && IsWordSpace(units[core_start]))
      ++core_start;
    int32_t core_end = p;
    while (core_end > core_start && IsWordSpace(units[core_end - 1]))
      --core_end;
    auto white = [&](int32_t from, int32_t to) {
      if (from == to)
        return;
      // Consecutive white space gives one segment: the first piece of it.
      if (segments.size() > first_new && segments.back().whitespace)
        return;
      append(true, from, to);
    };
    white(f, core_start);
    if (core_start < core_end)
      append(false, core_start, core_end);
    white(core_end, p);
  };

  int32_t f = 0;
  int32_t next_break = ubrk_following(breaks, 0);
  for (int32_t p = 1; p <= n; ++p) {
    while (next_break != UBRK_DONE && next_break < p)
      next_break = ubrk_next(breaks);
    const bool opportunity = p == n || next_break == p || IsWordSpace(units[p]);
    if (opportunity && p > f) {
      end_piece(f, p);
      f = p;
    }
  }
  return true;
}

}  // namespace lumetra
