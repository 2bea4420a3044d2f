// SPDX-License-Identifier: Apache-2.0
#include "simulator/adbd/launch_request.h"

#include "simulator/adbd/little_endian.h"

namespace orvalex::adbd {

namespace {

constexpr size_t kLengthSize = 4;
constexpr size_t kHeaderSize = 1 + 4 + 4;  // flags, words, environment entries
constexpr uint8_t kFlagTerminal = 1;

// The next NUL-terminated string of `body`, moved past; false at its end.
bool takeString(std::string_view& body, std::string& out) {
  const size_t end = body.find('\0');
  if (end == std::string_view::npos) return false;
  out.assign(body.substr(0, end));
  body.remove_prefix(end + 1);
  return true;
}

}  // namespace

std::string encodeLaunchRequest(const LaunchRequest& request) {
  if (request.arguments.empty() || request.arguments.size() > kLaunchWordsMax ||
      request.environment.size() > kLaunchWordsMax) {
    return "";
  }
  std::string body;
  body.push_back(static_cast<char>(request.terminal ? kFlagTerminal : 0));
  appendWord(body, static_cast<uint32_t>(request.arguments.size()));
  appendWord(body, static_cast<uint32_t>(request.environment.size()));
  for (const auto* list : {&request.arguments, &request.environment}) {
    for (const std::string& text : *list) {
      if (text.find('\0') != std::string::npos) return "";
      body += text;
      body.push_back('\0');
    }
  }
  if (body.size() > kLaunchRequestMax) return "";
  std::string frame;
  appendWord(frame, static_cast<uint32_t>(body.size()));
  return frame + body;
}

void LaunchRequestReader::append(std::string_view bytes) {
  if (!error_.empty() || done_) {
    if (done_ && !bytes.empty() && error_.empty()) error_ = "bytes after the request";
    return;
  }
  // Never more than one request's frame: the rest waits in the socket.
  const size_t room = kLengthSize + kLaunchRequestMax - buffer_.size();
  if (bytes.size() > room) {
    error_ = "a request longer than " + std::to_string(kLaunchRequestMax) + " bytes";
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= kLengthSize && wordAt(buffer_, 0) > kLaunchRequestMax) {
    error_ = "a request of " + std::to_string(wordAt(buffer_, 0)) + " bytes, past " + std::to_string(kLaunchRequestMax);
  }
}

std::optional<LaunchRequest> LaunchRequestReader::next() {
  if (!error_.empty() || done_ || buffer_.size() < kLengthSize) return std::nullopt;
  const size_t length = wordAt(buffer_, 0);
  if (buffer_.size() < kLengthSize + length) return std::nullopt;
  if (buffer_.size() > kLengthSize + length) {
    error_ = "bytes after the request";
    return std::nullopt;
  }
  std::string_view body = std::string_view(buffer_).substr(kLengthSize);
  if (body.size() < kHeaderSize) {
    error_ = "a request shorter than its header";
    return std::nullopt;
  }
  const uint8_t flags = static_cast<uint8_t>(body[0]);
  const uint32_t words = wordAt(body, 1);
  const uint32_t entries = wordAt(body, 5);
  body.remove_prefix(kHeaderSize);
  if ((flags & ~kFlagTerminal) != 0 || words == 0 || words > kLaunchWordsMax || entries > kLaunchWordsMax) {
    error_ = "a request with a bad header";
    return std::nullopt;
  }
  LaunchRequest request;
  request.terminal = (flags & kFlagTerminal) != 0;
  request.arguments.resize(words);
  request.environment.resize(entries);
  for (auto* list : {&request.arguments, &request.environment}) {
    for (std::string& text : *list) {
      if (!takeString(body, text)) {
        error_ = "a request whose strings end early";
        return std::nullopt;
      }
    }
  }
  if (!body.empty()) {
    error_ = "a request with bytes past its strings";
    return std::nullopt;
  }
  done_ = true;
  buffer_.clear();
  return request;
}

std::string encodeLaunchStatus(uint32_t status) {
  std::string out;
  appendWord(out, status);
  return out;
}

uint32_t decodeLaunchStatus(std::string_view bytes) { return bytes.size() < kLaunchStatusSize ? 0 : wordAt(bytes, 0); }

}  // namespace orvalex::adbd
