/*
 * Turns the xul:window element of a layout document into an OvLayout: a tree of nodes, the text
 * flows their descriptions show, and a few window settings. The first child element that is not a
 * text flow becomes the root, and its subtree is read by recursion, each element handled by
 * namespace and local name. Text flows come afterwards, because they look up descriptions by id,
 * and links between nodes are resolved last, once the ids are known. The steps share a
 * LayoutReaderState with the ids, descriptions, pending dependents and error text. A failure at
 * one step ends the whole read without a layout.
 */
#include "src/core/layout/layout_reader.h"

#include <cstdint>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "src/core/app/dom_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/app/xml_namespaces.h"
#include "src/core/layout/layout_action.h"
#include "src/core/layout/layout_properties.h"
#include "src/core/layout/layout_reader_state.h"
#include "src/core/layout/node.h"
#include "src/core/layout/render_context.h"
#include "src/core/layout/style_values.h"
#include "src/core/layout/text_container_node.h"

namespace orvella_layout {

using lumetra::DomNodePtr;
using lumetra::Utf8ToWideString;
using lumetra::WideToUtf8String;

namespace {

constexpr const char16_t* kLayoutNs = lumetra::kLayoutNamespaceUri;

// Where a style attribute meets properties the node already has.
enum class StyleMode {
  kReplace,  // the element's own style overrides its attributes
  kKeep,     // the window's style only fills in what the root did not set
};

// Namespace URI, "#", local name: how errors name an element.
std::string Describe(const DomNodePtr& node) {
  return WideToUtf8String(node->GetNamespaceURI()) + "#" +
         WideToUtf8String(node->GetLocalName());
}

bool IsElement(const DomNodePtr& node) {
  return node->GetNodeType() == lumetra::kDomNodeElement;
}

// Compares the namespace URI and the local name, so the prefix a document picks for a namespace
// makes no difference.
bool Is(const DomNodePtr& node, std::u16string_view ns, std::u16string_view name) {
  return IsElement(node) && node->GetLocalName() == name && node->GetNamespaceURI() == ns;
}

bool IsTextNode(const DomNodePtr& node) {
  // A CDATA section is text as much as a text node is.
  const int32_t type = node->GetNodeType();
  return type == lumetra::kDomNodeText || type == lumetra::kDomNodeCData;
}

// Spelled out so that the answer does not depend on the locale. The bytes of a multi-byte UTF-8
// character are never among these values, so trimming cannot cut one in half.
bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string TrimAscii(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && IsAsciiSpace(text[start]))
    ++start;
  // For text of nothing but spaces the first loop has already moved start up to end, so this one
  // does not run and the result is empty.
  while (end > start && IsAsciiSpace(text[end - 1]))
    --end;
  return std::string(text.substr(start, end - start));
}

// The pieces of a style attribute that have a ":", name and value trimmed.
std::vector<std::pair<std::string, std::string>> SplitStyle(const std::u16string& style) {
  std::vector<std::pair<std::string, std::string>> pieces;
  size_t start = 0;
  // The bound is inclusive so that an empty last piece is still visited; having no ":", it is
  // dropped. "width:10;color:red;" thus gives two pairs, and an empty style gives none.
  while (start <= style.size()) {
    size_t end = style.find(u';', start);
    if (end == std::u16string::npos)
      end = style.size();
    const std::u16string_view piece(style.data() + start, end - start);
    // Only the first ":" separates, so a value may contain more of them: "a:b:c" gives the name
    // "a" and the value "b:c". Name or value can come out empty here; the callers skip those.
    const size_t colon = piece.find(u':');
    if (colon != std::u16string_view::npos) {
      pieces.emplace_back(WideToUtf8String(lumetra::Trim(piece.substr(0, colon))),
                          WideToUtf8String(lumetra::Trim(piece.substr(colon + 1))));
    }
    start = end + 1;
  }
  return pieces;
}

// Digits only; larger values than an int32 holds saturate (sums of flex
// values are kept wide enough for them).
bool ParseFlex(const std::u16string& text, int32_t& flex) {
  // Empty text would be accepted as 0, so the caller tests for a missing attribute first. On
  // failure |flex| is left untouched.
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9')
      return false;
    // Clamping after each digit keeps the next step far inside an int64, however long the text is.
    // For "2147483648" the last step computes 214748364 * 10 + 8 and stores 2147483647; further
    // digits leave it there.
    value = std::min<int64_t>(value * 10 + (c - u'0'), std::numeric_limits<int32_t>::max());
  }
  flex = static_cast<int32_t>(value);
  return true;
}

