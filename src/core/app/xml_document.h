#pragma once

// Making XML documents: parsing bytes, creating an empty document. Parsing
// never reads anything but the bytes given: no external entity, no DTD,
// nothing from the network. Safe to call from any thread; the document is
// then used by one thread at a time unless it was made free-threaded.
// Defined by the platform layer's XML documents (src/win/dom_document_msxml.cc).

#include <cstdint>
#include <string_view>
#include <vector>

#include "src/core/app/dom_document.h"

namespace lumetra {

// Creation flags.
inline constexpr uint32_t kXmlKeepWhiteSpace = 1;  // keep white-space-only text nodes
inline constexpr uint32_t kXmlFreeThreaded = 4;    // usable from several threads at once

// Empty for an empty buffer or a document that is not well-formed.
DomDocumentPtr LoadXmlDocumentFromBytes(uint32_t flags, std::string_view bytes);
DomDocumentPtr LoadXmlDocumentFromBytes(uint32_t flags, const std::vector<uint8_t>& bytes);
DomDocumentPtr LoadXmlDocumentFromBytes(std::string_view bytes);

// A new document without any node (flags 0).
DomDocumentPtr CreateEmptyXmlDocument();

}  // namespace lumetra
