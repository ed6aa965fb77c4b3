#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

// One name=value pair of a URL query, decoded. An item written without "="
// has no value.
struct QueryItem {
  std::string name;
  std::optional<std::string> value;

  friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

// An absolute URL taken apart. The path, query and fragment are kept in their
// percent-encoded form exactly as parsed, so that rebuilding a URL nobody
// changed gives the same text back; what is appended is encoded here.
class UrlComponents {
 public:
  UrlComponents() = default;

  // Parses an absolute URL (any scheme). Absent when the text is not one.
  static std::optional<UrlComponents> parse(std::string_view urlText);

  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  std::optional<uint16_t> port() const { return port_; }
  const std::string& percentEncodedPath() const { return path_; }
  const std::optional<std::string>& percentEncodedQuery() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  void setScheme(std::string scheme) { scheme_ = std::move(scheme); }
  void setHost(std::string host) { host_ = std::move(host); }
  void setPort(std::optional<uint16_t> port) { port_ = port; }
  void setPercentEncodedQuery(std::optional<std::string> query) { query_ = std::move(query); }

  // The query split at "&" and at the first "=" of each item, decoded; absent
  // when the URL has no query. An item that does not decode is kept as
  // written.
  std::optional<std::vector<QueryItem>> queryItems() const;

  // Appends after the existing items, in order; an existing item of the same
  // name stays. Names and values are percent-encoded, "+" as "%2B".
  void appending(const QueryItem& query);
  void appending(const std::vector<QueryItem>& queries);

  // Appends one path component (which may itself hold "/"), joined to the
  // path with exactly one slash. The component is percent-encoded; the query
  // and fragment stay.
  void appendingPathComponent(std::string_view component);

  // The URL text rebuilt from the parts; absent without a scheme or a host.
  std::optional<std::string> string() const;

  friend bool operator==(const UrlComponents&, const UrlComponents&) = default;

 private:
  std::string scheme_;
  std::string user_;
  std::string password_;
  std::string host_;
  std::optional<uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform::net