// Converts a length to whole pixels, dropping the fraction (120.6 becomes 120) and clamping what
// an int32 cannot hold, since casting such a float would be undefined behaviour.
int32_t ToPixels(float length) {
  // The comparison is negated so that NaN lands in this branch too. NaN is not below 0 either, so
  // it yields -1, the same value an absent length has.
  if (!(length > static_cast<float>(std::numeric_limits<int32_t>::min())))
    return length < 0 ? std::numeric_limits<int32_t>::min() : -1;
  // As a float the int32 maximum rounds up to 2147483648, so whatever passes this test is below
  // that and fits the cast.
  if (!(length < static_cast<float>(std::numeric_limits<int32_t>::max())))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(length);
}

// Reads one document into |layout|. The methods signal failure with null or false, and each caller
// passes that on at once without trying to continue. ReadElement has to run before ReadTextFlow,
// and ResolveDependents after both. |state| and |layout| are held by reference and must outlive
// the reader.
class LayoutReader {
 public:
  LayoutReader(LayoutReaderState& state, OvLayout& layout) : state_(state), layout_(layout) {}

  std::unique_ptr<Node> ReadElement(const DomNodePtr& element, int depth);
  bool ReadTextFlow(const DomNodePtr& flow);
  void ApplyStyle(Node& node, const std::u16string& style, StyleMode mode);
  bool ResolveDependents();

 private:
  // The constant false lets a bool method record its error and leave in a single return statement.
  bool Fail(std::string text) {
    state_.Fail(std::move(text));
    return false;
  }
  // True means the limit is passed and the error is already recorded. Layout nodes and text nodes
  // count on the same depth, also where one is embedded in the other, so alternating between them
  // does not escape the limit on recursion.
  bool TooDeep(const DomNodePtr& node, int depth) {
    if (depth <= kMaxLayoutNesting)
      return false;
    Fail("Layout nested deeper than " + std::to_string(kMaxLayoutNesting) + " levels (" +
         Describe(node) + ")");
    return true;
  }
  bool ReadCommon(Node& node, const DomNodePtr& element);
  bool ReadChildren(Node& node, const DomNodePtr& element, int depth);
  void AddMediaSource(Content& content, const DomNodePtr& source, bool is_image);
  std::unique_ptr<Node> ReadDescription(const DomNodePtr& element, int depth);
  std::unique_ptr<Node> ReadButton(const DomNodePtr& element, int depth);
  std::unique_ptr<Node> ReadTextField(const DomNodePtr& element, int depth);
  bool ReadTextChildren(TextContainerNode& parent, const DomNodePtr& element, Description* owner,
                        int depth);
  bool ReadTextNode(TextContainerNode& parent, const DomNodePtr& node, Description* owner,
                    int depth);
  std::string MapFontFamily(const std::string& value);

  LayoutReaderState& state_;
  OvLayout& layout_;
  // Descriptions a text flow has taken; a second flow (or the same one
  // again) naming one would chain the flow into a cycle.
  std::set<const Description*> in_flows_;
};

// Picks the first name of a comma-separated list that has a font. For "A, B" with a font only for
// B, it asks about "A", then "B", and returns "B".
std::string LayoutReader::MapFontFamily(const std::string& value) {
  auto& cache = state_.font_families();
  if (const auto cached = cache.find(value); cached != cache.end())
    return cached->second;
  std::string chosen;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    if (end == std::string::npos)
      end = value.size();
    // Quotes stay part of the name.
    const std::string candidate = TrimAscii(std::string_view(value).substr(start, end - start));
    if (FontFamilyHasFont(candidate)) {
      chosen = candidate;
      break;
    }
    start = end + 1;
  }
  // The key is the whole list as written. A list without a match is cached as well, as the empty
  // text, so its names are not looked up again.
  cache.emplace(value, chosen);
  return chosen;
}

