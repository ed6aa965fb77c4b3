#pragma once

// A message to the maker's support: a ticket number, a subject, a body with
// the app build and device, and attachments (files the caller names, then
// the device identifier as "info").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/Environment/Environment.h"

namespace sharedappkit {

struct SupportEmailContent {
  struct Attachment {
    // Attachments of this many bytes or more are refused.
    static constexpr std::size_t kLimit = 512000;

    // None when `data` is too big (the name and size are logged).
    static std::optional<Attachment> make(std::string mimetype, std::vector<uint8_t> data,
                                          std::string filename);

    std::string mimetype;
    std::vector<uint8_t> data;
    std::string filename;
    bool operator==(const Attachment&) const = default;
  };

  // Never fails: missing, unreadable and oversize files are left out.
  SupportEmailContent(const Environment& environment,
                      const std::vector<std::filesystem::path>& attachmentFileUrls,
                      const std::string& appName);

  // "mailto:<address>?subject=…&body=…" with both texts trimmed and
  // percent-encoded outside the unreserved characters; none for an address
  // that is not an e-mail address.
  std::optional<std::string> mailtoLinkWithAddress(const std::string& address) const;

  std::string supportTicket;
  std::string emailSubject;
  std::string emailBody;
  std::vector<Attachment> attachments;
};

}  // namespace sharedappkit
