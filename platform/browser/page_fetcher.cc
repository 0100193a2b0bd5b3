#include "platform/browser/page_fetcher.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>

#include <curl/curl.h>
#include <unicode/ucnv.h>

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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "cannot read " + path;
    return result;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<size_t>(size) > PageFetcher::kMaxBodyBytes) {
    result.error = "file too large or unreadable: " + path;
    return result;
  }
  in.seekg(0);
  result.body.resize(static_cast<size_t>(size));
  in.read(result.body.data(), size);
  result.ok = static_cast<bool>(in) || size == 0;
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

std::string LowerAscii(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value after "charset=" in |text| from |from| on, without quotes.
std::string CharsetAfter(const std::string& text, size_t from = 0) {
  size_t at = LowerAscii(text).find("charset", from);
  if (at == std::string::npos)
    return "";
  at += 7;
  while (at < text.size() && (text[at] == ' ' || text[at] == '='))
    ++at;
  while (at < text.size() && (text[at] == '"' || text[at] == '\''))
    ++at;
  size_t end = at;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                               text[end] == '-' || text[end] == '_' || text[end] == ':' ||
                               text[end] == '.'))
    ++end;
  return LowerAscii(text.substr(at, end - at));
}

// A charset named by a <meta> element in the first bytes of the page.
std::string MetaCharset(const std::string& body) {
  const std::string head = LowerAscii(body.substr(0, 1024));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t end = head.find('>', at);
    const std::string tag = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::string charset = CharsetAfter(tag);
    if (!charset.empty())
      return charset;
  }
  return "";
}

bool IsUtf8(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = bytes[i];
    size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2
                   : (lead >> 3) == 0x1E ? 3 : 9;
    if (extra == 9 || (extra > 0 && i + extra >= text.size()))
      return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80)
        return false;
    }
    i += extra + 1;
  }
  return true;
}

bool Convert(const std::string& body, const std::string& charset, std::string* out) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t size = ucnv_convert("UTF-8", charset.c_str(), nullptr, 0, body.data(),
                                    static_cast<int32_t>(body.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
    return false;
  out->assign(static_cast<size_t>(size), '\0');
  status = U_ZERO_ERROR;
  ucnv_convert("UTF-8", charset.c_str(), out->data(), size, body.data(),
               static_cast<int32_t>(body.size()), &status);
  return U_SUCCESS(status);
}

}  // namespace

std::string PageFetcher::DecodeText(const std::string& body, const std::string& content_type) {
  if (body.size() > static_cast<size_t>(INT32_MAX) / 4)
    return "";
  if (body.rfind("\xEF\xBB\xBF", 0) == 0)
    return body.substr(3);
  std::string charset;
  if (body.rfind("\xFF\xFE", 0) == 0)
    charset = "utf-16le";
  else if (body.rfind("\xFE\xFF", 0) == 0)
    charset = "utf-16be";
  if (charset.empty())
    charset = CharsetAfter(content_type);
  if (charset.empty())
    charset = MetaCharset(body);
  if (charset == "utf-8" || charset == "utf8")
    return body;
  std::string decoded;
  // Browsers read latin-1 and plain ASCII labels as windows-1252.
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii")
    charset = "windows-1252";
  if (!charset.empty() && Convert(body, charset, &decoded))
    return decoded;
  if (IsUtf8(body))
    return body;
  return Convert(body, "windows-1252", &decoded) ? decoded : body;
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
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