// Sets the declarations of a style attribute on |node|, in document order. Font families are
// replaced by the one name that was found, so what the node stores can differ from the document's
// text.
void LayoutReader::ApplyStyle(Node& node, const std::u16string& style, StyleMode mode) {
  for (auto& [name, value] : SplitStyle(style)) {
    if (mode == StyleMode::kKeep && node.properties().count(name))
      continue;
    // The node is noted here because the description it names may not have been read yet;
    // ResolveDependents does the lookup later. Comparing with the last entry is enough to catch a
    // name repeated within one style.
    if (name == kPropShowIfTruncatedIdref) {
      std::vector<Node*>& dependents = state_.dependents();
      if (dependents.empty() || dependents.back() != &node)
        dependents.push_back(&node);
    }
    // An empty value is treated as not given, so "width:" does not clear a width set earlier, for
    // example by the attribute.
    if (name.empty() || value.empty())
      continue;
    // An unknown family maps to the empty text, which still hides an
    // inherited family.
    if (name == kPropFontFamily)
      value = MapFontFamily(value);
    node.SetProperty(name, std::move(value));
  }
}

// Reads what nodes of all kinds share: id, flex, the attributes that double as properties, and the
// style. Callers that give an element built-in properties, such as bold for xhtml:b, set them
// before this call so that the element's own style can override them.
bool LayoutReader::ReadCommon(Node& node, const DomNodePtr& element) {
  const std::string id = WideToUtf8String(element->GetAttribute(u"id"));
  if (!id.empty()) {
    // The insertion is test and registration in one: it reports false when the id is already in
    // the set. Ids are unique across the whole document, text elements included.
    if (!state_.ids().insert(id).second)
      return Fail("Element (" + Describe(element) + ") has duplicate @id=" + id);
    node.set_id(id);
  }
  const std::u16string flex_text = element->GetAttribute(u"flex");
  if (!flex_text.empty()) {
    int32_t flex = 0;
    if (!ParseFlex(flex_text, flex)) {
      return Fail("Node (" + Describe(element) + ") has invalid @flex (" +
                  WideToUtf8String(flex_text) + ")");
    }
    node.set_flex(flex);
  }
  // These attributes are stored under the same names as style properties, so later readers of the
  // node cannot tell the two spellings apart.
  static constexpr std::pair<const char16_t*, std::string_view> kAttributes[] = {
      {u"width", kPropWidth},
      {u"height", kPropHeight},
      {u"align", kPropAlign},
      {u"pack", kPropPack},
      {u"alt", kPropAltText},
  };
  for (const auto& [attribute, property] : kAttributes) {
    const std::u16string value = element->GetAttribute(attribute);
    if (!value.empty())
      node.SetProperty(std::string(property), WideToUtf8String(value));
  }
  // The style has to follow the attributes: with width="100" and style="width:50", the node ends
  // up with 50.
  ApplyStyle(node, element->GetAttribute(u"style"), StyleMode::kReplace);
  return true;
}

// Walks element children only, so text standing directly in a box is ignored. |node| takes
// ownership of each child in document order.
bool LayoutReader::ReadChildren(Node& node, const DomNodePtr& element, int depth) {
  for (DomNodePtr child = element->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    // Actions are not layout nodes; the kinds that support them collect them through
    // ReadActionList. Without this test ReadElement would be handed an action as if it were a
    // node.
    if (IsActionElement(child))
      continue;
    std::unique_ptr<Node> read = ReadElement(child, depth + 1);
    if (!read)
      return false;
    node.AddChild(std::move(read));
  }
  return true;
}

// Adds one source to |content|. For an image the type attribute is not consulted and the kind
// keeps its default, as it does for a type not listed here.
void LayoutReader::AddMediaSource(Content& content, const DomNodePtr& source, bool is_image) {
  MediaSource media;
  if (!is_image) {
    const std::u16string type = source->GetAttribute(u"type");
    // Video and HTML types match by prefix, so "video/mp4" counts as video; the Flash type must
    // match exactly.
    if (lumetra::StartsWith(type, u"video/"))
      media.kind = kMediaVideo;
    else if (type == u"application/x-shockwave-flash")
      media.kind = kMediaFlash;
    else if (lumetra::StartsWith(type, u"application/x-orvella-html"))
      media.kind = kMediaHtml;
  }
  const std::u16string src = source->GetAttribute(u"src");
  // A source without an address is left out rather than failing the layout, so a Content may end
  // up with no source at all.
  if (src.empty())
    return;
  media.url = WideToUtf8String(state_.ResolveLayoutUrl(src));
  const std::u16string referer = source->GetAttributeNS(kLayoutNs, u"referer");
  if (!referer.empty())
    media.referer = WideToUtf8String(state_.ResolveLayoutUrl(referer));
  // The sizes belong to this source, not to the node, since an embedGroup can hold several sources
  // with different ones. The style is therefore parsed into a map of its own; of a repeated name
  // the last value counts.
  PropertyMap scratch;
  for (auto& [name, value] : SplitStyle(source->GetAttribute(u"style"))) {
    if (!name.empty() && !value.empty())
      scratch.insert_or_assign(std::move(name), std::move(value));
  }
  auto length = [&](std::string_view name) {
    const auto found = scratch.find(name);
    return found == scratch.end() ? -1.0f : ParseLength(found->second, -1);
  };
  media.width = ToPixels(length(kPropImageWidth));
  media.height = ToPixels(length(kPropImageHeight));
  content.AddMediaSource(std::move(media));
}

