#pragma once

#include <filesystem>
#include <variant>

#include "platform/net/Request.h"

namespace foundationkit {

// The body of an upload: bytes in memory, or a local file read as the body.
struct HttpUploadSource {
  struct Data {
    platform::net::Bytes bytes;
    friend bool operator==(const Data&, const Data&) = default;
  };
  struct FileUrl {
    std::filesystem::path path;
    friend bool operator==(const FileUrl&, const FileUrl&) = default;
  };

  static HttpUploadSource data(platform::net::Bytes bytes) { return {Data{std::move(bytes)}}; }
  static HttpUploadSource fileUrl(std::filesystem::path path) { return {FileUrl{std::move(path)}}; }

  std::variant<Data, FileUrl> value;
  friend bool operator==(const HttpUploadSource&, const HttpUploadSource&) = default;
};

}  // namespace foundationkit
