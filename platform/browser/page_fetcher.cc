/*
 * Turns an address into a FetchResult, through libcurl for http and https or by reading the disk
 * for file addresses. Fetch picks the route by scheme, and refuses other schemes as well as file
 * addresses asked for by a requester that is not itself a file. Both routes end their failures
 * through Failed, so a caller reads ok, failure and error in the same way for either. The web
 * route runs its redirect hops on one curl handle under one shared deadline. The timeout and the
 * connect-to entries are process-wide, kept in an atomic and behind a mutex, and a web fetch takes
 * them up as it starts.
 */
#include "platform/browser/page_fetcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

#include <curl/curl.h>

#include "platform/browser/browser.h"
#include "platform/browser/connection_guard.h"
#include "platform/browser/feed_preview.h"
#include "platform/browser/html_charset.h"
#include "platform/win32/local_file.h"
#include "platform/win32/text.h"

namespace ovp {

namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The body pointer leads into the FetchResult being filled, so that result must stay in place
// while a transfer runs.
struct Sink {
  std::string* body;
  CURL* curl = nullptr;
  bool too_large = false;
  bool reserved = false;
};

// Returning 0 for a non-empty piece makes libcurl end the transfer with a write error; too_large
// then tells TransferFailed that the size limit was the cause. A body of exactly kMaxBodyBytes
// still passes.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  if (sink->body->size() + bytes > PageFetcher::kMaxBodyBytes) {
    sink->too_large = true;
    return 0;
  }
  // A body grown piece by piece is copied over and over into fresh memory.
  if (!sink->reserved && sink->curl) {
    sink->reserved = true;
    // The length is only a hint for reserving memory. When it is unknown, zero or past the limit,
    // nothing is reserved and append grows the string; the limit itself is enforced above on the
    // bytes that arrive.
    curl_off_t length = -1;
    if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0 && static_cast<uint64_t>(length) <= PageFetcher::kMaxBodyBytes)
      sink->body->reserve(static_cast<size_t>(length));
  }
  sink->body->append(data, bytes);
  return bytes;
}

// A function-local static is initialised once even when several threads make their first fetch
// together, so libcurl's global setup does not run twice from here.
void EnsureCurlGlobal() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Replaces each % that is followed by two hex digits with the byte they name: "a%20b" becomes "a
// b". Anything else stays as written, so "100%" and "%zz" come out unchanged.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::atomic<int64_t> g_timeout_ms{PageFetcher::kTimeoutSeconds * 1000};

