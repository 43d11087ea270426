/*
 * Splits a request target into a path and decoded query pairs, and builds the answers that routes
 * give back. The pairs keep their order and repeats, so a lookup is a plain scan. An answer
 * carries either a body or a file path, and the file is opened only when the answer is written.
 */
#include "server/net/http_types.h"

#include <algorithm>
#include <cctype>

#include "content/url_paths.h"

namespace ploverly::net {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  // Equal sizes are checked first, or std::equal could read past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string> decode_query_component(std::string_view text) {
  return content::percent_decode(text, true);
}

std::optional<std::string> HttpRequest::param(std::string_view name) const {
  for (auto& [k, v] : query)
    if (k == name) return v;
  return std::nullopt;
}

HttpRequest HttpRequest::from_target(std::string method, std::string target) {
  HttpRequest req;
  req.method = std::move(method);
  req.target = std::move(target);
  auto q = req.target.find('?');
  req.path = req.target.substr(0, q);
  if (q == std::string::npos) return req;
  std::string_view rest = std::string_view(req.target).substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    // Without the npos check, npos + 1 would wrap to 0 and the loop would never end.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    // For "a=1&b&c=x=y" the pairs are a "1", b "" and c "x=y": only the first "=" splits.
    auto eq = pair.find('=');
    auto key = decode_query_component(pair.substr(0, eq));
    auto value = decode_query_component(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (key && value) req.query.emplace_back(std::move(*key), std::move(*value));
  }
  return req;
}

void HttpResponse::set_header(std::string_view name, std::string value) {
  // Drops every match, so exactly one value is left after the append.
  std::erase_if(headers, [&](const auto& h) { return iequals(h.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

HttpResponse HttpResponse::json(const Json& body, int status) {
  HttpResponse r;
  r.status = status;
  r.content_type = "application/json";
  // Invalid UTF-8 becomes the replacement character; the default handler would throw.
  r.body = body.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  return r;
}

HttpResponse HttpResponse::text(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(body);
  return r;
}

HttpResponse HttpResponse::not_found() { return text(404, "Not found"); }

HttpResponse HttpResponse::send_file(std::filesystem::path path, std::string content_type) {
  HttpResponse r;
  r.content_type = std::move(content_type);
  // Status stays 200 here; if the file cannot be opened at sending, a 404 goes out instead.
  r.file = std::move(path);
  return r;
}

}  // namespace ploverly::net