// Creates the node for |element| and, through the helpers, its subtree. Returns null on failure;
// the partly built nodes are freed on the way out.
std::unique_ptr<Node> LayoutReader::ReadElement(const DomNodePtr& element, int depth) {
  if (TooDeep(element, depth))
    return nullptr;
  // ReadChildren and ReadLayout pass elements only, so text gets here just as the content of a
  // continuation control.
  if (IsTextNode(element))
    return ReadDescription(element, depth);
  if (!IsElement(element)) {
    Fail("Encountered unexpected layout node (" + Describe(element) + ")");
    return nullptr;
  }
  const std::u16string ns = element->GetNamespaceURI();
  const std::u16string name = element->GetLocalName();
  const bool xul = ns == kXulNamespaceUri;
  const bool ov = ns == kLayoutNs;
  const bool xhtml = ns == kXhtmlNamespaceUri;

  std::unique_ptr<Node> node;
  if (xul && name == u"stack")
    node = std::make_unique<Stack>();
  else if (xul && name == u"vbox")
    node = std::make_unique<VBox>();
  else if ((xul && name == u"hbox") || name == u"box")
    node = std::make_unique<HBox>();
  if (node) {
    if (!ReadCommon(*node, element) || !ReadChildren(*node, element, depth))
      return nullptr;
    return node;
  }

  // The condition admits only a xul image or an ov embed, so |xul| alone tells AddMediaSource
  // which of the two it has.
  if ((xul && name == u"image") || (ov && name == u"embed")) {
    auto content = std::make_unique<Content>();
    AddMediaSource(*content, element, xul);
    if (!ReadCommon(*content, element) || !ReadChildren(*content, element, depth))
      return nullptr;
    return content;
  }
  if (ov && name == u"embedGroup") {
    auto content = std::make_unique<Content>();
    // The children of a group are alternatives for one Content, not nodes in the tree. They go to
    // AddMediaSource, and ReadChildren is not called for them.
    for (DomNodePtr source = element->GetFirstChildElement(); source;
         source = source->GetNextSiblingElement()) {
      AddMediaSource(*content, source, Is(source, kXulNamespaceUri, u"image"));
    }
    if (!ReadCommon(*content, element))
      return nullptr;
    return content;
  }
  if ((xul && name == u"description") ||
      (xhtml && (name == u"p" || name == u"br" || name == u"span" || name == u"b" ||
                 name == u"i" || name == u"u" || name == u"a"))) {
    return ReadDescription(element, depth);
  }
  if (ov && name == u"button")
    return ReadButton(element, depth);
  if (ov && name == u"textField")
    return ReadTextField(element, depth);
  if (ov && name == u"videoPlaybackControl") {
    Fail("videoPlaybackControl no longer supported (" + Describe(element) + ")");
    return nullptr;
  }
  Fail("Encountered unexpected layout node (" + Describe(element) + ")");
  return nullptr;
}

// Builds a button with its four state images and its actions. The children are read last, and
// ReadChildren passes over the action elements already handled here.
std::unique_ptr<Node> LayoutReader::ReadButton(const DomNodePtr& element, int depth) {
  auto button = std::make_unique<Button>();
  auto image = [&](const char16_t* attribute) {
    return WideToUtf8String(state_.ResolveLayoutUrl(element->GetAttribute(attribute)));
  };
  button->set_images(image(u"src"), image(u"hover-src"), image(u"pressed-src"),
                     image(u"clicked-src"));
  button->set_animate_mouse_out(element->GetAttribute(u"animate-mouse-out") == u"true");
  // Runs before ReadActionList, so the link's action stands ahead of the listed ones.
  AppendLinkAction(button->mutable_actions(), element, state_);
  if (!ReadActionList(button->mutable_actions(), element, state_))
    return nullptr;
  if (!ReadCommon(*button, element) || !ReadChildren(*button, element, depth))
    return nullptr;
  return button;
}

