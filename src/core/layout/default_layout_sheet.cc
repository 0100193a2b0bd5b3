#include "src/core/layout/default_layout_sheet.h"

namespace lumetra {

std::string_view BuiltInDefaultLayoutSheet() {
  static constexpr char kSheet[] = R"XSLT(<?xml version="1.0" encoding="UTF-8"?>
<!-- The default layouts: what an item shows when neither it nor its feed
     names a style sheet of its own. The wall draws the
     thumbnails of its cells itself, so the thumbnail states are empty boxes
     that fill the cell; the full-screen page shows the item's picture, its
     title and a button that opens the item's page. A feed's own item gets
     the content area's three layouts, all empty. -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:xul="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul"
    xmlns:html="http://www.w3.org/1999/xhtml"
    xmlns:media="http://search.yahoo.com/mrss/"
    xmlns:ov="http://schemas.orvella.net/layout/2008"
    exclude-result-prefixes="media">

  <xsl:output method="xml" encoding="UTF-8"/>

  <xsl:param name="ov:sys.locale" select="'en-US'"/>

  <xsl:template match="/">
    <xsl:variable name="state" select="string(*/@ov:state)"/>
    <ov:layoutSet>
      <xsl:choose>
        <xsl:when test="$state = 'full-screen'">
          <xsl:apply-templates select="item" mode="full-screen"/>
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

  <!-- The picture (the first media content, else the best thumbnail) over
       the page, the title under it and a button to the item's page. -->
  <xsl:template match="item" mode="full-screen">
    <xsl:variable name="picture">
      <xsl:choose>
        <xsl:when test="media:group/media:content[1]/@url">
          <xsl:value-of select="media:group/media:content[1]/@url"/>
        </xsl:when>
        <xsl:otherwise>
          <xsl:value-of select="media:thumbnail[1]/@url"/>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xul:window style="-ov-window-frame-style: none">
      <xul:vbox id="page" flex="1" align="center" style="padding: 24px">
        <xsl:if test="string($picture) != ''">
          <xul:image id="picture" flex="1" src="{$picture}"
                     style="-ov-image-resize: scale-both; -ov-content-transition: crossfade"/>
        </xsl:if>
        <xul:hbox id="caption" align="center" style="margin: 12px">
          <xul:description id="title"
                           style="font-size: 20px; color: #ffffff; text-align: center">
            <xsl:value-of select="title"/>
          </xul:description>
          <xsl:if test="string(link) != ''">
            <ov:button id="open-page" src="resource:/launch.png"
                       hover-src="resource:/launch.down.png" animate-mouse-out="true"
                       alt="Open the page">
              <ov:goto-url href="{link}"/>
            </ov:button>
          </xsl:if>
        </xul:hbox>
      </xul:vbox>
    </xul:window>
  </xsl:template>
</xsl:stylesheet>)XSLT";
  return kSheet;
}

}  // namespace lumetra
