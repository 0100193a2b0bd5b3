/*
 * Reads a list of runs as one flat stream of segments, closing each run with a read that has no
 * segment. NextSegment serves the pending segment first, then the pushed-back ones, then the runs
 * in order. The cursor keeps plain pointers into the list, which must outlive it.
 */
#include "src/core/render/text_run.h"

namespace orvella_layout {

TextFlowState::TextFlowState(const TextRunList& runs) : runs_(&runs), runs_end_(runs.size()) {}

TextFlowState::Read TextFlowState::NextSegment() {
  if (pending_segment_) {
    Read read{pending_segment_, pending_segment_->run, pending_start_};
    pending_segment_ = nullptr;
    pending_start_ = 0;
    return read;
  }
  if (!pushed_back_.empty()) {
    const Given given = pushed_back_.back();
    pushed_back_.pop_back();
    return Read{given.segment, given.segment->run, given.start};
  }
  if (!runs_ || current_run_ >= runs_end_)
    return Read{};
  const TextRun& run = *(*runs_)[current_run_];
  if (!in_run_) {
    in_run_ = true;
    current_segment_ = 0;
    segments_end_ = run.segments.size();
  }
  if (current_segment_ < segments_end_) {
    const BreakSegment& segment = run.segments[current_segment_++];
    return Read{&segment, &run, segment.start};
  }
  // A run without segments comes straight here, so a marker gives exactly one read.
  in_run_ = false;
  ++current_run_;
  return Read{nullptr, &run, 0};
}

void TextFlowState::PushBack(const BreakSegment& segment, size_t start) {
  pushed_back_.push_back(Given{&segment, start});
}

void TextFlowState::SetPending(const BreakSegment& segment, size_t start) {
  pending_segment_ = &segment;
  pending_start_ = start;
}

// A run whose segments are read still counts as unread until its end has been given.
bool TextFlowState::AtEnd() const {
  return !pending_segment_ && pushed_back_.empty() && (!runs_ || current_run_ >= runs_end_);
}

}  // namespace orvella_layout
