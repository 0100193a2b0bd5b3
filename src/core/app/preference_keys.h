/*
 * Gives readers and writers of settings one spelling for each key, so a mistyped name fails to
 * compile instead of silently missing its value. The prefix tells the two families apart:
 * "com.orvella." for preferences, "sys." for system properties. The constants are character
 * arrays, so == between two of them compares addresses; make one a string or view first.
 */
#pragma once

// The keys of the user preferences (stored group "LocalConfig") and of the
// system properties (in-memory group), as their readers name them.

namespace lumetra {

// Stored values are found by the text, not by the constant's name. Renaming a constant is
// harmless, but changing its text leaves values saved under the old key unread.
inline constexpr char16_t kPrefSlideshowSpeed[] = u"com.orvella.slideshow.speed";
inline constexpr char16_t kPrefWallTilt[] = u"com.orvella.wall.tilt";
inline constexpr char16_t kPrefWallViscosity[] = u"com.orvella.wall.viscosity";
inline constexpr char16_t kPrefWallRows[] = u"com.orvella.wall.rows";
inline constexpr char16_t kPrefWallZoom[] = u"com.orvella.wall.zoom";
inline constexpr char16_t kPrefGfxEffects[] = u"com.orvella.gfx.effects";
inline constexpr char16_t kPrefGfxBackground[] = u"com.orvella.gfx.background";
inline constexpr char16_t kPrefGfxDitheredGradients[] = u"com.orvella.gfx.ditheredgradients";
inline constexpr char16_t kPrefGfxMaxThumbnailSize[] = u"com.orvella.gfx.maxthumbnailsize";
inline constexpr char16_t kPrefGfxMultisampling[] = u"com.orvella.gfx.multisampling";
inline constexpr char16_t kPrefDebugPerformanceOverlay[] = u"com.orvella.debug.performanceoverlay";
inline constexpr char16_t kPrefControlsInvertScroll[] = u"com.orvella.controls.invertscroll";
inline constexpr char16_t kPrefLauncherCreateDesktopShortcut[] =
    u"com.orvella.launcher.createdesktopshortcut";
inline constexpr char16_t kPrefLauncherCreateStartMenuShortcut[] =
    u"com.orvella.launcher.createstartmenushortcut";
inline constexpr char16_t kPrefFolderDownload[] = u"com.orvella.folder.download";
// Two keys end in "newtab", this one and the "linkout" one; they are separate settings, and
// swapping them still compiles.
inline constexpr char16_t kPrefLaunchingNewTab[] = u"com.orvella.launching.newtab";
inline constexpr char16_t kPrefLaunchingStartFullscreen[] = u"com.orvella.launching.startfullscreen";
inline constexpr char16_t kPrefLinkoutNewTab[] = u"com.orvella.linkout.newtab";
inline constexpr char16_t kPrefDebugFpsLimit[] = u"com.orvella.debug.fpslimit";
inline constexpr char16_t kPrefEnvSite[] = u"com.orvella.env.site";

// These keys put hyphens between words, where the preferences above run them together.
inline constexpr char16_t kSysClientVersion[] = u"sys.client-version";
inline constexpr char16_t kSysClientRevision[] = u"sys.client-revision";
inline constexpr char16_t kSysClientBrowser[] = u"sys.client-browser";
inline constexpr char16_t kSysBuildLocale[] = u"sys.build-locale";
inline constexpr char16_t kSysLocale[] = u"sys.locale";
// This text is also the start of "sys.client-os-version", so keys have to be compared whole, not
// by prefix.
inline constexpr char16_t kSysClientOs[] = u"sys.client-os";
inline constexpr char16_t kSysClientOsVersion[] = u"sys.client-os-version";
inline constexpr char16_t kSysSolidColorBackground[] = u"sys.solid-color-background";
inline constexpr char16_t kSysConfigCookie[] = u"sys.config-cookie";
inline constexpr char16_t kSysFlashVersion[] = u"sys.flash-version";
inline constexpr char16_t kSysFlashEnabled[] = u"sys.flash-enabled";
inline constexpr char16_t kSysUsageProfile[] = u"sys.usage-profile";
// Set by the service configuration whenever it changes.
inline constexpr char16_t kSysVideoResolutionFactor[] = u"sys.video-resolution-factor";

// "yes"/"no" flags compare with this.
inline constexpr char16_t kPrefYes[] = u"yes";

}  // namespace lumetra
