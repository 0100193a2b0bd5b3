/*
 * Resolves the references of one layout document and holds the error that ended its reading.
 */
#include "src/core/layout/layout_reader_state.h"

#include <utility>

#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"

namespace orvella_layout {

namespace {
constexpr std::u16string_view kResourceScheme = u"resource:";
}

LayoutReaderState::LayoutReaderState(std::u16string document_base, std::u16string resource_base)
    : document_base_(std::move(document_base)), resource_base_(std::move(resource_base)) {}

// Trimming comes first, so " resource:a.png" still resolves against the resource base.
std::u16string LayoutReaderState::ResolveLayoutUrl(const std::u16string& reference) const {
  const std::u16string trimmed = lumetra::Trim(reference);
  const bool resource = lumetra::StartsWith(trimmed, kResourceScheme);
  return lumetra::ResolveUrl(resource ? resource_base_ : document_base_, trimmed);
}

void LayoutReaderState::Fail(std::string text) {
  if (failed_)
    return;
  failed_ = true;
  error_ = std::move(text);
}

// Also marks the reading failed when nothing was recorded before, so a caller need not call Fail
// first.
void LayoutReaderState::FailInstead(std::string text) {
  failed_ = true;
  error_ = std::move(text);
}

}  // namespace orvella_layout