struct ConnectTo {
  std::mutex lock;
  std::vector<std::string> entries;
};
// Allocated once and never destroyed, so a fetch that is still running while the process shuts
// down finds a valid mutex and list.
ConnectTo& ConnectToEntries() {
  static auto* entries = new ConnectTo;
  return *entries;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Takes the result by value and changes just these three fields, so the final address, status and
// content type gathered so far still reach the caller.
FetchResult Failed(FetchResult result, FetchFailure failure, std::string error) {
  result.ok = false;
  result.failure = failure;
  result.error = std::move(error);
  return result;
}

// What a browser shows for a folder: a page naming it. Its entries are not
// listed as links, so that no page handler reads the folder through them;
// what the folder shows comes from the plug-in's folder feed.
FetchResult FolderPage(FetchResult result, const std::string& path) {
  const std::string name = EscapeHtml(path);
  result.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Index of " + name +
                "</title></head><body><h1>Index of " + name + "</h1></body></html>\n";
  result.content_type = "text/html; charset=utf-8";
  result.ok = true;
  result.status = 200;
  return result;
}

FetchResult FetchFile(const std::string& url) {
  FetchResult result;
  result.final_url = url;
  // file://host/path: only the local host.
  std::string rest = url.substr(7);
  size_t slash = rest.find('/');
  std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
  if (!host.empty() && host != "localhost")
    return Failed(result, FetchFailure::kNotAllowed, "file URL names another host");
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  // The query and fragment are cut before decoding. In "/tmp/a%3Fb?x" the cut leaves "/tmp/a%3Fb",
  // which decodes to the file name "a?b"; the other order would cut the name at its own question
  // mark.
  path = path.substr(0, path.find_first_of("?#"));
  path = PercentDecode(path);
  if (LocalFileKindAt(path) == LocalFileKind::kFolder)
    return FolderPage(result, path);
  // A named pipe would hold the tab for ever and a device never ends.
  const LocalFileOpen file = OpenRegularFile(path, O_RDONLY);
  if (file.fd < 0) {
    // The kind found at opening picks the message. A regular file without a descriptor is one that
    // exists but could not be opened.
    if (file.kind == LocalFileKind::kMissing)
      return Failed(result, FetchFailure::kUnreadable, "no such file: " + path);
    if (file.kind == LocalFileKind::kRegular)
      return Failed(result, FetchFailure::kUnreadable, "cannot read " + path);
    return Failed(result, FetchFailure::kUnreadable,
                  "cannot read " + path + ": it is " + LocalFileKindText(file.kind));
  }
  struct stat st;
  if (::fstat(file.fd, &st) != 0) {
    ::close(file.fd);
    return Failed(result, FetchFailure::kUnreadable, "cannot read " + path);
  }
  if (static_cast<uint64_t>(st.st_size) > PageFetcher::kMaxBodyBytes) {
    ::close(file.fd);
    return Failed(result, FetchFailure::kTooLarge, "file too large: " + path);
  }
  result.body.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  // A read may return less than was asked for or be interrupted by a signal, so it repeats until
  // the size from fstat is reached. An empty file skips the loop and succeeds with an empty body.
  while (done < result.body.size()) {
    const ssize_t n = ::read(file.fd, result.body.data() + done, result.body.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  ::close(file.fd);
  // Fewer bytes than fstat promised means a read error or a file that shrank meanwhile; a partial
  // body is not passed off as the file.
  if (done != result.body.size())
    return Failed(result, FetchFailure::kUnreadable, "cannot read " + path);
  result.ok = true;
  result.status = 200;
  return result;
}

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What a transfer error means for people.
FetchResult TransferFailed(FetchResult result, CURL* curl, CURLcode code, const Sink& sink,
                           const char* error, const std::string& url) {
  result.body.clear();
  // This comes before the switch because the curl code for an oversized body is just a general
  // write error.
  if (sink.too_large)
    return Failed(result, FetchFailure::kTooLarge, "the answer is larger than 32 MB");
  long os_error = 0;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: {
      // The setting is in milliseconds and the text in seconds: 30000 gives "timed out after 30 s"
      // and 1500 gives "timed out after 1.5 s".
      const double seconds = PageFetcher::Timeout().count() / 1000.0;
      char text[64];
      std::snprintf(text, sizeof text, "timed out after %g s", seconds);
      return Failed(result, FetchFailure::kTimeout, text);
    }
    case CURLE_COULDNT_CONNECT:
      curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
      if (os_error == ECONNREFUSED)
        return Failed(result, FetchFailure::kRefused, "connection refused");
      break;
    case CURLE_COULDNT_RESOLVE_HOST: {
      std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
      char* host = nullptr;
      // The whole address stands in for the host name when it cannot be parsed.
      std::string name = url;
      if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
          curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        name = host;
        curl_free(host);
      }
      return Failed(result, FetchFailure::kUnknownHost, "unknown host " + name);
    }
    default:
      break;
  }
  return Failed(result, FetchFailure::kOther, *error ? error : curl_easy_strerror(code));
}

// Follows redirects itself, so that a redirect back to an address already
// visited is reported as the loop it is.
FetchResult FetchHttp(const std::string& url) {
  FetchResult result;
  result.final_url = url;
  EnsureCurlGlobal();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl)
    return Failed(result, FetchFailure::kOther, "no HTTP client");
  Sink sink{&result.body, curl.get()};
  char error[CURL_ERROR_SIZE] = {};
  GuardConnections(curl.get());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, kBrowserUserAgent);
  std::unique_ptr<curl_slist, SlistDeleter> connect_to;
  {
    ConnectTo& mapped = ConnectToEntries();
    // The entries are copied into a list of this fetch's own under the lock, so a later
    // SetConnectTo does not disturb a transfer under way. If an append fails, the list built so
    // far is used. libcurl keeps only the pointer to it, so connect_to must outlive the transfers
    // below.
    std::lock_guard<std::mutex> hold(mapped.lock);
    curl_slist* list = nullptr;
    for (const std::string& entry : mapped.entries) {
      curl_slist* grown = curl_slist_append(list, entry.c_str());
      if (!grown)
        break;
      list = grown;
    }
    connect_to.reset(list);
  }
  if (connect_to)
    curl_easy_setopt(curl.get(), CURLOPT_CONNECT_TO, connect_to.get());
  const auto deadline = std::chrono::steady_clock::now() + PageFetcher::Timeout();
  std::set<std::string> visited;
  std::string address = url;
  for (int redirects = 0;; ++redirects) {
    result.body.clear();
    sink.too_large = false;
    error[0] = '\0';
    // Each hop gets what is left of the one deadline: with 30000 ms in all and 12000 ms spent, the
    // next hop may take 18000 ms. The floor of 1 matters because libcurl reads 0 as no timeout at
    // all.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, std::max<long>(1, left.count()));
    CURLcode code = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    char* effective = nullptr;
    if (curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective)
      result.final_url = effective;
    char* type = nullptr;
    result.content_type.clear();
    if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
      result.content_type = type;
    if (code != CURLE_OK)
      return TransferFailed(std::move(result), curl.get(), code, sink, error, address);
    char* location = nullptr;
    if (IsRedirectStatus(status) &&
        curl_easy_getinfo(curl.get(), CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      // The string belongs to the curl handle and the next transfer may free it, hence the copy.
      const std::string target = location;
      // The address just fetched goes in before the check below, so a page redirecting to itself
      // is caught at once. For A to B to A, the set holds A and B when A comes up again.
      visited.insert(result.final_url);
      result.body.clear();
      if (!PageFetcher::IsWebUrl(target))
        return Failed(std::move(result), FetchFailure::kNotAllowed,
                      "redirected to " + target + ", which is not a web address");
      if (visited.count(target))
        return Failed(std::move(result), FetchFailure::kRedirectLoop,
                      "redirect loop: back to " + target);
      // The counter holds the redirects already followed, so ten are followed and the eleventh
      // fails.
      if (redirects == PageFetcher::kMaxRedirects)
        return Failed(std::move(result), FetchFailure::kTooManyRedirects,
                      "more than " + std::to_string(PageFetcher::kMaxRedirects) + " redirects");
      address = target;
      continue;
    }
    // A redirect status without a target ends up here too, as does 304. The body that came with
    // the status stays in the result, unlike after a transfer error.
    if (status < 200 || status >= 300)
      return Failed(std::move(result), FetchFailure::kHttpStatus,
                    "HTTP status " + std::to_string(status));
    result.ok = true;
    return result;
  }
}

}  // namespace

