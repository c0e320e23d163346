/*
 * Answers requests on the app scheme from the embedded assets. respond_to_asset_request resolves
 * each request against a content security policy with a fresh nonce, and the result is finished as
 * a WebKit response carrying the asset's status, content type and headers. Requests for the page
 * document ("/" or "/index.html") may be held back by a PageGate, which the scheme registration
 * owns and deletes when WebKit drops the handler. Any other path, and any request when there is no
 * gate, is answered immediately.
 */
#include "shell/window/scheme_handler.hpp"

#include <string>
#include <string_view>

#include "shell/app_origin.hpp"
#include "shell/assets/asset_response.hpp"
#include "shell/assets/embedded_assets.hpp"
#include "shell/content_security_policy.hpp"

namespace velquor::shell {

namespace {

void answer(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Computed for every request, documents and assets alike, each time with a new nonce.
  const std::string policy = served_content_security_policy(script_bundle_hash_source(), new_policy_nonce());
  const AssetResponse answer =
      respond_to_asset_request(method != nullptr ? method : "GET", path != nullptr ? path : "/", policy);

  // The bytes are embedded in the executable and outlive every stream.
  GInputStream* stream = g_memory_input_stream_new_from_data(answer.body.data(), static_cast<gssize>(answer.body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  const std::string reason(answer.reason);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), reason.c_str());
  const std::string content_type(answer.content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // The header list replaces the response's headers, Content-Type included, and a style sheet
  // served with nosniff needs that header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

bool is_page_document(std::string_view path) { return path == "/" || path == "/index.html"; }

void serve(WebKitURISchemeRequest* request, gpointer gate) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (gate == nullptr || path == nullptr || !is_page_document(path)) {
    answer(request);
    return;
  }
  // The request is referenced before deferring so it survives until the gate calls serve; the
  // lambda drops that reference after answering.
  g_object_ref(request);
  (*static_cast<PageGate*>(gate))([request] {
    answer(request);
    g_object_unref(request);
  });
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, PageGate before_page) {
  const std::string scheme(app_scheme);
  // An empty gate is stored as null, which serve reads as answer-at-once; the deleter frees the
  // heap copy when WebKit destroys the handler data.
  auto* gate = before_page ? new PageGate(std::move(before_page)) : nullptr;
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, gate,
                                         [](gpointer data) { delete static_cast<PageGate*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace velquor::shell