std::unique_ptr<Node> LayoutReader::ReadTextField(const DomNodePtr& element, int depth) {
  auto field = std::make_unique<TextField>();
  field->set_text(WideToUtf8String(lumetra::Trim(element->GetText())));
  field->set_action_on_enter(element->GetAttribute(u"action-on-enter") == u"true");
  if (!ReadActionList(field->mutable_actions(), element, state_))
    return nullptr;
  if (!ReadCommon(*field, element) || !ReadChildren(*field, element, depth))
    return nullptr;
  return field;
}

// Builds a Description and, apart from it, a Span tree holding its text. The description only
// points at that tree; the layout's text_flows own it, so both must stay together in one OvLayout.
std::unique_ptr<Node> LayoutReader::ReadDescription(const DomNodePtr& element, int depth) {
  auto description = std::make_unique<Description>();
  if (!ReadCommon(*description, element))
    return nullptr;
  auto root = std::make_unique<Span>();
  if (IsTextNode(element)) {
    // A continuation control given as bare text.
    root->AddChild(std::make_unique<Text>(WideToUtf8String(lumetra::DomGetTextDecoded(element))));
  } else if (!ReadTextChildren(*root, element, description.get(), depth + 1)) {
    return nullptr;
  }
  // A description without content gets no text here. It may be an empty box that a text flow fills
  // later through ReadTextFlow.
  if (!root->children().empty()) {
    // The runs are built once the Span tree is complete. Moving the unique_ptr afterwards does not
    // move the Span, so the pointer given to the description stays valid.
    root->BuildTextRuns();
    description->set_text(root.get());
    layout_.text_flows.push_back(std::move(root));
  }
  const std::u16string id = element->GetAttribute(u"id");
  // The key stays in UTF-16 because text flows look their idref up in that form. A description
  // nested in another one's text is read as a Span and never gets here, so its id cannot be
  // referenced this way.
  if (!id.empty())
    state_.descriptions()[id] = description.get();
  return description;
}

// Unlike ReadChildren, this visits text nodes as well as elements, since their order is the
// reading order. |owner| is the description whose text is being read, or null inside a text flow.
bool LayoutReader::ReadTextChildren(TextContainerNode& parent, const DomNodePtr& element,
                                    Description* owner, int depth) {
  for (DomNodePtr child = element->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (IsActionElement(child))
      continue;
    if (!ReadTextNode(parent, child, owner, depth))
      return false;
  }
  return true;
}

