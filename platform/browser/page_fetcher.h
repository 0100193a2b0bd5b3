#pragma once

// Fetches what a page needs: the page itself and the scripts it names, over
// http(s) with libcurl or from file URLs. Blocking; called on the page's own
// thread. Pages from the web never reach local files.

#include <chrono>
#include <string>
#include <vector>

namespace ovp {

// Why a fetch failed; the text of FetchResult::error says it for people.
enum class FetchFailure {
  kNone,
  kHttpStatus,        // the server answered, with a status outside 2xx
  kRefused,           // nothing accepts connections there
  kUnknownHost,
  kRedirectLoop,      // a redirect back to an address of the same fetch
  kTooManyRedirects,
  kTimeout,
  kTooLarge,
  kNotAllowed,        // an address this fetch may not read
  kUnreadable,        // a local file that is missing or cannot be read
  kOther,
};

struct FetchResult {
  bool ok = false;
  int status = 0;           // HTTP status; 200 for a file read
  std::string body;
  std::string final_url;    // after redirects
  std::string content_type;
  FetchFailure failure = FetchFailure::kNone;
  std::string error;        // why it failed, for people
};

class PageFetcher {
 public:
  // Bodies past this size fail the fetch.
  static constexpr size_t kMaxBodyBytes = 32u << 20;
  static constexpr long kTimeoutSeconds = 30;
  static constexpr int kMaxRedirects = 10;

  // How long one fetch, redirects included, may take (process-wide; the
  // default is kTimeoutSeconds).
  static void SetTimeout(std::chrono::milliseconds timeout);
  static std::chrono::milliseconds Timeout();
  // "host:port:connect-host:connect-port" entries (libcurl's connect-to
  // form) that send a host's connections elsewhere, for every later fetch.
  static void SetConnectTo(const std::vector<std::string>& entries);

  // |url| resolved already. |requester| is the address of the page asking
  // (empty for a top-level load): a page that is not itself a file may not
  // fetch file URLs.
  static FetchResult Fetch(const std::string& url, const std::string& requester = "");

  // The reference resolved against the base, as a browser does it for the
  // forms pages use (absolute, scheme-relative, root-relative, relative).
  static std::string Resolve(const std::string& base, const std::string& reference);
  static std::string SchemeOf(const std::string& url);
  // Whether |url| is http or https.
  static bool IsWebUrl(const std::string& url);

  // |body| as UTF-8, decoded by a byte-order mark, the charset that the
  // Content-Type names, or a <meta> charset near the start; undeclared text
  // that is not UTF-8 is read as windows-1252, as browsers do
  // (DecodeHtmlBytes).
  static std::string DecodeText(const std::string& body, const std::string& content_type);
};

}  // namespace ovp
