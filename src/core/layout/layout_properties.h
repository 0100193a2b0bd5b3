#pragma once

// The style property names of layout documents, exactly as documents spell
// them (names compare case-sensitively), and the not-given marker.
//
// Whether a name is read with inheritance is the reader's choice, not the
// name's; these are the ones the engine reads with it: font-family,
// font-weight, font-style, text-decoration, font-size, color, -ov-color-hover,
// -ov-color-clicked, -ov-text-decoration-hover, -ov-text-decoration-clicked,
// line-height, -ov-paragraph-spacing, -ov-z-order, -ov-text-truncate-mode.

#include <string_view>

namespace orvella_layout {

// Passed as the default of Node::GetProperty by a caller that wants the
// value parser's own default for an absent property; every parser answers it
// as "not given", so a property stored with this value counts as not set.
inline constexpr std::string_view kDefaultValueToken = "DEFAULT-VALUE-TOKEN";

// Box.
inline constexpr std::string_view kPropMargin = "margin";
inline constexpr std::string_view kPropPadding = "padding";
inline constexpr std::string_view kPropBorder = "border";
inline constexpr std::string_view kPropBorderWidth = "border-width";
inline constexpr std::string_view kPropBorderColor = "border-color";
inline constexpr std::string_view kPropMinWidth = "min-width";
inline constexpr std::string_view kPropMinHeight = "min-height";
inline constexpr std::string_view kPropWidth = "width";
inline constexpr std::string_view kPropHeight = "height";
inline constexpr std::string_view kPropMaxWidth = "max-width";
inline constexpr std::string_view kPropMaxHeight = "max-height";
inline constexpr std::string_view kPropAltText = "alt-text";

// Painting.
inline constexpr std::string_view kPropOpacity = "opacity";
inline constexpr std::string_view kPropBackgroundColor = "background-color";
inline constexpr std::string_view kPropGradientColor1 = "-ov-background-gradient-color-1";
inline constexpr std::string_view kPropGradientColor2 = "-ov-background-gradient-color-2";
inline constexpr std::string_view kPropGradientOpacity1 = "-ov-background-gradient-opacity-1";
inline constexpr std::string_view kPropGradientOpacity2 = "-ov-background-gradient-opacity-2";
inline constexpr std::string_view kPropGradientAngle = "-ov-background-gradient-angle";

// Order and overlap.
inline constexpr std::string_view kPropZOrder = "-ov-z-order";
inline constexpr std::string_view kPropOcclusionGroupId = "-ov-occlusion-group-id";
inline constexpr std::string_view kPropOcclusionGroupIdref = "-ov-occlusion-group-idref";
inline constexpr std::string_view kPropShowIfTruncatedIdref =
    "-ov-show-if-description-truncated-idref";

// Packing.
inline constexpr std::string_view kPropAlign = "align";
inline constexpr std::string_view kPropPack = "pack";
inline constexpr std::string_view kPropAlignOverride = "-ov-align-override";
inline constexpr std::string_view kPropPackOverflow = "-ov-pack-overflow";
inline constexpr std::string_view kPropPriority = "-ov-priority";
inline constexpr std::string_view kPropAutoSize = "-ov-auto-size";

// Media.
inline constexpr std::string_view kPropImageWidth = "-ov-image-width";
inline constexpr std::string_view kPropImageHeight = "-ov-image-height";
inline constexpr std::string_view kPropImageResize = "-ov-image-resize";
inline constexpr std::string_view kPropImageRepeat = "-ov-image-repeat";
inline constexpr std::string_view kPropNineGrid = "-ov-9-grid";
inline constexpr std::string_view kPropMaxPixelWidth = "-ov-max-pixel-width";
inline constexpr std::string_view kPropMaxPixelHeight = "-ov-max-pixel-height";
inline constexpr std::string_view kPropLoadMode = "-ov-load-mode";
inline constexpr std::string_view kPropContentTransition = "-ov-content-transition";
inline constexpr std::string_view kPropTransparentFlash = "-ov-transparent-flash";
inline constexpr std::string_view kPropInteractiveHtml = "-ov-interactive-html";

// Text.
inline constexpr std::string_view kPropFontFamily = "font-family";
inline constexpr std::string_view kPropFontWeight = "font-weight";
inline constexpr std::string_view kPropFontStyle = "font-style";
inline constexpr std::string_view kPropTextDecoration = "text-decoration";
inline constexpr std::string_view kPropFontSize = "font-size";
inline constexpr std::string_view kPropColor = "color";
inline constexpr std::string_view kPropColorHover = "-ov-color-hover";
inline constexpr std::string_view kPropColorClicked = "-ov-color-clicked";
inline constexpr std::string_view kPropTextDecorationHover = "-ov-text-decoration-hover";
inline constexpr std::string_view kPropTextDecorationClicked = "-ov-text-decoration-clicked";
inline constexpr std::string_view kPropLineHeight = "line-height";
inline constexpr std::string_view kPropTextAlign = "text-align";
inline constexpr std::string_view kPropParagraphSpacing = "-ov-paragraph-spacing";
inline constexpr std::string_view kPropBaselineHeight = "-ov-baseline-height";
inline constexpr std::string_view kPropWhiteSpace = "white-space";
inline constexpr std::string_view kPropTextTruncateMode = "-ov-text-truncate-mode";
inline constexpr std::string_view kPropTextBoxExpand = "-ov-text-box-expand";

// Window, read on the layout root.
inline constexpr std::string_view kPropEnableInteractiveMode = "-ov-enable-interactive-mode";
inline constexpr std::string_view kPropOpenFlashLinksInNewTab = "-ov-open-flash-links-in-new-tab";
inline constexpr std::string_view kPropWindowFrameStyle = "-ov-window-frame-style";

}  // namespace orvella_layout