// Appends what |node| stands for to |parent|: a text, a container with its own content, or an
// embedded layout node. A continuation control is the exception and goes to |owner| instead.
bool LayoutReader::ReadTextNode(TextContainerNode& parent, const DomNodePtr& node,
                                Description* owner, int depth) {
  if (TooDeep(node, depth))
    return false;
  if (IsTextNode(node)) {
    auto text = std::make_unique<Text>(WideToUtf8String(lumetra::DomGetTextDecoded(node)));
    if (!ReadCommon(*text, node))
      return false;
    parent.AddChild(std::move(text));
    return true;
  }
  const bool element = IsElement(node);
  const std::u16string ns = node->GetNamespaceURI();
  const std::u16string name = element ? node->GetLocalName() : std::u16string();

  std::unique_ptr<TextContainerNode> container;
  // Inside text these two are plain containers. The references of a text flow are read this way
  // too, adding a Span to its text; ReadTextFlow then finds the same elements again to link the
  // descriptions.
  if (element && ((ns == kXulNamespaceUri && name == u"description") ||
                  (ns == kLayoutNs && name == u"textFlow"))) {
    // Needs an owner. In a text flow there is none, so the element falls through to ReadElement,
    // which rejects it as an unexpected node.
    container = std::make_unique<Span>();
  } else if (element && owner && ns == kLayoutNs && name == u"continuation-control") {
    constexpr char kInvalidControl[] = "Invalid continuation control.\n";
    // Only the first child is used as the control; further ones are ignored.
    const DomNodePtr first = node->GetFirstChild();
    if (!first)
      return Fail(kInvalidControl);
    std::unique_ptr<Node> control = ReadElement(first, depth + 1);
    if (!control) {
      state_.FailInstead(kInvalidControl);
      return false;
    }
    // The raw pointer is taken before the move gives the control to the description. The control
    // becomes a child of the description itself and is not part of its text.
    owner->set_continuation_control(control.get());
    owner->AddChild(std::move(control));
    return true;
  } else if (ns != kXhtmlNamespaceUri) {
    // A layout node standing in the text (a comment fails as one).
    std::unique_ptr<Node> embedded = ReadElement(node, depth + 1);
    if (!embedded)
      return false;
    auto holder = std::make_unique<EmbeddedNode>(std::move(embedded));
    holder->set_owner(owner);
    parent.AddChild(std::move(holder));
    return true;
  } else if (name == u"p") {
    container = std::make_unique<Paragraph>();
  } else if (name == u"br") {
    container = std::make_unique<LineBreak>();
  } else if (name == u"span") {
    container = std::make_unique<Span>();
  } else if (name == u"b") {
    container = std::make_unique<Span>();
    // Set before ReadCommon below, so style="font-weight:normal" on the element still wins.
    container->SetProperty(std::string(kPropFontWeight), "bold");
  } else if (name == u"i") {
    container = std::make_unique<Span>();
    container->SetProperty(std::string(kPropFontStyle), "italic");
  } else if (name == u"u") {
    container = std::make_unique<Span>();
    container->SetProperty(std::string(kPropTextDecoration), "underline");
  } else if (name == u"a") {
    auto link = std::make_unique<Link>();
    AppendLinkAction(link->mutable_actions(), node, state_);
    if (!ReadActionList(link->mutable_actions(), node, state_))
      return false;
    container = std::move(link);
  } else {
    return Fail("Text node has unknown type (" + Describe(node) + ")");
  }
  if (!ReadCommon(*container, node) || !ReadTextChildren(*container, node, owner, depth + 1))
    return false;
  parent.AddChild(std::move(container));
  return true;
}

// Reads a text that runs through several descriptions: all of them point at the same Span tree and
// are chained in the order of their references.
bool LayoutReader::ReadTextFlow(const DomNodePtr& flow) {
  auto root = std::make_unique<Span>();
  // The flow is a child of the window and so on level 1, like the layout root; its children start
  // on level 2.
  if (!ReadTextChildren(*root, flow, nullptr, 2))
    return false;
  root->BuildTextRuns();
  lumetra::DomNodeList references;
  flow->GetElementsByTagNameNS(kXulNamespaceUri, u"description", references);
  // From the last to the first, so each knows the one after it.
  Description* next = nullptr;
  // The test comes before the decrement, so the unsigned index never wraps into use and an empty
  // list is skipped. For references A, B, C, first C is linked with no next, then B with next C,
  // which makes B the previous of C, then A with next B.
  for (size_t i = references.size(); i-- > 0;) {
    const DomNodePtr& reference = references[i];
    if (!reference->HasAttribute(u"idref"))
      return Fail("xul:description in ov:textFlow does not specify @idref");
    const std::u16string idref = reference->GetAttribute(u"idref");
    const auto found = state_.descriptions().find(idref);
    if (found == state_.descriptions().end()) {
      return Fail("xul:description in ov:textFlow references unknown @id: " +
                  WideToUtf8String(idref));
    }
    Description* description = found->second;
    if (!in_flows_.insert(description).second) {
      return Fail("xul:description in ov:textFlow references an @id already in a text flow: " +
                  WideToUtf8String(idref));
    }
    description->set_text(root.get());
    description->set_next_in_flow(next);
    if (next)
      next->set_previous_in_flow(description);
    next = description;
  }
  // The tree is handed over only when all references resolved. After an earlier failure the
  // descriptions already linked would point at a freed tree, which is harmless only because
  // ReadLayout then discards the whole layout.
  layout_.text_flows.push_back(std::move(root));
  return true;
}

