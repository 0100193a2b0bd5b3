/*
 * Carries one service call: wraps a payload in the XML envelope, signs it where a session is
 * required, posts it and splits the reply into a data or an errors node. The order is SetListener,
 * Send, wait for the done state, ParseResponse, then the nodes. An instance serves a single call,
 * and sent() tells whether it really went out.
 */
#include "src/core/account/lm_server_request.h"

#include <cmath>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/account/archive.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/locale.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/system_time.h"
#include "src/core/app/xml_document.h"
#include "src/core/app/xml_writer.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/pyrrax_config.h"

namespace lumetra {

namespace {

constexpr char16_t kSettingsGroup[] = u"LmServerRequest";
constexpr char16_t kGzipSetting[] = u"Gzip";
constexpr char16_t kEnvelopeVersion[] = u"1.0.0";

// Only the application thread builds bodies.
int64_t next_correlation_id = 1000;

}  // namespace

LmServerRequest::LmServerRequest(std::u16string type, std::u16string method)
    : type_(std::move(type)), method_(std::move(method)) {}

LmServerRequest::~LmServerRequest() {
  // Nodes are let go before the document they came from. The listener is cleared before Release,
  // since the HTTP request may live on through other references and must not call back.
  data_.reset();
  errors_.reset();
  document_.reset();
  if (request_) {
    request_->SetListener(nullptr);
    request_->Release();
  }
}

int64_t LmServerRequest::NextCorrelationIdForTesting() {
  return next_correlation_id;
}

// Create, challenge and authenticate run before a session exists, so they go unsigned.
// Reauthenticate, logout and every data call need the session.
bool LmServerRequest::NeedsSignature() const {
  if (type_ != kAuthType)
    return true;
  return method_ != kCreateMethod && method_ != kChallengeMethod && method_ != kAuthenticateMethod;
}

std::u16string LmServerRequest::BuildBody(const std::u16string& payload) {
  XmlWriter writer(0, true);
  writer.WriteHeader();
  writer.StartElement("Request");
  writer.WriteElement("Version", kEnvelopeVersion);
  writer.WriteElement("Type", type_);
  writer.WriteElement("Method", method_);
  // Each body built uses up one id, even if it is never sent: the first gets 1000, the next 1001.
  writer.WriteElement("CorrelationId", Int64ToWString(next_correlation_id++));
  // Whole seconds, rounded down: 12.9 becomes 12.
  const auto seconds = static_cast<int64_t>(std::floor(GetSystemTimeSeconds()));
  writer.WriteElement("Timestamp", Int64ToWString(seconds));
  writer.WriteElement("Locale", GetLocale());
  if (payload.empty()) {
    writer.WriteElement("Data", u"");
  } else {
    writer.StartElement("Data");
    writer.WriteText(payload);
    writer.EndElement();
  }
  writer.EndElement();
  return writer.GetText();
}

void LmServerRequest::Send(const std::u16string& payload) {
  // A second Send does nothing. That holds after a failed signature too, because request_ is set
  // by then; a retry needs a new object.
  if (request_ || !listener_ || type_.empty() || method_.empty())
    return;
  const OrvellaService service = type_ == kAuthType ? kServiceLogin : kServiceSharing;
  const std::u16string url =
      PyrraxConfig::Instance().GetServiceUrl(service) + type_ + u"/" + method_ + u"/";
  // Account calls carry credentials and session headers: https only, or
  // plain http where the setting that trusts it (tests, the loopback
  // server) allows.
  if (!IsSecureAccountUrl(url))
    return;
  request_ = HttpRequest::Create(url, u"POST");
  if (!request_)
    return;
  request_->SetListener(listener_);
  std::string body = WideToUtf8String(BuildBody(payload));
  // The signature is made over the uncompressed UTF-8 body, so this must stay ahead of the gzip
  // step. On failure sent_ stays false, which tells the caller that no answer will come.
  if (NeedsSignature() && !LoginManager::Instance().AddSessionSignature(request_, body))
    return;
  request_->SetRequestHeader(u"Content-Type", u"application/x-www-form-urlencoded");
  if (GetSettingBool(kSettingsGroup, kGzipSetting, false)) {
    std::string compressed;
    GzipCompress(compressed, body);
    body = std::move(compressed);
    request_->SetRequestHeader(u"Content-Encoding", u"gzip");
  }
  sent_ = request_->SendData(body.data(), body.size());
}

void LmServerRequest::ParseResponse() {
  if (parsed_)
    return;
  // Set before the checks, so the first call counts even if it finds nothing. Calling this before
  // the reply is done would leave both nodes null for good.
  parsed_ = true;
  if (!request_ || request_->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  const std::vector<uint8_t>& bytes = std::as_const(*request_).GetResponseData();
  if (bytes.empty())
    return;
  DomDocumentPtr document = LoadXmlDocumentFromBytes(0, bytes);
  if (!document)
    return;
  DomNodePtr root = document->GetDocumentElement();
  if (!root)
    return;
  // Kept as long as the nodes taken from it.
  document_ = document;
  if (DomNodePtr id = DomChildNamed(root, u"CorrelationId"))
    correlationId_ = ParseInt64Id(DomGetTextUnescaped(id));
  // Errors win: Data is looked up only without them. If both stay null, LmServerApi::CheckErrors
  // reports that the service could not be reached.
  errors_ = DomChildNamed(root, u"Errors");
  if (!errors_)
    data_ = DomChildNamed(root, u"Data");
}

}  // namespace lumetra
