#include "platform/browser/page_fetcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <curl/curl.h>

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

struct Sink {
  std::string* body;
  bool too_large = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  if (sink->body->size() + bytes > PageFetcher::kMaxBodyBytes) {
    sink->too_large = true;
    return 0;
  }
  sink->body->append(data, bytes);
  return bytes;
}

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

FetchResult FetchFile(const std::string& url) {
  FetchResult result;
  result.final_url = url;
  // file://host/path: only the local host.
  std::string rest = url.substr(7);
  size_t slash = rest.find('/');
  std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
  if (!host.empty() && host != "localhost") {
    result.error = "file URL names another host";
    return result;
  }
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  path = PercentDecode(path);
  // A named pipe would hold the tab for ever and a device never ends.
  const LocalFileOpen file = OpenRegularFile(path, O_RDONLY);
  if (file.fd < 0) {
    result.error = file.kind == LocalFileKind::kMissing || file.kind == LocalFileKind::kRegular
                       ? "cannot read " + path
                       : "cannot read " + path + ": it is " + LocalFileKindText(file.kind);
    return result;
  }
  struct stat st;
  const bool sized = ::fstat(file.fd, &st) == 0;
  if (!sized || static_cast<uint64_t>(st.st_size) > PageFetcher::kMaxBodyBytes) {
    ::close(file.fd);
    result.error = "file too large or unreadable: " + path;
    return result;
  }
  result.body.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < result.body.size()) {
    const ssize_t n = ::read(file.fd, result.body.data() + done, result.body.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  ::close(file.fd);
  result.ok = done == result.body.size();
  result.status = result.ok ? 200 : 0;
  if (!result.ok)
    result.error = "cannot read " + path;
  return result;
}

FetchResult FetchHttp(const std::string& url) {
  FetchResult result;
  EnsureCurlGlobal();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error = "no HTTP client";
    return result;
  }
  Sink sink{&result.body};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, PageFetcher::kTimeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "orvella-browser");
  CURLcode code = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  result.status = static_cast<int>(status);
  char* final_url = nullptr;
  if (curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url)
    result.final_url = final_url;
  char* type = nullptr;
  if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    result.content_type = type;
  if (code != CURLE_OK) {
    result.error = sink.too_large ? "body too large" : (*error ? error : curl_easy_strerror(code));
    result.body.clear();
    return result;
  }
  result.ok = status >= 200 && status < 300;
  if (!result.ok)
    result.error = "HTTP status " + std::to_string(status);
  return result;
}

}  // namespace

std::string PageFetcher::DecodeText(const std::string& body, const std::string& content_type) {
  return DecodeHtmlBytes(body, CharsetFromContentType(content_type));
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

FetchResult PageFetcher::Fetch(const std::string& url, const std::string& requester) {
  const std::string scheme = SchemeOf(url);
  if (scheme == "http" || scheme == "https")
    return FetchHttp(url);
  FetchResult refused;
  refused.final_url = url;
  if (scheme == "file") {
    if (!requester.empty() && SchemeOf(requester) != "file") {
      refused.error = "a web page may not read local files";
      return refused;
    }
    return FetchFile(url);
  }
  refused.error = "unsupported address: " + url;
  return refused;
}

}  // namespace ovp