std::string PageFetcher::DecodeText(const std::string& body, const std::string& content_type) {
  return DecodeHtmlBytes(body, CharsetFromContentType(content_type));
}

bool PageFetcher::IsWebUrl(const std::string& url) {
  const std::string scheme = SchemeOf(url);
  return scheme == "http" || scheme == "https";
}

std::string PageFetcher::SchemeOf(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0)
    return "";
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return "";
    scheme += ToLowerAscii(c);
  }
  return scheme;
}

std::string PageFetcher::Resolve(const std::string& base, const std::string& reference) {
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url)
    return "";
  // Lets addresses with schemes that libcurl cannot transfer be resolved as well; Fetch decides
  // later whether they may be read.
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME;
  if (!base.empty() && curl_url_set(url.get(), CURLUPART_URL, base.c_str(), flags) != CURLUE_OK)
    return "";
  if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), flags) != CURLUE_OK)
    return "";
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
    return "";
  std::string resolved = text;
  curl_free(text);
  return resolved;
}

void PageFetcher::SetTimeout(std::chrono::milliseconds timeout) {
  // Zero or a negative time becomes 1 ms. A fetch already running keeps the deadline it worked out
  // at its start.
  g_timeout_ms = std::max<int64_t>(1, timeout.count());
}

void PageFetcher::SetConnectTo(const std::vector<std::string>& entries) {
  ConnectTo& mapped = ConnectToEntries();
  std::lock_guard<std::mutex> hold(mapped.lock);
  mapped.entries = entries;
}

std::chrono::milliseconds PageFetcher::Timeout() {
  return std::chrono::milliseconds(g_timeout_ms.load());
}

FetchResult PageFetcher::Fetch(const std::string& url, const std::string& requester) {
  if (IsWebUrl(url))
    return FetchHttp(url);
  FetchResult refused;
  refused.final_url = url;
  if (SchemeOf(url) == "file") {
    // An empty requester is a top-level load and may open files. Redirects cannot get round this
    // check, since FetchHttp refuses a target that is not a web address.
    if (!requester.empty() && SchemeOf(requester) != "file")
      return Failed(refused, FetchFailure::kNotAllowed, "a web page may not read local files");
    return FetchFile(url);
  }
  return Failed(refused, FetchFailure::kNotAllowed, "unsupported address: " + url);
}

}  // namespace ovp
