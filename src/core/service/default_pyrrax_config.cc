#include "src/core/service/default_pyrrax_config.h"

namespace lumetra {

// Strings are text-format strings: every backslash of a pattern is doubled.
const char DefaultPyrraxConfig[] = R"pb(
duration_seconds: 10800
cookie: "def_config"
log_buffering_params {
  max_events: 5000
  max_delay_seconds: 3600
  send_on_every_feed: true
}
log_sampling {
  percent: 100
  search_events: kLogEverything
  client_events: kLogEverything
}
feed_config {
  feed_uri_regex: ".+"
  log_sampling {
    percent: 100
    ad_events: kLogEverything
    content_events: kLogAnonymized
    feed_events: kLogAnonymized
  }
}
scraper_config {
  url_sld: "facebook"
  url_regex: "http://(.*www\\.)?facebook\\.com.*"
  script_url: "https://static.orvella.com/v/1/feeds/facebook/facebook.js?3"
}
scraper_config {
  url_sld: "google"
  url_regex: "http://picasaweb\\.google\\..+/.*"
  script_url: "https://static.orvella.com/v/1/feeds/picasaweb/picasaweb.js?3"
}
scraper_config {
  url_sld: "boston"
  url_regex: "http://(www\\.)?boston\\.com/bigpicture.*"
  script_url: "https://static.orvella.com/v/1/feeds/bigpicture/bigpicture.js?3"
}
scraper_config {
  url_sld: "youtube"
  url_regex: "http://(.*www\\.)?youtube\\.com/.*"
  script_url: "https://static.orvella.com/v/1/feeds/youtube/youtube.js?3"
}
scraper_config {
  url_sld: "google"
  url_regex: "http://(www\\.)?google\\.[^/]+/($|#|search|webhp).*"
  script_url: "https://static.orvella.com/feeds/google/google.js"
}
scraper_config {
  url_sld: "google"
  url_regex: "http://(images|www)\\.google\\..+/images.*"
  script_url: "https://static.orvella.com/feeds/google/google.js"
}
scraper_config {
  url_sld: "deviantart"
  url_regex: "http://(.*?)\\.deviantart\\.com/.*"
  script_url: "https://static.orvella.com/feeds/deviantart/deviantart.js"
}
scraper_config {
  url_sld: "craigslist"
  url_regex: "http://(.*\\.)?craigslist.*/.+"
  script_url: "https://static.orvella.com/feeds/craigslist/craigslist.js"
}
scraper_config {
  url_sld: "flickr"
  url_regex: "http://(.*\\.?)?flickr\\.com/.*"
  script_url: "https://static.orvella.com/feeds/flickr/flickr.js"
}
scraper_config {
  url_sld: "myspace"
  url_regex: "http://(.*\\.?)?myspace\\.com/.*"
  script_url: "https://static.orvella.com/feeds/myspace/myspace.js"
}
search_provider_config {
  name: "Google"
  type: kTypeJavascript
  url: "http://images.google.com/images?gbv=2&hl=en&q={searchTerms}&btnG=Search+Images"
  icon_url: "http://www.google.com/favicon.ico"
  is_default_provider: true
}
search_provider_config {
  name: "Shopping"
  type: kTypeLegacy
  url: "https://shopping.orvella.com/create_shopping_layout?v={ovVersion}&g={ovGuid}&locale={ovLocale}&pid={ovPid}&flash={ovHasFlash}&shopping_version=2&clickType=searchBox&q={searchTerms}"
}
search_provider_config {
  name: "Yahoo! Images"
  type: kTypeLegacy
}
search_provider_config {
  name: "Flickr"
  type: kTypeJavascript
  url: "http://www.flickr.com/search/?q={searchTerms}&w=all"
  icon_url: "http://static.orvella.com/v/1/static/images/favicon.flickr.png"
}
search_provider_config {
  name: "YouTube"
  type: kTypeJavascript
  url: "http://static.orvella.com/v/1/search/youtube/youtube.html#q={searchTerms}"
  icon_url: "http://static.orvella.com/v/1/static/images/favicon.youtube.png"
}
search_provider_config {
  name: "Picasa"
  type: kTypeJavascript
  url: "http://picasaweb.google.com/lh#?q={searchTerms}&psc=G&filter=1"
  icon_url: "http://static.orvella.com/v/1/static/images/favicon.picasa.png"
}
search_provider_config {
  name: "Hulu"
  type: kTypeOpensearch
  url: "http://search.orvella.com/hulu/hulu_search.php?q={searchTerms}"
  icon_url: "http://www.hulu.com/favicon.ico"
}
search_provider_config {
  name: "DeviantArt"
  type: kTypeJavascript
  url: "http://browse.deviantart.com/t/#order=9&q={searchTerms}"
  icon_url: "http://static.orvella.com/v/1/static/images/favicon.deviantart.png"
}
search_provider_config {
  name: "Blinkx"
  type: kTypeOpensearch
  url: "http://partner.blinkx.com/partnerapi/OrVella/?format=rss&clientip=192.0.2.10&text={searchTerms}"
  icon_url: "http://static.orvella.com/v/1/static/images/favicon.blinkx.png"
}
service_url_configs {
  service_name: kServicePyrraxAds
  service_url_prefix_template: "https://pyrrax.orvella.com/pyrrax/ads"
}
service_url_configs {
  service_name: kServicePyrraxLog
  service_url_prefix_template: "https://pyrrax.orvella.com/pyrrax/log"
}
service_url_configs {
  service_name: kServicePyrraxConfig
  service_url_prefix_template: "https://pyrrax.orvella.com/pyrrax/config"
}
service_url_configs {
  service_name: kServiceDiscoverChannelSet
  service_url_prefix_template: "https://discover.orvella.com/discover/channel_set?v={ovVersion}&g={ovGuid}&locale={ovLocale}&pid={ovPid}&flash={ovHasFlash}&discover_version=2&format=ov&q={searchTerms}"
}
service_url_configs {
  service_name: kServiceShoppingLayout
  service_url_prefix_template: "https://shopping.orvella.com/create_shopping_layout?v={ovVersion}&g={ovGuid}&locale={ovLocale}&pid={ovPid}&flash={ovHasFlash}&shopping_version=2&clickType=searchBox&q={searchTerms}"
}
service_url_configs {
  service_name: kServiceFavoritesLayout
  service_url_prefix_template: "https://places.orvella.com/placesLayout.php?v={ovVersion}&g={ovGuid}&locale={ovLocale}&pid={ovPid}&flash={ovHasFlash}"
}
service_url_configs {
  service_name: kServiceWelcomePage
  service_url_prefix_template: "https://www.orvella.com/welcome/?v={ovVersion}&g={ovGuid}&pid={ovPid}&t={ovInstallType}"
}
service_url_configs {
  service_name: kServiceSharing
  service_url_prefix_template: "https://ds.orvella.com/v1.0/"
}
service_url_configs {
  service_name: kServiceLogin
  service_url_prefix_template: "https://ds.orvella.com/v1.0/"
}
service_url_configs {
  service_name: kServiceHelp
  service_url_prefix_template: "feed:http://client.orvella.com/help/{ovVersion}/{ovLocale}/"
}
service_url_configs {
  service_name: kServiceOrvellaTab
  service_url_prefix_template: "resource:/tab.html"
}
service_url_configs {
  service_name: kServiceUninstallFailed
  service_url_prefix_template: "http://www.orvella.com/uninstall/snowleopard.php"
}
service_url_configs {
  service_name: kServiceSitePyrraxConfig
  service_url_prefix_template: "https://site-proxy.orvella.com:8443/proxy?site={ovSite}&uns=/pyrrax&path=/config?site={ovSite}"
}
renderer_config {
  multisample_level: 0
  solid_color_background: false
  video_resolution_factor: 1.0
}
)pb";

}  // namespace lumetra