// Connects each node that is shown only if some description is truncated with that description,
// found by its id.
bool LayoutReader::ResolveDependents() {
  for (Node* dependent : state_.dependents()) {
    const std::string idref = dependent->GetProperty(kPropShowIfTruncatedIdref, false, "");
    const auto found = state_.descriptions().find(Utf8ToWideString(idref));
    if (found == state_.descriptions().end())
      return Fail("Unresolved -ov-show-if-description-truncated-idref");
    // The dependency is the description or its ancestor among the
    // dependent's siblings, so the packer measures the two together.
    Node* reached = found->second;
    // With the dependent in a vbox next to an hbox that contains the description, the climb goes
    // from the description to the hbox and stops, as the hbox has the same parent. Without a
    // common parent it ends at the topmost node.
    while (reached->parent() && reached->parent() != dependent->parent())
      reached = const_cast<Node*>(reached->parent());
    dependent->set_truncation_dependency(reached);
    // The node depended on gets itself as its dependency, which sets it apart from a node that has
    // none.
    reached->set_truncation_dependency(reached);
  }
  return true;
}

}  // namespace

// Returns either a layout with an empty error or a null layout with the error text.
LayoutReadResult ReadLayout(const DomNodePtr& window, const std::u16string& document_base,
                            const std::u16string& resource_base) {
  LayoutReaderState state(document_base, resource_base);
  auto layout = std::make_shared<OvLayout>();
  // Called without text when the reader has already recorded what went wrong; an empty text must
  // not overwrite that.
  auto failed = [&state](std::string text = std::string()) {
    if (!text.empty())
      state.Fail(std::move(text));
    return LayoutReadResult{nullptr, state.error()};
  };
  if (!window)
    return failed("Root element is NULL");
  if (!Is(window, kXulNamespaceUri, u"window"))
    return failed("Root element is not xul:window (" + Describe(window) + ")");

  LayoutReader reader(state, *layout);
  DomNodePtr root_element;
  // Text flows may stand before or after the root. Other elements following the root are ignored.
  for (DomNodePtr child = window->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    if (!Is(child, kLayoutNs, u"textFlow")) {
      root_element = child;
      break;
    }
  }
  if (!root_element)
    return failed("Layout root element not found as a child of xul:window");
  layout->root = reader.ReadElement(root_element, 1);
  if (!layout->root)
    return failed();
  // Has to wait until the root's own attributes and style are in place, since kKeep compares
  // against them. It has to precede ResolveDependents, as the window's style can make the root a
  // dependent too.
  reader.ApplyStyle(*layout->root, window->GetAttribute(u"style"), StyleMode::kKeep);

  // A second walk, because a flow can stand ahead of the root in the document, yet the
  // descriptions it names exist only after the root is read.
  for (DomNodePtr child = window->GetFirstChildElement(); child;
       child = child->GetNextSiblingElement()) {
    if (Is(child, kLayoutNs, u"textFlow") && !reader.ReadTextFlow(child))
      return failed();
  }
  // Comes after the flows because nodes embedded in their text can bring descriptions and
  // dependents of their own.
  if (!reader.ResolveDependents())
    return failed();

  const Node& root = *layout->root;
  // The window settings are read from the root, which by now also holds the window's style; where
  // both give a value, the root's own counts. Only the exact word "true" turns interactive mode
  // on, while the new-tab setting below stays on unless the word is exactly "false".
  layout->interactive_mode = root.GetProperty(kPropEnableInteractiveMode, false, "") == "true";
  layout->open_flash_links_in_new_tab =
      root.GetProperty(kPropOpenFlashLinksInNewTab, false, "true") != "false";
  const std::string frame = root.GetProperty(kPropWindowFrameStyle, false, "auto");
  static constexpr std::pair<std::string_view, WindowFrameStyle> kFrameStyles[] = {
      {"none", kWindowFrameNone},
      {"auto", kWindowFrameAuto},
      {"glow", kWindowFrameGlow},
      {"shadow", kWindowFrameShadow},
  };
  bool known = false;
  for (const auto& [word, style] : kFrameStyles) {
    if (frame == word) {
      layout->frame_style = style;
      known = true;
    }
  }
  // A missing property reads as "auto" and is known; any word outside the table rejects the whole
  // layout.
  if (!known)
    return failed("Unrecognized -ov-window-frame-style: " + frame);
  return LayoutReadResult{std::move(layout), std::string()};
}

// For callers that need no reason: the error text is dropped and a failure shows only as null.
OvLayoutPtr ParseLayout(const DomNodePtr& window, const std::u16string& document_base,
                        const std::u16string& resource_base) {
  return ReadLayout(window, document_base, resource_base).layout;
}

}  // namespace orvella_layout
