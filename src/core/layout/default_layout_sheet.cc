/*
 * Supplies the default layouts as one XSLT style sheet compiled into the program. When the sheet
 * is applied, its root template reads the state attribute of the document element and picks a
 * branch. The selected and full-screen branches both go through the "picture" mode, which chooses
 * one media entry, and then the "image" mode, which turns that entry into a picture element. An
 * absent state reads as an empty string and yields the three named windows plus one without an id;
 * any other state yields a single empty window.
 */
#include "src/core/layout/default_layout_sheet.h"

namespace lumetra {

// Hands out a view of a static constant array, so nothing is allocated per call, and the view
// stays valid for the whole run of the program. Callers may keep it without copying, and the text
// is the same each time.
std::string_view BuiltInDefaultLayoutSheet() {
  // The XML declaration must be the very first characters, so the text starts right after the
  // opening parenthesis; a line break there would make the document ill-formed. The raw string
  // ends at the first closing parenthesis followed by the delimiter and a quote, so the sheet must
  // not contain that sequence. In the picture filters, a type such as "IMAGE/JPEG" is lowered to
  // "image/jpeg" and accepted, while "video/mp4" is passed over. An entry with no url fails the
  // first test, and if no candidate is left, no picture element is written but the surrounding
  // boxes still are.
  static constexpr char kSheet[] = R"XSLT(<?xml version="1.0" encoding="UTF-8"?>
<!-- The default layouts: what an item shows when neither it nor its feed
     names a style sheet of its own. The wall draws the thumbnails of its
     cells itself, so the thumbnail states are empty boxes that fill the
     cell; the selected cell and the full-screen page show the item's
     picture (the selected one loads it while the cell is zoomed, so the
     page has it at once), the page with its title and a button that opens
     the item's page. A feed's own item gets the content area's three
     layouts, all empty. -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:html="http://www.w3.org/1999/xhtml"
    xmlns:media="http://search.yahoo.com/mrss/"
    xmlns:ov="http://schemas.orvella.net/layout/2008"
    exclude-result-prefixes="media">

  <xsl:output method="xml" encoding="UTF-8"/>

  <xsl:param name="ov:sys.locale" select="'en-US'"/>

  <xsl:variable name="upper" select="'ABCDEFGHIJKLMNOPQRSTUVWXYZ'"/>
  <xsl:variable name="lower" select="'abcdefghijklmnopqrstuvwxyz'"/>

  <xsl:template match="/">
    <xsl:variable name="state" select="string(*/@ov:state)"/>
    <ov:layoutSet>
      <xsl:choose>
        <xsl:when test="$state = 'full-screen'">
          <xsl:apply-templates select="*" mode="full-screen"/>
        </xsl:when>
        <xsl:when test="$state = 'selected'">
          <xsl:apply-templates select="*" mode="selected"/>
        </xsl:when>
        <xsl:when test="$state = ''">
          <xul:window id="background"><xul:vbox flex="1"/></xul:window>
          <xul:window id="foreground"><xul:vbox flex="1"/></xul:window>
          <xul:window id="nav-bar"><xul:vbox flex="1"/></xul:window>
          <xul:window><xul:vbox flex="1"/></xul:window>
        </xsl:when>
        <xsl:otherwise>
          <xul:window><xul:vbox flex="1"/></xul:window>
        </xsl:otherwise>
      </xsl:choose>
    </ov:layoutSet>
  </xsl:template>

  <!-- The item's picture: its first image content, else its thumbnail.
       The feed reader moves the contents of an item with several into one
       media:group, best first, and leaves a lone one where it was: a
       media:content of the item or of its own group, or an RSS enclosure.
       One of no type is a picture, as the reader takes it. -->
  <xsl:template match="*" mode="picture">
    <xsl:variable name="contents"
        select="media:group/media:content[@url != '']
                [not(@type) or @type = '' or starts-with(translate(@type, $upper, $lower), 'image')]"/>
    <xsl:variable name="loose"
        select="media:content[@url != '']
                [not(@type) or @type = '' or starts-with(translate(@type, $upper, $lower), 'image')]"/>
    <xsl:variable name="enclosures"
        select="enclosure[@url != '']
                [not(@type) or @type = '' or starts-with(translate(@type, $upper, $lower), 'image')]"/>
    <xsl:choose>
      <xsl:when test="$contents">
        <xsl:apply-templates select="$contents[1]" mode="image"/>
      </xsl:when>
      <xsl:when test="$loose">
        <xsl:apply-templates select="$loose[1]" mode="image"/>
      </xsl:when>
      <xsl:when test="$enclosures">
        <xsl:apply-templates select="$enclosures[1]" mode="image"/>
      </xsl:when>
      <xsl:when test="media:thumbnail[1]/@url != ''">
        <xsl:apply-templates select="media:thumbnail[1]" mode="image"/>
      </xsl:when>
      <xsl:when test="media:group/media:thumbnail[1]/@url != ''">
        <xsl:apply-templates select="media:group/media:thumbnail[1]" mode="image"/>
      </xsl:when>
    </xsl:choose>
  </xsl:template>

  <!-- One picture element for a media entry, with the referer the feed
       names for it (an enclosure's is its layout-namespace url). The same
       id and sources in the selected and full-screen layouts let the page
       keep the picture the cell loaded. -->
  <xsl:template match="*" mode="image">
    <xul:image id="picture" flex="1" src="{@url}"
               style="-ov-image-resize: scale-both; -ov-content-transition: crossfade">
      <xsl:choose>
        <xsl:when test="local-name() = 'enclosure' and @ov:url != ''">
          <xsl:attribute name="ov:referer"><xsl:value-of select="@ov:url"/></xsl:attribute>
        </xsl:when>
        <xsl:when test="@ov:referer != ''">
          <xsl:attribute name="ov:referer"><xsl:value-of select="@ov:referer"/></xsl:attribute>
        </xsl:when>
      </xsl:choose>
    </xul:image>
  </xsl:template>

  <!-- The zoomed cell: its picture fitted in the middle of the cell, where
       the wall draws the thumbnail until the picture is there. -->
  <xsl:template match="*" mode="selected">
    <xul:window>
      <xul:vbox flex="1" align="center" pack="center">
        <xsl:apply-templates select="." mode="picture"/>
      </xul:vbox>
    </xul:window>
  </xsl:template>

  <!-- The picture over the page, the title under it and a button to the
       item's page. -->
  <xsl:template match="*" mode="full-screen">
    <xsl:variable name="link" select="string(link)"/>
    <xul:window style="-ov-window-frame-style: none">
      <xul:vbox id="page" flex="1" align="center" style="padding: 24px">
        <xsl:apply-templates select="." mode="picture"/>
        <xul:hbox id="caption" align="center" style="margin: 12px">
          <xul:description id="title"
                           style="font-size: 20px; color: #ffffff; text-align: center">
            <xsl:value-of select="*[local-name() = 'title'][1]"/>
          </xul:description>
          <xsl:if test="$link != ''">
            <ov:button id="open-page" src="resource:/launch.png"
                       hover-src="resource:/launch.down.png" animate-mouse-out="true"
                       alt="Open the page">
              <ov:goto-url href="{$link}"/>
            </ov:button>
          </xsl:if>
        </xul:hbox>
      </xul:vbox>
    </xul:window>
  </xsl:template>
</xsl:stylesheet>)XSLT";
  // The conversion to a view finds the length by looking for the terminating zero, which is not
  // part of the view. The sheet must therefore hold no zero character of its own, or everything
  // after it would be cut off.
  return kSheet;
}

}  // namespace lumetra
